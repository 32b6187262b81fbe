#pragma once

#include "TKExportDialog.h"

#include "ui/context/ViewContext.h"

#include "commands/ExportDispatch.h"

#include <memory>

class TavikFileChooser;

// Holds the export dialog and its one export chooser: an invisible 1 x 1 child of the main screen.
// A part that wants the dialog raises DialogRequest::exportAudio; the next tick opens it (unless
// External Record is open, which only says so). The dialog's Export runs the dispatch: a source
// without chops says so in the hint slot and the dialog stays; otherwise a save or folder chooser
// opens over the dialog. A cancelled chooser leaves the dialog and the remembered folder as they
// were; an accepted one starts the export, lowers the flag and closes the dialog. Cancel does the
// same without an export. Save choosers ask before they replace an existing file.
//
// The dialog and the chooser are children of the editor, drawn at its scale and centred on it.
// Every callback reaches the host through a weak reference and does nothing once it is gone.
//
// Threads: the message thread.
class ExportDialogHost : public juce::Component
{
public:
    explicit ExportDialogHost (const ViewContext& context);
    ~ExportDialogHost() override;

    void paint (juce::Graphics&) override {}

    // One tick: opens the dialog on the request's rising edge, closes it on its falling edge.
    void tick();

    // Builds, fills and shows the dialog from the model and the engine as they are now.
    void openStudioExportDialog();

    // The dialog's Export: the chooser its request needs, or the reason there is nothing to export.
    void dispatchExport (const ExportRequest& request);

    // Leaves the dialog's modal state, deletes it and lowers the request.
    void closeExportDialog();

    TKExportDialog* getExportDialog() const noexcept       { return exportDialog.get(); }
    TavikFileChooser* getExportChooser() const noexcept    { return exportChooser.get(); }

private:
    void launchChooser (ExportChooserPlan plan);
    float uiScale() const;

    ViewContext context;
    std::unique_ptr<TKExportDialog> exportDialog;
    std::unique_ptr<TavikFileChooser> exportChooser;
    bool requestSeen = false;
    ViewTick::Subscription ticks;   // last: it ends before the dialog goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportDialogHost)
};
