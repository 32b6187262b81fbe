/*
 * Builds an alert window whose buttons are custom components with drawn faces, and arranges them
 * itself. The constructor makes the faces, createButtons turns them into buttons, and addLabelRow
 * can add a line of text above them. The alert lays itself out whenever a component is added, so
 * resized puts the buttons and the label row in their final places, and visibilityChanged calls it
 * once more when the window shows. A click ends in onCancel or onResult, and Return takes the same
 * path as a click on the confirm button.
 */
#include "ConfirmationDialog.h"

#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/EmbeddedTypefaces.h"

namespace
{
    const juce::Colour black { 0xff000000 }, white { 0xffffffff };
    constexpr float fontHeight = 14.0f;
    constexpr int labelHeight = 22, labelAboveButtons = 52, labelInset = 35, labelSpacerHeight = 15;

    // The size of the face as drawn, with its own transform applied. The button must already have
    // its normal image, which is read without a check.
    juce::Rectangle<float> faceBounds (const SvgButton& button)
    {
        const auto& face = *button.normalImage;
        return face.getDrawableBounds().transformedBy (face.getTransform());
    }
}

std::unique_ptr<juce::Drawable> makeCancelHoverFace()
{
    return createButtonFaceDrawable (juce::Colour (0xffd4d4d4), black, ConfirmationDialog::faceWidth, 1.0f);
}

ConfirmationDialog::ConfirmationDialog (const juce::String& title, const juce::String& message, juce::Component* associated,
                                        const juce::String& cancel, const juce::String& confirm)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      buttonFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont().withHeight (fontHeight)),
      cancelText (cancel),
      confirmText (confirm),
      confirmFace (createButtonFaceDrawable (black, {}, faceWidth, 0.0f)),
      confirmHoverFace (createButtonFaceDrawable (juce::Colour (0xff2a2a2a), {}, faceWidth, 0.0f)),
      cancelFace (createButtonFaceDrawable (white, black, faceWidth, 1.0f)),
      cancelHoverFace (makeCancelHoverFace())
{
    lookAndFeel.titleFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();
    lookAndFeel.messageFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont();
}

ConfirmationDialog::~ConfirmationDialog()
{
    // A look-and-feel must not be destroyed while a component still uses it, so the window lets go
    // of it first.
    setLookAndFeel (nullptr);
}

void ConfirmationDialog::addLabelRow (const juce::String& labelText, bool shortenRatherThanSqueeze)
{
    // The row sits higher than the framework's stacking would put it: the spacer gives the window
    // the height that keeps it clear of the message.
    labelSpacer = std::make_unique<juce::Component>();
    labelSpacer->setSize (5, labelSpacerHeight);
    addCustomComponent (labelSpacer.get());

    // The label gets no name, because the alert draws a custom component's name above it as a
    // caption.
    labelRow = std::make_unique<juce::Label> (juce::String(), labelText);
    labelRow->setJustificationType (juce::Justification::centred);
    labelRow->setFont (buttonFont);
    labelRow->setColour (juce::Label::textColourId, black);
    // Presses on the text go through to the window, which can then be dragged by it.
    labelRow->setInterceptsMouseClicks (false, false);

    // A minimum scale of 1 forbids narrowing the letters, so a text that is too long is cut short
    // with an ellipsis.
    if (shortenRatherThanSqueeze)
        labelRow->setMinimumHorizontalScale (1.0f);

    labelRow->setSize (width - 2 * labelInset, labelHeight);
    addCustomComponent (labelRow.get());
}

std::unique_ptr<SvgButton> ConfirmationDialog::makeButton (const juce::String& buttonText, const juce::Drawable& face,
                                                           const juce::Drawable& hover, juce::Colour textColour,
                                                           std::function<void (ConfirmationDialog&)> action)
{
    // A posted click may arrive after the window went: it checks first.
    auto click = [window = juce::Component::SafePointer<ConfirmationDialog> (this), action]
    {
        if (window != nullptr)
            action (*window);
    };

    auto button = std::make_unique<SvgButton> (juce::String(), buttonText, face, buttonFont, textColour, fontHeight,
                                               0.0f, 0.0f, 0.0f, false, std::move (click));
    button->setImages (face, &hover);
    button->supersample = false;
    button->setWantsKeyboardFocus (false);   // the window decides what Return does
    return button;
}

void ConfirmationDialog::createButtons()
{
    // In the one-button form cancelButton stays null, which resized takes as the sign to centre
    // the confirm button alone.
    if (! isOneButtonForm())
    {
        // The action gets the window as an argument instead of capturing it, so it depends on the
        // check in makeButton.
        cancelButton = makeButton (cancelText, *cancelFace, *cancelHoverFace, black, [] (ConfirmationDialog& d)
        {
            // The callback is copied before the call, so it stays alive while it runs even when it
            // closes the dialog or replaces onCancel. An empty one makes the click do nothing.
            if (auto callback = d.onCancel)
                callback();
        });
        addCustomComponent (cancelButton.get());
    }

    confirmButton = makeButton (confirmText, *confirmFace, *confirmHoverFace, white, [] (ConfirmationDialog& d)
    {
        if (auto callback = d.onResult)
            callback (true);
    });
    // As a custom component the button has no result code in the alert; the outcome travels
    // through onResult.
    addCustomComponent (confirmButton.get());
}

void ConfirmationDialog::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    // The framework lays the window out again on each addition; the last word is ours. Its
    // layout also stops a window with children from taking the keyboard focus, but the window
    // itself answers the keys here, so it takes the focus when it shows.
    if (isVisible())
    {
        setWantsKeyboardFocus (true);
        resized();
    }
}

float ConfirmationDialog::getDesktopScaleFactor() const
{
    // The window is enlarged as a whole, so the layout below keeps working in unscaled units.
    return juce::Desktop::getInstance().getGlobalScaleFactor() * scale;
}

bool ConfirmationDialog::keyPressed (const juce::KeyPress& key)
{
    // Return with a modifier key, or with returnClicksDefault off, is left to the alert's own key
    // handling.
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown() && returnClicksDefault)
    {
        // triggerClick posts the click, so the action runs after this method has returned.
        if (confirmButton != nullptr && confirmButton->isShowing() && confirmButton->isEnabled())
            confirmButton->triggerClick();

        // Return counts as handled even when the button is hidden or disabled, which keeps the
        // alert from acting on it.
        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

void ConfirmationDialog::resized()
{
    // The alert picks a width to suit its text, and this brings it back to the fixed one. The
    // nested call finds the width right and does the layout, so this one returns without repeating
    // it.
    if (getWidth() != width)
    {
        setBounds (getX(), getY(), width, getHeight());   // runs resized again
        return;
    }

    juce::AlertWindow::resized();

    // The window can be laid out before the confirm button exists, for instance while
    // createButtons is adding the cancel button.
    if (confirmButton == nullptr)
        return;

    const auto confirmFaceBounds = faceBounds (*confirmButton);
    const auto buttonHeight = (int) confirmFaceBounds.getHeight();
    const auto y = getHeight() - buttonHeight - bottomGap;

    if (cancelButton != nullptr)
    {
        const auto cancelWidth = (int) faceBounds (*cancelButton).getWidth();
        const auto confirmWidth = (int) confirmFaceBounds.getWidth();
        // The two buttons and their gap are centred as one block: faces of 120 and 120 with a gap
        // of 20 in a width of 500 start at 120.
        const auto x = (int) ((float) (width - (cancelWidth + confirmWidth + buttonGap)) * 0.5f);
        cancelButton->setBounds (x, y, cancelWidth, buttonHeight);
        confirmButton->setBounds (x + cancelWidth + buttonGap, y, confirmWidth, buttonHeight);
    }
    else
    {
        const auto w = (int) confirmFaceBounds.getWidth();
        confirmButton->setBounds ((width - w) / 2, y, w, buttonHeight);
    }

    // The label row hangs from the top of the button row, so it is placed once that is known.
    placeRows (y);
}

void ConfirmationDialog::placeRows (int buttonRowTop)
{
    // With the buttons at 200 the row starts at 148 and ends at 170, 30 pixels above them. At 52
    // or less it stays at 0 and does not leave the window.
    if (labelRow != nullptr)
        labelRow->setBounds (labelInset, buttonRowTop < labelAboveButtons + 1 ? 0 : buttonRowTop - labelAboveButtons,
                             getWidth() - 2 * labelInset, labelHeight);
}
