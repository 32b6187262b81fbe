#pragma once

#include <array>
#include <type_traits>

// One MIDI controller binding. A binding with source 0 is ignored whatever its controller number.
struct MidiBinding
{
    enum : int { unbound = 0, controlChange = 1, pitchBend = 2 };

    int source = unbound;
    int cc = -1;        // controller number, -1 when none
    int channel = 0;
    int flags = 0;
};

// The MIDI controller mapping, one binding per target. Published by the message thread (MIDI learn,
// the state reader, the reset) through the processor's mailbox; the audio callback takes it at the
// start of each block.
struct MidiMapping
{
    enum Target : int { speedTarget = 0, pitchTarget = 1, tempoTarget = 2, numTargets = 3 };

    std::array<MidiBinding, numTargets> bindings {};
};

static_assert (std::is_trivially_copyable_v<MidiMapping>);
