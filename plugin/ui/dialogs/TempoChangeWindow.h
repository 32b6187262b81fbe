#pragma once

#include "ChoiceValueWindow.h"
#include "TapTempoButton.h"

// "Set Source BPM and Key": the tempo the track's audio was recorded at and its key, saved
// together. Typed text that is no number or below 1 keeps the last acceptable tempo; above 9000
// counts as 9000. The tap pad beside the field measures a tempo to type.
class TempoChangeWindow : public ChoiceValueWindow
{
public:
    static constexpr float lowestTempo = 1.0f, highestTempo = 9000.0f;
    static constexpr int tempoBoxWidth = 320;

    // The key list's names, C upwards.
    static const juce::StringArray keyNames;

    TempoChangeWindow (juce::Component* associated, float sourceTempo, int key);
    ~TempoChangeWindow() override;

    // The field, the key list and the tap pad (before createButtons).
    void createComponents();

    TapTempoButton& getTapTempoButton() noexcept   { return tapTempoButton; }

    const int initialKey;
    int pendingKey;
    std::function<void (float tempo, int key)> onSaveTempoAndKey;

protected:
    void textChanged (const juce::String& typed) override;
    void placeRows (int buttonRowTop) override;

private:
    TapTempoButton tapTempoButton;
};
