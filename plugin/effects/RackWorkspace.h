#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Block-sized scratch memory shared by every effect of one rack. Effects run one after another, so
// a buffer an effect needs only inside one process call can come from here instead of from the
// effect itself: an offline render prepares its rack for blocks of half a million samples, and
// one shared buffer then costs once what per-effect buffers would cost once per effect.
//
// Written during the rack's prepare (reservations, then one commit); used by one effect at a
// time during the rack's process, on the rack's thread. Contents do not survive from one effect's
// call to the next.
class RackWorkspace
{
public:
    // Starts a new round of reservations (the rack's prepare).
    void beginReservations() noexcept { reservedChannels = reservedSamples = 0; }

    // An effect asks for at least this many channels of this many samples.
    void reserve (int numChannels, int numSamples) noexcept;

    // Allocates, and only when the reserved shape differs from what is held.
    void commit();

    float* const* getChannels() noexcept { return scratch.getArrayOfWritePointers(); }
    float* getChannel (int channel) noexcept { return scratch.getWritePointer (channel); }
    int getNumChannels() const noexcept { return scratch.getNumChannels(); }
    int getNumSamples() const noexcept { return scratch.getNumSamples(); }

private:
    juce::AudioBuffer<float> scratch;
    int reservedChannels = 0, reservedSamples = 0;
};
