/*
 * Builds the settings popup from the state of the session, the editor and the settings store at
 * the moment it is opened, and carries out what the user picks. buildPopupMenu makes the top level
 * and asks one builder for each submenu. Most items wrap their action in guarded, which hands the
 * live SettingsMenu to a small lambda; from there the work goes to the editor services, the
 * command objects or the desktop launcher. Nothing here keeps a copy of a setting, so a change
 * shows up the next time the menu is built.
 */
#include "SettingsMenu.h"

#include "state/SessionStemCaches.h"

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "platform/linux/DesktopLauncher.h"

const juce::Array<int> SettingsMenu::scaleChoices { 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 200, 250, 300, 350, 400 };

const juce::URL SettingsMenu::manualLink { "https://kelvarine.com/tavik-sampler/manual" };

SettingsMenu::SettingsMenu (const ViewContext& viewContext)
    : context (viewContext),
      host (viewContext.editor)
{
}

SettingsMenu::~SettingsMenu() = default;

juce::StringArray SettingsMenu::readRecentImports()
{
    return SettingsValues::splitRecentImports (SettingsManager::getValue (SettingsKeys::recentImports));
}

// Wraps an action for a popup that may outlive this component. The safe pointer turns null when
// the component is deleted, so a late click does nothing; the action gets the menu as its argument
// and need not capture `this`.
std::function<void()> SettingsMenu::guarded (std::function<void (SettingsMenu&)> action)
{
    return [safe = juce::Component::SafePointer<SettingsMenu> (this), action = std::move (action)]
    {
        if (safe != nullptr)
            action (*safe);
    };
}

juce::PopupMenu SettingsMenu::buildPopupMenu()
{
    auto& status = context.status;
    const auto importPath = context.session.getTrack (context.shownTrack()).lastImportPath.get();
    const auto hasRecent = ! readRecentImports().isEmpty();

    juce::PopupMenu menu;
    // The menu refers to this member without owning it, so the look and feel has to live as long
    // as the popup uses it.
    menu.setLookAndFeel (&lookAndFeel);

    menu.addItem ("View Licence Agreement", guarded ([] (SettingsMenu& m) { m.host.requestLicenceViewer(); }));
    // Needs no guard: the link is static, so the action touches no member of this object.
    menu.addItem ("View Manual", [] { DesktopLauncher::openLink (manualLink); });
    menu.addSeparator();
    menu.addSubMenu ("Recent Imports", buildRecentImportsMenu(), hasRecent);
    menu.addItem ("Show Current Import In Folder", importPath.isNotEmpty() && juce::File (importPath).existsAsFile(), false,
                  guarded ([] (SettingsMenu& m) { m.showCurrentImport(); }));
    menu.addItem ("Open Session Audio Folder", getSessionFolder().isDirectory(), false,
                  guarded ([] (SettingsMenu& m) { m.openSessionFolder(); }));
    menu.addItem ("Clear Stem Cache", ! findOtherStemCaches().isEmpty(), false, guarded ([] (SettingsMenu& m) { m.clearStemCache(); }));
    menu.addSeparator();
    // The label names what a click will do, not the present state: with fast resampling on, it
    // offers HD.
    menu.addItem (status.fastResampleOnImport.load() ? "Enable HD Resample on Import" : "Enable Fast Resample on Import",
                  guarded ([] (SettingsMenu& m) { m.context.commands.settings.toggleHdResampleOnImport(); }));
    menu.addItem (status.alwaysPromptOriginalTempo.load() ? "Disable Always Prompt Original Tempo" : "Enable Always Prompt Original Tempo",
                  guarded ([] (SettingsMenu& m) { m.context.commands.settings.toggleAlwaysPromptOriginalTempo(); }));
    menu.addSeparator();
    menu.addSubMenu ("Choose Stopping Key", buildStopKeyMenu());
    menu.addSeparator();
    menu.addSubMenu ("Plugin Scale", buildScaleMenu());
    return menu;
}

juce::PopupMenu SettingsMenu::buildRecentImportsMenu()
{
    const auto entries = readRecentImports();
    juce::PopupMenu menu;

    // Blank entries, such as the one a trailing newline leaves, get no item. The label is the text
    // after the last slash, while the action captures the whole path by value because `entries` is
    // gone by the time of the click.
    for (const auto& path : entries)
        if (path.isNotEmpty())
            menu.addItem (path.fromLastOccurrenceOf ("/", false, false), guarded ([path] (SettingsMenu& m) { m.reimport (path); }));

    if (! entries.isEmpty())
        menu.addSeparator();

    menu.addItem ("Clear Recent Imports", ! entries.isEmpty(), false,
                  [] { SettingsManager::setValue (SettingsKeys::recentImports, {}); });
    return menu;
}

juce::PopupMenu SettingsMenu::buildStopKeyMenu()
{
    const auto key = context.session.stopKey.key.load();
    juce::PopupMenu menu;
    menu.addItem ("Spacebar", true, key == Model::StopKey::spacebar,
                  guarded ([] (SettingsMenu& m) { m.context.commands.settings.setStopKey (Model::StopKey::spacebar); }));
    menu.addItem ("Shift+Spacebar", true, key == Model::StopKey::shiftSpacebar,
                  guarded ([] (SettingsMenu& m) { m.context.commands.settings.setStopKey (Model::StopKey::shiftSpacebar); }));
    return menu;
}

juce::PopupMenu SettingsMenu::buildScaleMenu()
{
    // Stored is the user's choice (0 for Auto), in force is what the window uses now, and the two
    // differ when the display is too small for the choice.
    const auto stored = host.getStoredScalePercent();
    const auto inForce = host.getScalePercent();
    const auto largest = host.getLargestFittingScale();

    // A stored scale the display cut down (say 170 %) is offered where it belongs, ticked.
    auto choices = scaleChoices;

    if (stored != 0 && ! choices.contains (inForce))
    {
        // With 170 in force, sorting puts it between 150 and 200. Only the local copy grows; the
        // static list stays as it is.
        choices.add (inForce);
        choices.sort();
    }

    juce::PopupMenu menu;
    menu.addItem ("Auto (" + juce::String (host.computeDefaultScale()) + "%)", true, stored == 0,
                  guarded ([] (SettingsMenu& m) { m.host.clearStoredScale(); }));
    menu.addSeparator();

    // The tick follows the scale in force, not the stored one: a stored 200 cut down to 170 ticks
    // 170. Under Auto no percentage is ticked, and scales above the largest fitting one are greyed
    // out.
    for (const auto percent : choices)
        menu.addItem (juce::String (percent) + "%", percent <= largest, stored != 0 && percent == inForce,
                      guarded ([percent] (SettingsMenu& m) { m.host.setStoredScale (percent); }));

    return menu;
}

void SettingsMenu::reimport (const juce::String& path)
{
    const juce::File file (path);
    context.commands.pages.importAudioFile (path, context.shownTrack());

    // On page 0 no track page is open, so the hint tells the user where the audio went. It is left
    // out when the file does not exist.
    if (file.existsAsFile() && context.session.activePage.load() == 0)
        context.hint().setStatus ("Imported into Audio Track 1 (open a track page to target it)");
}

void SettingsMenu::showCurrentImport()
{
    const auto path = context.session.getTrack (context.shownTrack()).lastImportPath.get();

    // The file manager cannot select a file through xdg-open, so it opens the folder holding it.
    if (path.isNotEmpty() && juce::File (path).existsAsFile())
        DesktopLauncher::openFolder (juce::File (path).getParentDirectory());
}

void SettingsMenu::openSessionFolder()
{
    const auto folder = getSessionFolder();

    if (folder.isDirectory())
        DesktopLauncher::openFolder (folder);
}

juce::File SettingsMenu::getSessionFolder()
{
    return ApplicationPaths::getSessionFolder (context.session.sessionNumber.load());
}

juce::Array<juce::File> SettingsMenu::findOtherStemCaches()
{
    // The current session's folder is passed as the one to leave out, so its own stems are neither
    // counted nor offered for clearing.
    return SessionStemCaches::findOtherSessionStemCacheFolders (ApplicationPaths::getDataRootFolder(),
                                                                ApplicationPaths::getSessionFolderPrefix(),
                                                                getSessionFolder().getFullPathName());
}

void SettingsMenu::clearStemCache()
{
    // Deletes nothing itself: it adds up the folder sizes at the time of the click and hands the
    // byte total to the editor with the request.
    juce::int64 total = 0;

    for (const auto& folder : findOtherStemCaches())
        total += SessionStemCaches::getFolderSizeBytes (folder);

    host.requestClearStemCache (total);
}
