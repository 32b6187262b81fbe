#pragma once

#include "ChoiceValueWindow.h"

#include "commands/FixedFrameEdits.h"

#include <array>

// "Fixed Length Frame": a target tempo and a musical length (1/16 to 8 bars) for a chop frame
// on the shown track. The tempo is read leniently and clamped to 20..300 (text without a number
// reads as 0, so 20).
class FixChopLengthWindow : public ChoiceValueWindow
{
public:
    struct Length
    {
        const char* label;
        float beats;
    };

    // The lengths in the list's order; a frame's lengthId is its row.
    static const std::array<Length, 9> lengths;
    static constexpr int defaultRow = 5;   // "1 Bar"

    FixChopLengthWindow (juce::Component* associated, const juce::String& message, float startingTempo);

    // The field and the length list (before createButtons).
    void createComponents();

    // The starting tempo and the message for the track a request names (-1 for none): the
    // track's effective tempo with how it is made, or 120 alone when that lies outside 20..300.
    struct Start
    {
        float tempo = 120.0f;
        juce::String message;
    };

    static Start startFor (const SessionModel& session, int track);

    // What the information bar says after a placement, or why nothing was placed.
    static juce::String hintFor (const FixedFrameEdits::Placement& placement);

    float pendingBeats = 4.0f;
    std::function<void (float target, float beats, int lengthId)> onPlaceFrame;

protected:
    void textChanged (const juce::String& typed) override;
    void placeRows (int buttonRowTop) override;
};
