/*
 * Wires a rotary slider to the text drawn beneath it. The slider's events arrive in lambdas that
 * look up the knob's own callbacks when they fire, so an owner can set those after construction.
 * Layout and drawing share textHeight, which reserves the strip below the dial.
 */
#include "TavikRotaryKnob.h"

#include "ui/widgets/UiPalette.h"

TavikRotaryKnob::TavikRotaryKnob (const juce::String& label, const juce::Font& font)
    : slider (std::make_unique<TavikSlider> (juce::Slider::RotaryHorizontalVerticalDrag)),
      labelText (label),
      labelFont (font)
{
    slider->setColour (juce::Slider::rotarySliderOutlineColourId, UiPalette::knobOutline);
    slider->setColour (juce::Slider::rotarySliderFillColourId, UiPalette::cream);
    slider->setLookAndFeel (&knobLookAndFeel);

    slider->onValueChange = [this]
    {
        // The knob draws the value line, not the slider, so a new value needs this repaint.
        repaint();

        if (onValueChange != nullptr)
            onValueChange (slider->getValue());
    };
    slider->onDragStart = [this] { if (onDragStart != nullptr) onDragStart(); };
    slider->onDragEnd = [this] { if (onDragEnd != nullptr) onDragEnd(); };

    const auto hover = [this] (bool over, const std::function<void()>& callback)
    {
        knobLookAndFeel.hovered = over;
        repaint();

        if (callback != nullptr)
            callback();
    };
    slider->onMouseEnter = [this, hover] { hover (true, onMouseEnter); };
    slider->onMouseExit = [this, hover] { hover (false, onMouseExit); };

    addAndMakeVisible (*slider);
}

TavikRotaryKnob::~TavikRotaryKnob()
{
    // Detached first because the look-and-feel is a member that dies with the knob.
    slider->setLookAndFeel (nullptr);
}

juce::Rectangle<int> TavikRotaryKnob::labelLineArea() const noexcept
{
    return { 0, juce::jmax (getHeight(), textHeight) - textHeight, getWidth(), 14 };
}

juce::Rectangle<int> TavikRotaryKnob::valueLineArea() const noexcept
{
    return { 0, juce::jmax (getHeight(), textHeight) - 16, getWidth(), 14 };
}

juce::String TavikRotaryKnob::valueLineText() const
{
    const auto value = slider->getValue();
    return valueToText != nullptr ? valueToText (value) : juce::String (value, 2);
}

void TavikRotaryKnob::resized()
{
    slider->setBounds (0, 0, getWidth(), juce::jmax (getHeight() - textHeight, 0));
}

void TavikRotaryKnob::paint (juce::Graphics& g)
{
    // The cast selects withAlpha's 0 to 255 overload; 0x66 is 102, or 40 percent.
    const auto alpha = (juce::uint8) (dimmed ? 0x66 : 0xff);
    g.setFont (labelFont.withHeight (13.0f));

    g.setColour (UiPalette::sand.withAlpha (alpha));
    g.drawText (labelText, labelLineArea(), juce::Justification::centred, true);

    g.setColour (UiPalette::cream.withAlpha (alpha));
    g.drawText (valueLineText(), valueLineArea(), juce::Justification::centred, true);
}
