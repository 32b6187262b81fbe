#pragma once

#include <juce_core/juce_core.h>

// What the track header writes: its value texts and the hover texts of its controls.
//
// Threads: any (pure functions and constants).
namespace TrackHeaderTexts
{
    // The source key's note (taken modulo 12, so -1 is B) and " maj/min"; the minor flag is not shown.
    juce::String keyText (int originalKey);

    // The source tempo with exactly two decimals: 120 gives "120.00".
    juce::String bpmText (float bpm);

    // Speed, pitch or tempo adjustment with one decimal and a "+" from 0 up: "+0.0", "-12.0".
    juce::String signedValueText (float value);

    inline const juce::String renameHint { "Click to rename this track" };
    inline const juce::String sourceHint { "Click to set this track's source BPM and key. This will not affect the audio." };
    inline const juce::String speedUpHint { "Click to raise this track's speed by one semitone. Speed also shifts pitch." };
    inline const juce::String speedDownHint { "Click to lower this track's speed by one semitone. Speed also shifts pitch." };
    inline const juce::String pitchUpHint { "Click to raise this track's pitch by one semitone without changing speed." };
    inline const juce::String pitchDownHint { "Click to lower this track's pitch by one semitone without changing speed." };
    inline const juce::String tempoUpHint { "Click to raise this track's tempo adjustment by one BPM without changing pitch." };
    inline const juce::String tempoDownHint { "Click to lower this track's tempo adjustment by one BPM without changing pitch." };
    inline const juce::String speedValueHint { "Click to type an exact speed value in semitones for this track." };
    inline const juce::String pitchValueHint { "Click to type an exact pitch value in semitones for this track." };
    inline const juce::String tempoValueHint { "Click to type an exact tempo adjustment in BPM for this track." };
    inline const juce::String reverseHint { "Click to reverse this track's audio. Click again or undo to play it forwards." };

    // The switches' texts tell the state the pointer finds and what a click will do.
    juce::String autoRoundHint (bool autoRoundOn);
    juce::String midiHoldHint (bool midiHoldOn);
    juce::String overlapHint (bool overlapOn);
}
