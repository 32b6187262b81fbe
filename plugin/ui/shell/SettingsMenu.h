#pragma once

#include "ui/context/ViewContext.h"
#include "ui/widgets/SettingsMenuLookAndFeel.h"

// Builds the settings popup menu behind the information bar's logo: the licence and the manual,
// recent imports, the current import's and the session's folders, the other sessions' stem caches,
// the import preferences, the stopping key and the plug-in scale. Built afresh for every showing,
// so each label, tick and enabled state is that of the moment; each action checks again when it
// runs and does nothing once this menu's owner is gone. Never painted. Message thread only.
class SettingsMenu : public juce::Component
{
public:
    explicit SettingsMenu (const ViewContext& context);
    ~SettingsMenu() override;

    juce::PopupMenu buildPopupMenu();

    // The scales offered in the menu, before the scale in force is added when it is not one of them.
    static const juce::Array<int> scaleChoices;

    static const juce::URL manualLink;

    // The stored recent imports, newest first; an empty setting gives none, a trailing "\n" gives
    // a last empty entry.
    static juce::StringArray readRecentImports();

private:
    juce::PopupMenu buildRecentImportsMenu();
    juce::PopupMenu buildStopKeyMenu();
    juce::PopupMenu buildScaleMenu();

    // An action that runs only while this menu still exists.
    std::function<void()> guarded (std::function<void (SettingsMenu&)> action);

    void reimport (const juce::String& path);
    void showCurrentImport();
    void openSessionFolder();
    void clearStemCache();
    juce::File getSessionFolder();
    juce::Array<juce::File> findOtherStemCaches();

    ViewContext context;
    EditorServices& host;
    SettingsMenuLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenu)
};
