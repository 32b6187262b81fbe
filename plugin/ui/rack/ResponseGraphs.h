#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// What the rack's response graphs share: the frame, the logarithmic 128-point frequency grid from
// 20 Hz to 20 kHz, and the filled and stroked curve through it.
namespace ResponseGraphs
{
    constexpr int gridPoints = 128;
    constexpr double defaultSampleRate = 44100.0;

    using Levels = std::array<float, gridPoints>;

    // f_j = 20 * 1000^(j / 127).
    double gridFrequency (int j) noexcept;

    // A sample rate of 0 or less (none known yet) reads as 44100.
    double usableSampleRate (double sampleRate) noexcept;

    // The level in dB of a magnitude, never below the floor (a magnitude of 0 or less is the floor).
    float levelDb (double magnitude, float floorDb) noexcept;

    // The inner size: the component's less 2 pixels each way, at least 0.
    juce::Point<float> innerSize (const juce::Component& graph) noexcept;

    // The logarithmic frequency axis from 20 Hz to 20 kHz across the inner width, and back from
    // a pointer's x (clamped to the axis).
    float xOfFrequency (const juce::Component& graph, float hz) noexcept;
    float frequencyAtX (const juce::Component& graph, float x) noexcept;

    // The level axis from topDb at the top to floorDb at the bottom edge; anything below the
    // floor sits on the bottom edge.
    float yOfLevel (const juce::Component& graph, float db, float topDb, float floorDb) noexcept;

    // The rounded frame at (1, 1) of the inner size.
    void paintFrame (juce::Graphics& g, const juce::Component& graph);

    // The curve through the grid's points at y = yOf (level), filled faintly down to the bottom
    // edge and stroked in cream.
    void paintCurve (juce::Graphics& g, const juce::Component& graph, const Levels& levels,
                     const std::function<float (float)>& yOf);

    // The faint 0 dB line at the given height.
    void paintZeroLine (juce::Graphics& g, const juce::Component& graph, float y);

    // A handle: its guide bar down the graph in faint gold, then its gold dot.
    void paintGuide (juce::Graphics& g, const juce::Component& graph, float x);
    void paintHandle (juce::Graphics& g, juce::Point<float> centre, float radius);
}
