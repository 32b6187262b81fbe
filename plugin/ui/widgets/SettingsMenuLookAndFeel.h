#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark face of every popup menu of the editor. Only colours change: all menu drawing is the
// base class's own, reading them. A menu holds its look-and-feel weakly, so an instance must outlive
// every menu shown with it.
class SettingsMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SettingsMenuLookAndFeel();
    ~SettingsMenuLookAndFeel() override;

    // The one instance the context menus share: built on first use and kept until static
    // destruction, so a menu still open can never outlive it.
    static SettingsMenuLookAndFeel& getShared();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsMenuLookAndFeel)
};
