#include "ui/widgets/TKAlertWindow.h"

#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/EmbeddedTypefaces.h"

namespace
{
constexpr float cancelFaceWidth = 211.0f;
constexpr float cancelFontHeight = 14.0f;
constexpr int progressBarWidth = 300;
constexpr int progressBarHeight = 15;
constexpr int spacerSize = 5;
constexpr int cancelBottomGap = 15;

std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> makeSpacer()
{
    auto spacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    spacer->setBounds (0, 0, spacerSize, spacerSize);
    return spacer;
}
}

TKAlertWindow::TKAlertWindow (const juce::String& title, const juce::String& message,
                              juce::Component* associated)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      sofiaSansRegularFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont()),
      sofiaSansLightFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont()),
      cancelFace (createButtonFaceDrawable (juce::Colour (0xff000000), {}, cancelFaceWidth, 0.0f)),
      cancelHoverFace (createButtonFaceDrawable (juce::Colour (0xff2a2a2a), {}, cancelFaceWidth, 0.0f))
{
    lookAndFeel.titleFont = sofiaSansRegularFont;
    lookAndFeel.messageFont = sofiaSansLightFont;
}

TKAlertWindow::~TKAlertWindow()
{
    setLookAndFeel (nullptr);
}

void TKAlertWindow::createButton()
{
    // Each addition stacks the component below the text and lays the window out again.
    topSpacer = makeSpacer();
    addCustomComponent (topSpacer.get());

    if (showProgressBar)
    {
        progressBar = std::make_unique<JuceDialogProgressBar> (progress);
        progressBar->setSize (progressBarWidth, progressBarHeight);
        addCustomComponent (progressBar.get());

        bottomSpacer = makeSpacer();
        addCustomComponent (bottomSpacer.get());
    }

    if (showCancelButton)
    {
        // The button may outlive the window inside a pending click: the action checks first.
        auto cancel = [window = juce::Component::SafePointer<juce::Component> (this)]
        {
            if (auto* alert = dynamic_cast<TKAlertWindow*> (window.getComponent()); alert != nullptr && alert->onCancel)
            {
                const auto callback = alert->onCancel;
                callback();
            }
        };

        cancelButton = std::make_unique<SvgButton> (juce::String(), cancelButtonText, *cancelFace, sofiaSansLightFont,
                                                    juce::Colour (0xffffffff), cancelFontHeight, 0.0f, 0.0f, 0.0f,
                                                    false, std::move (cancel));
        cancelButton->setImages (*cancelFace, cancelHoverFace.get());
        cancelButton->supersample = false;    // a plain face needs no 3x image
        cancelButton->setWantsKeyboardFocus (cancelOnReturnKey);
        addCustomComponent (cancelButton.get());
    }
}

void TKAlertWindow::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    if (isVisible())
        resized();
}

float TKAlertWindow::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * scale;
}

bool TKAlertWindow::keyPressed (const juce::KeyPress& key)
{
    // Return alone is always taken, pressing the button or not, so it never reaches the
    // platform window's default button handling.
    if (key.getKeyCode() == juce::KeyPress::returnKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (cancelOnReturnKey && cancelButton != nullptr && cancelButton->isVisible() && cancelButton->isEnabled())
            cancelButton->triggerClick();

        return true;
    }

    return juce::AlertWindow::keyPressed (key);
}

void TKAlertWindow::resized()
{
    // The platform window stacks custom components at its own left margin whenever it lays out;
    // this puts the bar and the button back in the centre.
    juce::AlertWindow::resized();
    const auto innerWidth = juce::jmax (getWidth() - 2, 0);
    const auto innerHeight = juce::jmax (getHeight() - 2, 0);

    if (cancelButton != nullptr)
        centreCancelButton (innerWidth, innerHeight);

    if (progressBar != nullptr)
        centreProgressBar (innerWidth);
}

void TKAlertWindow::centreCancelButton (int innerWidth, int innerHeight)
{
    // Both faces share one size, so the normal one stands for whichever is drawn.
    const auto& face = *cancelButton->normalImage;
    const auto faceBounds = face.getDrawableBounds().transformedBy (face.getTransform());
    const auto faceWidth = (int) faceBounds.getWidth(), faceHeight = (int) faceBounds.getHeight();
    const auto x = (int) ((float) (innerWidth - faceWidth) * 0.5f);
    const auto y = innerHeight + 1 - faceHeight - cancelBottomGap;
    const auto padding = cancelButton->padding;
    cancelButton->setBounds (x, y, (int) (faceBounds.getWidth() + padding), (int) (faceBounds.getHeight() + padding));
}

void TKAlertWindow::centreProgressBar (int innerWidth)
{
    progressBar->setTopLeftPosition ((int) ((float) (innerWidth - progressBar->getWidth()) * 0.5f), progressBar->getY());
}
