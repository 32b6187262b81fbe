#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The chop count slider's look: a narrow rounded bar over the slider's whole height, filled from
// the thumb down in the slider's track colour, with a round drawn thumb. Only linear sliders are
// drawn differently; everything else is the framework's fourth look.
class ChopCountSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float barWidth = 4.0f;

    ChopCountSliderLookAndFeel();
    ~ChopCountSliderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;

    // Null when the embedded picture did not parse: then only the bars are drawn.
    const juce::Drawable* getThumb() const noexcept { return thumb.get(); }

    // The square the thumb is drawn in: as wide as the track area, centred on the value position.
    static juce::Rectangle<float> thumbArea (int x, int width, float sliderPos) noexcept;

private:
    std::unique_ptr<juce::Drawable> thumb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopCountSliderLookAndFeel)
};
