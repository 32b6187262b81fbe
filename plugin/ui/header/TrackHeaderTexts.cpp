/*
 * Turns plain values into the header's value texts and switch hints, keeping no state between
 * calls. A switch hint depends on the flag passed in, so a caller has to ask again once the switch
 * has changed.
 */
#include "TrackHeaderTexts.h"

namespace TrackHeaderTexts
{
juce::String keyText (int originalKey)
{
    static const char* const noteNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    // The % operator keeps the sign of a negative key, so 12 is added before the second modulo: -1
    // stays -1, becomes 11 and gives B, while 14 gives 2 and then D.
    return juce::String (noteNames[((originalKey % 12) + 12) % 12]) + " maj/min";
}

juce::String bpmText (float bpm)
{
    return juce::String (bpm, 2);
}

juce::String signedValueText (float value)
{
    // A negative number brings its own minus sign, so just 0 and up need a prefix.
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1);
}

juce::String autoRoundHint (bool autoRoundOn)
{
    return autoRoundOn ? "This track's tempo auto-adjusts to a whole BPM. Click to turn it off."
                       : "Click to auto-adjust this track's tempo to a whole BPM.";
}

juce::String midiHoldHint (bool midiHoldOn)
{
    return midiHoldOn ? "Midi Hold is on: every chop on this track plays only while its key, note or mouse is held. "
                        "Click to turn it off (chops play through after release)."
                      : "Midi Hold is off: this track's chops play through after release. Click to turn it on "
                        "(every chop, saved or not, stops when its key, note or mouse is let go).";
}

juce::String overlapHint (bool overlapOn)
{
    return overlapOn ? "Overlap is on: this track's chops layer over each other. Click to turn Overlap off "
                       "(a new chop stops the previous one)."
                     : "Overlap is off: a new chop stops the previous one on this track. Click to turn Overlap on "
                       "(chops layer).";
}
}
