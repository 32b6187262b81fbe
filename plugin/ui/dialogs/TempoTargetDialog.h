#pragma once

#include "ChoiceValueWindow.h"

#include "commands/TrackTuning.h"

// "Target Tempo": the tempo the shown track should play at, reached by a new speed (tempo and
// pitch together) or by the tempo adjustment alone. Typed text that is no number or below 1
// falls back to the starting tempo; above 9000 counts as 9000.
class TempoTargetDialog : public ChoiceValueWindow
{
public:
    using Mode = TrackTuning::TempoTargetMode;

    static constexpr float lowestTempo = 1.0f, highestTempo = 9000.0f;
    static constexpr int redoSpeedId = 1, adjustTempoId = 2;

    TempoTargetDialog (juce::Component* associated, float effectiveTempo);

    // The mode list and the field (before createButtons).
    void createComponents();

    std::function<void (float target, Mode mode)> onSaveWithMode;

protected:
    void textChanged (const juce::String& typed) override;
    void placeRows (int buttonRowTop) override;
};
