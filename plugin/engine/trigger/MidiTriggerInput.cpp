/*
 * Decodes the raw bytes of a block's MIDI and spreads them over the trigger inputs, the session
 * and the status. A note-on is offered to explore first; if that declines, the key map's page
 * picks a chop, whose code lands in the note-on list or the single pending slot. Note-offs are
 * queued by key alone, with no lookup. Controllers and bends feed MIDI learn before the mapping.
 * Mapped changes raise a flag, which leads to one request to the message thread after the block's
 * events.
 */
#include "MidiTriggerInput.h"

#include "engine/voice/EnginePosts.h"
#include "KeyMapCopies.h"
#include "TriggerInputs.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

MidiTriggerInput::MidiTriggerInput (SessionModel& sessionModel, SessionStatus& sessionStatus, TriggerInputs& inputs,
                                    const KeyMapCopies& copies, EnginePosts& enginePosts, std::atomic<bool>& posted,
                                    const MidiMapping& m) noexcept
    : session (sessionModel), status (sessionStatus), triggers (inputs), keyMap (copies), posts (enginePosts),
      refreshPosted (posted), mapping (m), learnTarget (sessionStatus.midiLearn.target.load())
{
}

void MidiTriggerInput::handleBlock (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
        handleEvent (metadata.getMessage(), juce::jmax (0, metadata.samplePosition));

    postMappedValueRefresh();
}

void MidiTriggerInput::handleBlock (const juce::MidiBuffer& midi, int start, int length, bool takeLaterEvents) noexcept
{
    const auto end = (int64_t) start + length;
    const auto last = juce::jmax (0, length - 1);

    for (const auto metadata : midi)
    {
        const auto position = juce::jmax (0, metadata.samplePosition);

        // An earlier piece has these events. For start 256 and length 128, positions 256 to 383
        // become offsets 0 to 127; in the last piece an event at 400 is pulled back to 127.
        if (position < start)
            continue;

        if (position >= end && ! takeLaterEvents)
            break;   // the buffer is in time order

        handleEvent (metadata.getMessage(), juce::jmin (last, position - start));
    }

    postMappedValueRefresh();
}

// If the post is refused the flag has to drop again, or no later block could ask. The lambda
// captures the flag and the session, not this object, so those two must outlive the queued
// message.
void MidiTriggerInput::postMappedValueRefresh() noexcept
{
    // The host saves the session model when told it changed; mapped controllers change it from
    // here, so the message thread refreshes the saved state once for the lot.
    if (mappedValueChanged && ! refreshPosted.exchange (true))
        if (! posts.toMessageThread ([&posted = refreshPosted, &model = session]
                                     {
                                         // Cleared before the notification, so a change made while
                                         // the host is being told queues another refresh.
                                         posted = false;
                                         model.notifyHostStateChanged();
                                     }))
            refreshPosted = false;
}

void MidiTriggerInput::handleEvent (const juce::MidiMessage& message, int offset) noexcept
{
    const auto* data = message.getRawData();

    if (message.getRawDataSize() < 1)
        return;

    const auto kind = data[0] & 0xf0;
    const auto channel = data[0] & 0x0f;
    const auto first = message.getRawDataSize() > 1 ? data[1] & 0x7f : 0;
    const auto second = message.getRawDataSize() > 2 ? data[2] & 0x7f : 0;

    switch (kind)
    {
        case 0x90:
            if (second > 0)
                noteOn (first, second, offset);
            else
                noteOff (first, offset);
            break;
        case 0x80: noteOff (first, offset); break;
        case 0xb0: controller (channel, first, second); break;
        case 0xe0: pitchBend (channel, second, first); break;
        default: break;   // aftertouch, program changes and system messages play no part
    }
}

void MidiTriggerInput::noteOn (int key, int velocity, int offset) noexcept
{
    status.heldNotes[(size_t) key] = true;
    const auto velocityGain = (float) velocity / 127.0f;

    // Explore comes first because its range reaches below key 60, where chops have no keys.
    if (explore (key, velocityGain, offset) || key < 60)
        return;

    const auto page = keyMap.page;

    if (page >= 1)
    {
        const auto track = juce::jmin (page, 9) - 1;
        const auto& copy = keyMap.tracks[(size_t) track];
        const auto n = key - 60;

        // With 5 saved chops, key 63 plays saved chop 3 and key 66 plays chop 1.
        if (n < copy.savedChopCount)
        {
            trigger (track, TriggerCodes::savedChop (track, n), key, velocityGain, offset);
            return;
        }

        const auto chop = n - copy.savedChopCount;

        if (chop < copy.playableChopCount() && key < 124)
            trigger (track, TriggerCodes::chop (track, chop), key, velocityGain, offset);

        return;
    }

    // The performance page plays the saved chops of all tracks in banks of 64 keys.
    auto index = 64 * keyMap.keyBank + (key - 60);

    // Takes off each track's count until the index falls inside one: with counts 10 and 20 in bank
    // 0, key 75 gives index 15, saved chop 5 of the second track. An index past the last saved
    // chop plays nothing.
    for (int track = 0; track < numTracks; ++track)
    {
        const auto count = keyMap.tracks[(size_t) track].savedChopCount;

        if (index < count)
        {
            trigger (track, TriggerCodes::savedChop (track, index), key, velocityGain, offset);
            return;
        }

        index -= count;
    }
}

void MidiTriggerInput::trigger (int track, juce::uint32 code, int key, float velocityGain, int offset) noexcept
{
    const auto& copy = keyMap.tracks[(size_t) track];
    const auto gain = copy.velocityToVolume ? velocityGain : 1.0f;

    if (keyMap.performancePolyphony || copy.polyphonic)
    {
        triggers.noteOns.append ({ code, key, gain, offset });
        return;
    }

    triggers.pending.code.exchange (code);
    triggers.pending.key = key;
    triggers.pending.gain = gain;
    triggers.pending.offset = offset;
}

// Returns true when the key is used up, so noteOn then plays no ordinary chop for it.
bool MidiTriggerInput::explore (int key, float velocityGain, int offset) noexcept
{
    auto& state = status.explore;

    if (! state.active || keyMap.page != state.track.load() + 1)
        return false;

    const auto parameter = state.parameter.load();
    const auto isTempo = parameter == 2;
    // Tempo's span of 120 either way is cut to keys 0 to 127, for values -60 to 67; parameters 0
    // and 1 use keys 36 to 84, for -24 to 24.
    const auto lowest = juce::jmax (0, 60 + (isTempo ? -120 : -24));
    const auto highest = juce::jmin (127, 60 + (isTempo ? 120 : 24));

    if (key < lowest || key > highest)
        return true;   // outside the range a key does nothing at all

    state.value = (parameter >= 0 && parameter <= 2) ? (float) (key - 60) : 0.0f;
    ++state.changeCounter;

    const auto track = juce::jlimit (0, numTracks - 1, state.track.load());
    auto& pending = triggers.pending;
    // The explored saved chop sounds whichever key was struck, and it goes to the pending slot
    // even on a polyphonic track, unlike in trigger.
    pending.code.exchange (TriggerCodes::savedChop (track, state.savedChopIndex.load()));
    pending.key = key;
    pending.gain = keyMap.tracks[(size_t) track].velocityToVolume ? velocityGain : 1.0f;
    pending.offset = offset;
    return true;
}

void MidiTriggerInput::noteOff (int key, int offset) noexcept
{
    status.heldNotes[(size_t) key] = false;
    triggers.noteOffs.append ({ key, offset });
}

void MidiTriggerInput::controller (int channel, int number, int value) noexcept
{
    // MIDI's all sound off and all notes off. They release every key, then still count for learn
    // and mapping below.
    if (number == 120 || number == 123)
    {
        triggers.releases.allKeys = true;

        for (auto& note : status.heldNotes)
            note = false;
    }

    learn (MidiBinding::controlChange, number, channel);

    const auto x = (float) juce::jmin (value, 127) / 127.0f;

    for (int target = 0; target < MidiMapping::numTargets; ++target)
    {
        const auto& binding = mapping.bindings[(size_t) target];

        // The channel plays no part in the match, and one controller may move several targets.
        // Value 0 gives -120 or -24, 127 gives 120 or 24, and 64 lands slightly above zero.
        if (binding.source == MidiBinding::controlChange && binding.cc == number)
            setMappedValue (target, target == MidiMapping::tempoTarget ? x * 240.0f - 120.0f : x * 48.0f - 24.0f);
    }
}

void MidiTriggerInput::pitchBend (int channel, int msb, int lsb) noexcept
{
    learn (MidiBinding::pitchBend, -1, channel);

    const auto position = msb * 128 + lsb;
    // The 14-bit centre is 8192, with 8191 steps above it and 8192 below; separate divisors let
    // both ends reach exactly 1 and -1.
    const auto bend = (float) (position - 8192) / (msb >= 64 ? 8191.0f : 8192.0f);

    for (int target = 0; target < MidiMapping::numTargets; ++target)
        if (mapping.bindings[(size_t) target].source == MidiBinding::pitchBend)
            setMappedValue (target, bend * (target == MidiMapping::tempoTarget ? 120.0f : 24.0f));
}

void MidiTriggerInput::learn (int source, int number, int channel) noexcept
{
    if (learnTarget < 0 || learnTarget > 2)
        return;

    auto& state = status.midiLearn;
    state.learnedSource = source;
    state.learnedCc = number;
    state.learnedChannel = channel + 1;
    state.learnedTarget = learnTarget;   // last: the main screen acts once it sees a target
    // The constructor copies this shared request, so it is withdrawn here or the next object built
    // would learn again.
    state.target = -1;
    learnTarget = -1;   // only the first controller or bend of a learn is caught
}

void MidiTriggerInput::setMappedValue (int target, float value) noexcept
{
    auto& track = session.getTrack (SessionModel::trackShownOnPage (session.activePage.load()));

    switch (target)
    {
        case MidiMapping::speedTarget: track.speed.speedSemitone = value; break;
        case MidiMapping::pitchTarget: track.pitch.pitchSemitone = value; break;
        case MidiMapping::tempoTarget: track.tempo.bpmPlusMinus = value; break;
        default: return;
    }

    mappedValueChanged = true;
}
