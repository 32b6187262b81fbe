#pragma once

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <juce_core/juce_core.h>

#include <array>

// The diagnostics report's blocks that describe every track at once: the per-track lines with the
// saved-chop summaries and the effect chains, the chop frames, the last clicked gap spans, the
// compressor meters and the saved-chop pools, and the values of the poly-slot and held-note lines.
// Each block's lines start with a line feed. Message thread; reads each value once, takes no lock
// the audio thread can wait on and changes nothing.
namespace ReportTrackBlocks
{
    // `trackHasAudio`: the engine's published audio presence per track.
    juce::String perTrackBlock (const SessionModel& session, const std::array<bool, numTracks>& trackHasAudio);
    juce::String savedChopSummary (const SavedChop& chop, int position, float globalFadeInSeconds, float globalFadeOutSeconds);
    juce::String effectParameters (const Model::EffectsRack& rack, int type);
    juce::String chopFrameBlock (const SessionModel& session);
    juce::String gapSpanBlock (const SessionStatus& status);
    juce::String compressorMeterBlock (const SessionStatus& status);
    juce::String savedChopPoolBlock (const SessionModel& session);
    juce::String polySlotList (const SessionStatus& status);
    juce::String heldNoteList (const SessionStatus& status);
}
