#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The External Record panel's level strip: the captured input's level, one value per panel tick,
// drawn as one-pixel bars scrolling left, the newest at the right edge. A silent strip is not
// repainted.
class CaptureMonitorWaveform final : public juce::Component
{
public:
    static constexpr int historySize = 512;

    CaptureMonitorWaveform();

    // Adds the newest level (0..1) and repaints when any level in view is above 0.
    void push (float level);

    // Forgets every level (the panel was shown again).
    void clear();

    // Levels in view: 1 when narrower than 5 pixels, else width - 4, at most historySize - 1.
    int visibleCount() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    float levelAt (int age) const noexcept;   // age 1 = newest

    std::array<float, historySize> levels {};
    int writeIndex = 0;
    int visibleNonZero = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureMonitorWaveform)
};
