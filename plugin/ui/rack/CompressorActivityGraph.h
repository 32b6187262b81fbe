#pragma once

#include "CompressorActivityHistory.h"

#include "ui/context/ViewTick.h"

#include <functional>

// What the shown track's compressor is doing: the recent input level as a filled shape, the level
// after compression as a line, the threshold dashed, and the gain reduction's peak hold as a bar
// with its value. A view only: it takes no clicks and changes nothing. While it shows, the tick
// reads the track's meter rings at 60 Hz and repaints only when new entries arrived; hiding it or
// handing it another track forgets the history.
//
// Threads: the message thread; the rings are written by the audio thread.
class CompressorActivityGraph : public juce::Component
{
public:
    static constexpr int refreshHz = 60;
    static constexpr float floorDb = -60.0f, topDb = 6.0f, fullMeterDb = -24.0f;

    struct Inputs
    {
        int track = 0;
        float thresholdDb = -18.0f, makeupDb = 0.0f, mix = 1.0f;
        bool enabled = false;
    };

    CompressorActivityGraph (const CompressorMeterRings& rings, ViewTick& tick, const juce::Font& font,
                             std::function<void (const juce::String&)> showHint);

    // Stores what the rack holds; another track forgets the history. Repaints only on a change
    // (a NaN never equals what is held).
    void setInputs (const Inputs& inputs);

    // One tick: takes the track's new entries, if any, and repaints for them.
    void poll();

    const CompressorActivityHistory& getHistory() const noexcept { return history; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

private:
    struct Plot
    {
        float x, y, width, height;
        float yOf (float db) const noexcept;
    };

    Plot plotArea() const noexcept;
    void paintInput (juce::Graphics& g, const Plot& plot) const;
    void paintOutput (juce::Graphics& g, const Plot& plot) const;
    void paintThreshold (juce::Graphics& g, const Plot& plot) const;
    void paintMeter (juce::Graphics& g, const Plot& plot) const;
    float xOf (const Plot& plot, int i) const noexcept;

    const CompressorMeterRings& rings;
    juce::Font font;
    std::function<void (const juce::String&)> showHint;
    Inputs inputs;
    CompressorActivityHistory history;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorActivityGraph)
};
