#pragma once

#include "ui/cards/ScaleSlider.h"
#include "ui/context/ViewContext.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TavikSlider.h"

#include <functional>
#include <memory>

// The "Sampler Settings" card over the whole screen: the default chop fade-out, the window scale
// of this computer, and the engine switches (HD resampling on import, the gain stage, the limiter).
// The model owns every value; the card mirrors it 30 times a second while shown (on the editor's
// tick), keeping copies only to see what changed. A fade drag is one undo step. Message thread only.
class SamplerSettingsOverlay : public juce::Component
{
public:
    static constexpr int cardWidth = 420;
    static constexpr int cardHeight = 270;
    static constexpr int labelWidth = 130;
    static constexpr float backdropAlpha = 0.85f;
    static constexpr int panelPadding = 24;   // the opaque panel's margin around the rows
    static constexpr float maxFadeSeconds = 0.5f;
    static constexpr int refreshHz = 30;

    static const juce::String fadeName;
    static const juce::String fadeDescription;
    static const juce::String fadeTransactionName;

    explicit SamplerSettingsOverlay (const ViewContext& context);
    ~SamplerSettingsOverlay() override;

    // Mirrors the model into the controls, repainting only what changed.
    void refreshFromModel();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    // Close was clicked: whoever shows the card hides it.
    std::function<void()> onClose;

    TavikSlider& getFadeSlider() noexcept       { return *defaultFadeOutSlider; }
    ScaleSlider& getScaleSlider() noexcept      { return *scaleSlider; }
    TavikControlButton& getHdButton() noexcept  { return *hdResampleButton; }
    TavikControlButton& getGainStageButton() noexcept { return *gainStageButton; }
    TavikControlButton& getLimiterButton() noexcept   { return *limiterButton; }
    TavikControlButton& getCloseButton() noexcept     { return *closeButton; }
    juce::Rectangle<int> getScaleShade() const;   // empty when every scale fits

private:
    void createSliders();
    void makeFadeSlider (float maximum, float step, float resetValue, const juce::String& name, const juce::String& description,
                         std::function<void (float)> applyLive, std::function<void (float)> commit);
    void createToggleButtons();
    void createScaleSlider();
    TavikControlButton& addSwitch (std::unique_ptr<TavikControlButton>& button, const juce::String& text, const juce::String& id,
                                   const juce::String& hint, std::function<void (SamplerSettingsOverlay&)> action);

    void applyFadeLive (float seconds);
    void commitFade (float seconds);
    int fadeMilliseconds() const;

    ViewContext context;
    EditorServices& host;
    std::unique_ptr<TavikSlider> defaultFadeOutSlider;
    std::unique_ptr<ScaleSlider> scaleSlider;
    std::unique_ptr<TavikControlButton> hdResampleButton, gainStageButton, limiterButton, closeButton;
    juce::Font cardFont;

    float shownFadeOutSeconds = -1.0f;
    int shownScalePercent = -1;
    bool shownAutoScale = false;
    int shownFitScalePercent = -1;

    juce::Rectangle<int> cardArea, panelArea, titleRow, fadesHeaderRow, fadeRow, displayHeaderRow, scaleRow, engineHeaderRow, fadeValueArea;

    bool fadeDragging = false;
    float fadeDragStartValue = 0.0f;

    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSettingsOverlay)
};
