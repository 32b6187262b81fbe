/*
 * Moves one learned binding into the session's mapping, gated by a target index in range, and then
 * notifies the host.
 */
#include "MidiLearnCommit.h"

bool commitLearnedMidiBinding (SessionModel& session, MidiLearnState& learn)
{
    const auto target = learn.learnedTarget.load();

    if (! juce::isPositiveAndBelow (target, (int) MidiMapping::numTargets))
        return false;

    auto mapping = session.midiMapping.get();
    auto& binding = mapping.bindings[(size_t) target];
    binding.source = learn.learnedSource.load();
    binding.cc = learn.learnedCc.load();
    binding.channel = learn.learnedChannel.load();
    binding.flags = 0;
    session.midiMapping.store (mapping);
    session.notifyHostStateChanged();
    // Minus one fails the range check, so a repeat call returns false until a new target arrives.
    learn.learnedTarget = -1;
    return true;
}
