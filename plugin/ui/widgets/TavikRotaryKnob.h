#pragma once

#include "ui/widgets/RotaryKnobLookAndFeel.h"
#include "ui/widgets/TavikSlider.h"

#include <functional>
#include <memory>

// A labelled knob: a rotary TavikSlider with a label line and a value line in its lowest 30
// pixels. The owner sets the slider's range, the value formatter, the callbacks and the bounds.
class TavikRotaryKnob : public juce::Component
{
public:
    TavikRotaryKnob (const juce::String& labelText, const juce::Font& labelFont);
    ~TavikRotaryKnob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where the two text lines go, and what the value line says.
    juce::Rectangle<int> labelLineArea() const noexcept;
    juce::Rectangle<int> valueLineArea() const noexcept;
    juce::String valueLineText() const;

    std::function<juce::String (double)> valueToText;
    std::function<void (double)> onValueChange;
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    RotaryKnobLookAndFeel knobLookAndFeel;
    std::unique_ptr<TavikSlider> slider;
    juce::String labelText;
    juce::Font labelFont;   // both lines, drawn at height 13
    bool dimmed = false;

private:
    static constexpr int textHeight = 30;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikRotaryKnob)
};
