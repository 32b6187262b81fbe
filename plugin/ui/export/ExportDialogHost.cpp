/*
 * Polls a shared request flag and turns its edges into opening and closing the export dialog. From
 * there control runs through the dialog's export callback to dispatchExport(), which plans the
 * export, and launchChooser(), which asks for the destination. The chosen file goes back to a
 * dispatch, and only an accepted one closes the dialog. requestSeen holds the flag's last known
 * state, so code here that lowers the flag resets both.
 */
#include "ExportDialogHost.h"

#include "ui/dialogs/EditorChildDialog.h"
#include "ui/dialogs/TavikFileChooser.h"

namespace
{
    constexpr int refreshHz = 60;

    // A callback that runs `action` with the host while it exists.
    template <typename Action>
    auto whileAlive (ExportDialogHost& host, Action action)
    {
        // The generic lambda forwards whatever arguments the callback receives, so one wrapper
        // serves the export, close and chooser signatures.
        return [safe = juce::Component::SafePointer<ExportDialogHost> (&host), action] (auto&&... args)
        {
            if (safe != nullptr)
                action (*safe, std::forward<decltype (args)> (args)...);
        };
    }
}

ExportDialogHost::ExportDialogHost (const ViewContext& viewContext)
    : juce::Component ("exportDialogHost"),
      context (viewContext)
{
    // The host is there for its ticks and lifetime, so clicks pass through it.
    setInterceptsMouseClicks (false, false);
    setSize (1, 1);
    ticks = context.tick.subscribe (*this, refreshHz, [this] { tick(); });
}

ExportDialogHost::~ExportDialogHost()
{
    // The dialog goes without its callbacks; a request that was up stays up for the next editor.
    ticks.reset();
    exportChooser.reset();
    exportDialog.reset();
}

float ExportDialogHost::uiScale() const
{
    return (float) context.editor.getScalePercent() / 100.0f;
}

void ExportDialogHost::tick()
{
    const auto requested = context.dialogs.exportAudio.load();

    // The exchange stores the new state and compares the old one in a single step, so a flag that
    // stays raised opens the dialog once.
    if (requested == std::exchange (requestSeen, requested))
        return;

    if (requested)
        openStudioExportDialog();
    else if (exportDialog != nullptr)
        closeExportDialog();
}

void ExportDialogHost::openStudioExportDialog()
{
    if (context.status.externalRecord.externalRecordOpen.load())
    {
        context.hint().setStatus ("Close External Record to export.");
        context.dialogs.exportAudio = false;
        // Matches the lowered flag, so a request raised again before the next tick still counts as
        // a rising edge.
        requestSeen = false;
        return;
    }

    auto& editor = context.editor.getEditorComponent();
    auto* exports = context.editor.getExportHost();
    const auto page = context.session.activePage.load();

    // Any earlier chooser goes first, since its callback could otherwise close the new dialog.
    exportChooser.reset();
    exportDialog.reset();
    exportDialog = std::make_unique<TKExportDialog> ("Export Audio", "Choose what to export and the format of the exported audio.", &editor);
    auto& d = *exportDialog;
    d.setOpaque (false);
    d.onExport = whileAlive (*this, [] (ExportDialogHost& host, const juce::String& source, const juce::String& format,
                                        const juce::String& destination, int sampleRate, int bitDepth, bool tails, bool gainStage, bool limiter)
    {
        host.dispatchExport ({ source, format, destination, sampleRate, bitDepth, tails, gainStage, limiter });
    });
    d.onClose = whileAlive (*this, [] (ExportDialogHost& host) { host.closeExportDialog(); });

    // Page 0 preselects "pool", page 3 "full3"; pages above numTracks use the last track.
    d.selectedSource = page < 1 ? juce::String ("pool") : "full" + juce::String (juce::jmin (page, numTracks));
    d.tracks = TKExportDialog::Tracks::read (context.session, exports != nullptr ? exports->getExportFacts() : ExportFacts(),
                                             context.status.stemEngineAvailable.load());
    d.gainStageOn = ! context.session.disableGainReduction.load();
    d.limiterOn = ! context.session.disableLimiter.load();
    d.scale = uiScale();
    d.setEscapeKeyCancels (false);

    // The fields above are filled in before the components are created.
    d.createComponents();
    d.setLookAndFeel (&d.lookAndFeel);
    showAsEditorChild (editor, d, uiScale());
}

void ExportDialogHost::closeExportDialog()
{
    // Both are lowered before the dialog goes, so the next tick sees no falling edge to act on.
    // Calling this without a dialog is harmless.
    context.dialogs.exportAudio = false;
    requestSeen = false;

    if (exportDialog != nullptr)
    {
        exportDialog->exitModalState (0);
        exportDialog.reset();
    }

    repaint();
}

void ExportDialogHost::dispatchExport (const ExportRequest& request)
{
    auto* exports = context.editor.getExportHost();

    if (exports == nullptr)
        return;

    // Built for this call alone; the plan it returns carries what the chooser step needs.
    ExportDispatch dispatch (context.session, context.status, context.commands.tuning, context.hint(), *exports);

    // No plan means no chooser, and the dialog stays open.
    if (auto plan = dispatch.plan (request))
        launchChooser (std::move (*plan));
}

void ExportDialogHost::launchChooser (ExportChooserPlan plan)
{
    // The one export chooser: a new one replaces (and so destroys) the one before.
    const auto chooserFlags = plan.choosesFolder()
                     ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories
                     : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                           | juce::FileBrowserComponent::warnAboutOverwriting;

    exportChooser.reset();
    exportChooser = std::make_unique<TavikFileChooser> (plan.title, plan.initialFileOrFolder, plan.wildcard, context.editor.getEditorComponent(), uiScale());
    // The plan is captured by copy, because the parameter is gone by the time the user chooses.
    exportChooser->launchAsync (chooserFlags, whileAlive (*this, [plan] (ExportDialogHost& host, const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();

        // Deleting the chooser from inside its own callback is left to the message loop.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ExportDialogHost> (&host), done = &chooser]
        {
            // The pointer is only compared, never followed, so a newer chooser that has taken the
            // slot is left alone.
            if (safe != nullptr && safe->exportChooser.get() == done)
                safe->exportChooser.reset();
        });

        // Fetched again, as the export host may have changed while the chooser was open.
        auto* exports = host.context.editor.getExportHost();

        if (exports == nullptr)
            return;

        ExportDispatch dispatch (host.context.session, host.context.status, host.context.commands.tuning, host.context.hint(), *exports);

        // A result that is not accepted leaves the dialog up for another try.
        if (dispatch.accept (plan, chosen))
            host.closeExportDialog();
    }));
}
