#pragma once

#include "ValueWindow.h"

#include "ui/widgets/CustomComboBoxLookAndFeel.h"

// A value window with one drop-down list beside its number (the tempo dialogs and the fixed-length
// frame). The list is a named custom component of the alert, so the window's layout leaves room
// for it and draws its name above it as a caption.
class ChoiceValueWindow : public ValueWindow
{
public:
    static constexpr int listHeight = 30;

    using ValueWindow::ValueWindow;
    ~ChoiceValueWindow() override;

    juce::ComboBox* getList() const noexcept   { return list.get(); }

protected:
    // Adds the list with its items (ids from 1), `selectedId` chosen without notification.
    juce::ComboBox& addList (const juce::String& name, const juce::StringArray& items, int selectedId, int listWidth = 0);

    // The list's bounds: at x 35, `fromBottom` pixels above the window's bottom edge, 430 wide.
    void placeList (int fromBottom);

private:
    CustomComboBoxLookAndFeel listLookAndFeel;   // outlives the list
    std::unique_ptr<juce::ComboBox> list;
};
