#pragma once

#include "ui/widgets/JuceDialogCustomLookAndFeel.h"
#include "ui/widgets/SvgButton.h"

#include <functional>
#include <memory>

// The Cancel button's hover face, shared by every two-button dialog.
std::unique_ptr<juce::Drawable> makeCancelHoverFace();

// The frame of the confirmations, prompts and notices: a 500-pixel-wide alert window with its
// title and message, optional rows, and a row of 211 x 26 buttons 15 pixels above the bottom edge:
// Cancel (white, left) and the confirm button (black, right), or one black button alone when the
// cancel text is empty. Its buttons only call back (onCancel; onResult (true); the one-button form's
// onClose): the dialog host lowers the request and closes the window on its next tick. Escape
// closes nothing; Return presses the default button only where `returnClicksDefault` is set, and
// is taken whether or not it pressed anything.
//
// Threads: the message thread.
class ConfirmationDialog : public juce::AlertWindow
{
public:
    static constexpr int width = 500;
    static constexpr float faceWidth = 211.0f;
    static constexpr int buttonGap = 10;
    static constexpr int bottomGap = 15;

    ConfirmationDialog (const juce::String& title, const juce::String& message, juce::Component* associated,
                        const juce::String& cancelText, const juce::String& confirmText);
    ~ConfirmationDialog() override;

    // Adds the centred label row above the buttons (before createButtons).
    void addLabelRow (const juce::String& labelText, bool shortenRatherThanSqueeze);

    // Builds and adds the buttons; once.
    void createButtons();

    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    SvgButton* getCancelButton() const noexcept     { return cancelButton.get(); }
    SvgButton* getConfirmButton() const noexcept    { return confirmButton.get(); }
    juce::Label* getLabelRow() const noexcept       { return labelRow.get(); }
    bool isOneButtonForm() const noexcept           { return cancelText.isEmpty(); }

    // Declared first, so every child is gone before the look it draws with.
    JuceDialogCustomLookAndFeel lookAndFeel;
    float scale = 1.0f;
    juce::Font buttonFont;
    juce::String cancelText, confirmText;
    bool returnClicksDefault = false;
    std::function<void (bool)> onResult;
    std::function<void()> onCancel;

protected:
    // Rows a dialog adds place themselves here, after the buttons (bottom of the button row given).
    virtual void placeRows (int buttonRowTop);

private:
    std::unique_ptr<SvgButton> makeButton (const juce::String& buttonText, const juce::Drawable& face, const juce::Drawable& hover,
                                           juce::Colour textColour, std::function<void (ConfirmationDialog&)> action);

    std::unique_ptr<juce::Drawable> confirmFace, confirmHoverFace, cancelFace, cancelHoverFace;
    std::unique_ptr<juce::Component> labelSpacer;
    std::unique_ptr<juce::Label> labelRow;
    std::unique_ptr<SvgButton> cancelButton, confirmButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationDialog)
};
