#pragma once

#include "ui/widgets/JuceDialogCustomLookAndFeel.h"
#include "ui/widgets/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"
#include "ui/widgets/JuceDialogProgressBar.h"
#include "ui/widgets/SvgButton.h"

#include <functional>
#include <memory>

// The progress alert: an alert window without icon that stacks, below its text, a spacer, an
// optional progress bar with a second spacer, and an optional cancel button on a black face. It
// keeps the bar and the button centred, lets Return press the button when so configured and
// scales with the interface scale.
//
// The owner sets the public options, calls createButton() once, installs `lookAndFeel` on the
// window and shows it; then it writes `progress` and calls resized() on every change.
class TKAlertWindow : public juce::AlertWindow
{
public:
    TKAlertWindow (const juce::String& title, const juce::String& message, juce::Component* associated);
    ~TKAlertWindow() override;

    // Adds the custom components the options ask for. Once per window: a second call would leave
    // the window's lists pointing at deleted components.
    void createButton();

    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Declared first, so every child is gone before the look it draws with.
    JuceDialogCustomLookAndFeel lookAndFeel;
    juce::Font sofiaSansRegularFont;
    juce::Font sofiaSansLightFont;
    std::unique_ptr<juce::Drawable> cancelFace;
    std::unique_ptr<juce::Drawable> cancelHoverFace;
    std::unique_ptr<SvgButton> cancelButton;

    juce::String cancelButtonText { "Close" };
    bool showCancelButton = true;
    bool cancelOnReturnKey = true;    // the button takes keyboard focus and Return presses it
    std::function<void()> onCancel;

    std::unique_ptr<JuceDialogProgressBar> progressBar;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> topSpacer;
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> bottomSpacer;

    double progress = 0.0;    // 0..1; the bar reads it on its own timer
    bool showProgressBar = false;
    float scale = 1.0f;       // the interface scale, applied over the desktop's

private:
    void centreCancelButton (int innerWidth, int innerHeight);
    void centreProgressBar (int innerWidth);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TKAlertWindow)
};
