#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The light face of the dialogs' drop-down choices: a white square box with a black outline and a
// small black arrow, and a white list whose active item under the mouse is filled light grey. The
// combo box draws its list with its own look-and-feel, so the items are drawn here too. A holder
// dialog builds one and destroys its combo boxes before it.
class CustomComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float fontHeight = 14.0f;

    CustomComboBoxLookAndFeel();
    ~CustomComboBoxLookAndFeel() override;

    // No tick, sub-menu arrow, shortcut or icon: only the text (greyed on an item that cannot be
    // chosen), and the highlight on the active item under the mouse.
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox& box) override;
    juce::Font getLabelFont (juce::Label& label) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

    juce::Font comboFont;

    // When set, the lists open as children of this component (a dialog they fit in) instead of as
    // windows of their own. On X11 a closing list window leaves the events its going causes (the
    // exposure of what lay under it, the pointer's crossing into the dialog) read into the client
    // library's queue by the framework's wait for the window's end, where nothing takes them until
    // the next input: the closed list stays painted over the boxes below it until the pointer moves.
    // A child list is removed and repainted by the framework alone.
    juce::Component* listParent = nullptr;

private:
    juce::Font sizedFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomComboBoxLookAndFeel)
};
