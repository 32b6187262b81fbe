#pragma once

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <juce_core/juce_core.h>

// The diagnostics report's values made of several pieces: the stem selection and the stem-track
// block, the drum machine with its step pattern, the MIDI mapping and the playback mode.
// Message thread; reads each value once and changes nothing.

// The names of the stems a stem-selection code selects, in the order Vocals, Drums, Bass, Other:
// codes 1..4 one stem, 16 + mask two or three stems; every other code none.
juce::StringArray getStemNamesForMode (int stemMode);

namespace ReportSessionValues
{
    // "Vocals+Drums (19)", "Full (0)": the normalised code's names, then the stored code.
    juce::String stemSelectionText (int stemMode);
    juce::String stemTrackBlock (const SessionModel& session, const SessionStatus& status);

    juce::String drumIsMetronome (const Model::DrumMachine& drums);
    juce::String drumActivePreset (const Model::DrumMachine& drums);
    juce::String drumStepCount (const Model::DrumMachine& drums);
    juce::String drumCurrentStep (int step);
    juce::String drumSwing (const Model::DrumMachine& drums);
    juce::String drumPatternBlock (const Model::DrumMachine& drums);

    juce::String midiMappings (const MidiMapping& mapping);
    juce::String midiLearningTarget (int target);
    juce::String playbackMode (int mode);
}
