#pragma once

#include "core/StemCacheRecord.h"

#include <juce_data_structures/juce_data_structures.h>

class SessionModel;

// Reads the "InternalState" element of a saved state into the session: the processor-wide
// sections in a fixed order, then the tracks. A missing section keeps the session's value, a
// section without "version" stores its defaults, an absent attribute takes its default. A state
// without "TrackState_1" (a preset) is one track's sections, read into the track of the page the
// state has just restored. The metronome is always off afterwards.
//
// Outside input: a stem-cache folder is kept only when it names a track folder inside the
// restored session's stem-cache root; every count, index and rate is clamped here.
//
// Threads: message thread; takes no lock. Scalars are single atomic stores, texts whole swaps,
// large values published whole; a block may render between two sections.
namespace PluginStateReader
{
    void restoreInternalState (SessionModel&, const juce::ValueTree& internalState);

    // The stem-cache table an "InternalState" element holds, read as a restore reads it: a folder
    // that is not one of stemCacheRoot's track folders is dropped, and its stems count as not saved.
    StemCacheTable readStemCacheTable (const juce::ValueTree& internalState, const juce::File& stemCacheRoot);
}
