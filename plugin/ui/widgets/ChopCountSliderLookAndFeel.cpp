/*
 * Draws a vertical bar in two layers, the background over the full height and the filled part from
 * the value position down, then lays the picture parsed once in the constructor on top.
 * drawLinearSlider takes the picture's square from thumbArea, so the thumb is centred on the point
 * where the filled part begins.
 */
#include "ChopCountSliderLookAndFeel.h"

#include "BinaryData.h"

ChopCountSliderLookAndFeel::ChopCountSliderLookAndFeel()
    : thumb (juce::Drawable::createFromImageData (BinaryData::chop_slider_thumb_svg, (size_t) BinaryData::chop_slider_thumb_svgSize))
{
}

ChopCountSliderLookAndFeel::~ChopCountSliderLookAndFeel()
{
    thumb.reset();
}

juce::Rectangle<float> ChopCountSliderLookAndFeel::thumbArea (int x, int width, float sliderPos) noexcept
{
    const auto centreX = (float) x + (float) width / 2.0f;
    // With x 0, width 20 and sliderPos 50 the square starts at (0, 40) and is 20 on a side, so its
    // centre lies at (10, 50).
    return { centreX - (float) width / 2.0f, sliderPos - (float) width / 2.0f, (float) width, (float) width };
}

void ChopCountSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int width, int, float sliderPos,
                                                   float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The bars run over the component's whole height, whatever track area the framework passes.
    const auto centreX = (float) x + (float) width / 2.0f;
    const auto height = (float) slider.getHeight();
    const auto corner = barWidth / 2.0f;

    g.setColour (slider.findColour (juce::Slider::backgroundColourId, false));
    g.fillRoundedRectangle (centreX - barWidth / 2.0f, 0.0f, barWidth, height, corner);

    g.setColour (slider.findColour (juce::Slider::trackColourId, false));
    // A position below the bottom edge would give a negative height; the clamp makes it an empty
    // fill.
    g.fillRoundedRectangle (centreX - barWidth / 2.0f, sliderPos, barWidth, juce::jmax (height - sliderPos, 0.0f), corner);

    if (thumb != nullptr)
        thumb->drawWithin (g, thumbArea (x, width, sliderPos), juce::RectanglePlacement::centred, 1.0f);
}
