/*
 * Turns a buffer of MIDI into note triggers, releases and mapped parameter changes. Notes pick a
 * chop by the page shown and go either to the polyphonic note list or to the single pending slot;
 * controllers and bends first serve MIDI learn, then set the values bound to them. Value changes
 * only raise a flag, and one refresh is posted after the whole buffer has been handled. The learn
 * target is read once, at construction.
 */
#include "MidiTriggerInput.h"

#include "RealtimeManager.h"

MidiTriggerInput::MidiTriggerInput (RealtimeManager& e, const MidiMapping& m) noexcept
    : engine (e), mapping (m), learnTarget (e.status.midiLearn.target.load())
{
}

void MidiTriggerInput::handleBlock (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
        handleEvent (metadata.getMessage(), juce::jmax (0, metadata.samplePosition));

    // The host saves the session model when told it changed; mapped controllers change it from
    // here, so the message thread refreshes the saved state once for the lot.
    if (mappedValueChanged && ! engine.mappedValueRefreshPosted.exchange (true))
        if (! engine.postToMessageThread ([] (RealtimeManager& e)
                                          {
                                              // Cleared before the notification, so that a change
                                              // arriving during the refresh can post another one.
                                              e.mappedValueRefreshPosted = false;
                                              e.session.notifyHostStateChanged();
                                          }))
            engine.mappedValueRefreshPosted = false;
}

void MidiTriggerInput::handleEvent (const juce::MidiMessage& message, int offset) noexcept
{
    const auto* data = message.getRawData();

    if (message.getRawDataSize() < 1)
        return;

    const auto status = data[0] & 0xf0;
    const auto channel = data[0] & 0x0f;
    // Data bytes a short message lacks count as 0, so nothing is read past its end.
    const auto first = message.getRawDataSize() > 1 ? data[1] & 0x7f : 0;
    const auto second = message.getRawDataSize() > 2 ? data[2] & 0x7f : 0;

    switch (status)
    {
        case 0x90:
            // A note-on with velocity 0 is MIDI's other way of writing a note-off.
            if (second > 0)
                noteOn (first, second, offset);
            else
                noteOff (first, offset);
            break;
        case 0x80: noteOff (first, offset); break;
        case 0xb0: controller (channel, first, second); break;
        // Pitch bend sends its low seven bits first, so the second data byte is the high one.
        case 0xe0: pitchBend (channel, second, first); break;
        default: break;   // aftertouch, program changes and system messages play no part
    }
}

void MidiTriggerInput::noteOn (int key, int velocity, int offset) noexcept
{
    engine.status.heldNotes[(size_t) key] = true;
    const auto velocityGain = (float) velocity / 127.0f;

    // Exploring is asked first because it also takes keys below 60, which otherwise play nothing.
    if (explore (key, velocityGain, offset) || key < 60)
        return;

    const auto page = engine.pageMirror;

    if (page >= 1)
    {
        // Pages 1 to 9 show tracks 0 to 8; a higher page falls back to track 8.
        const auto track = juce::jmin (page, 9) - 1;
        const auto& copy = engine.trackTriggerCopies[(size_t) track];
        const auto n = key - 60;

        // Saved chops lie first from key 60 on, the playable chops follow: with 3 saved chops, key
        // 62 plays saved chop 2 and key 63 plays chop 0.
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
    auto index = 64 * engine.keyBankMirror + (key - 60);

    for (int track = 0; track < RealtimeManager::numTracks; ++track)
    {
        const auto count = engine.trackTriggerCopies[(size_t) track].savedChopCount;

        if (index < count)
        {
            trigger (track, TriggerCodes::savedChop (track, index), key, velocityGain, offset);
            return;
        }

        // The saved chops of all tracks count as one list. Bank 1 with key 60 starts at index 64;
        // if track 0 has 50 saved chops, 14 is left to look up in track 1.
        index -= count;
    }
}

void MidiTriggerInput::trigger (int track, juce::uint32 code, int key, float velocityGain, int offset) noexcept
{
    const auto& copy = engine.trackTriggerCopies[(size_t) track];
    const auto gain = copy.velocityToVolume ? velocityGain : 1.0f;
    auto& triggers = engine.triggers;

    // The list keeps the notes of a chord side by side, which the single slot below cannot.
    if (engine.performancePolyphony || copy.polyphonic)
    {
        triggers.noteOns.append ({ code, key, gain, offset });
        return;
    }

    // There is one slot, so a later note replaces one that is still waiting here.
    triggers.pending.code.exchange (code);
    triggers.pending.key = key;
    triggers.pending.gain = gain;
    triggers.pending.offset = offset;
}

bool MidiTriggerInput::explore (int key, float velocityGain, int offset) noexcept
{
    auto& state = engine.status.explore;

    // Pages count from 1 and tracks from 0. On any other page the key goes on to normal playing.
    if (! state.active || engine.pageMirror != state.track.load() + 1)
        return false;

    const auto parameter = state.parameter.load();
    const auto isTempo = parameter == 2;
    // For parameter 2 the limits clamp to 0 and 127, so every key counts; the others take keys 36
    // to 84.
    const auto lowest = juce::jmax (0, 60 + (isTempo ? -120 : -24));
    const auto highest = juce::jmin (127, 60 + (isTempo ? 120 : 24));

    if (key < lowest || key > highest)
        return true;   // outside the range a key does nothing at all

    // The value is the distance from key 60: key 67 gives 7, key 55 gives -5.
    state.value = (parameter >= 0 && parameter <= 2) ? (float) (key - 60) : 0.0f;
    ++state.changeCounter;

    const auto track = juce::jlimit (0, RealtimeManager::numTracks - 1, state.track.load());
    auto& pending = engine.triggers.pending;
    pending.code.exchange (TriggerCodes::savedChop (track, state.savedChopIndex.load()));
    pending.key = key;
    pending.gain = engine.trackTriggerCopies[(size_t) track].velocityToVolume ? velocityGain : 1.0f;
    pending.offset = offset;
    return true;
}

void MidiTriggerInput::noteOff (int key, int offset) noexcept
{
    engine.status.heldNotes[(size_t) key] = false;
    engine.triggers.noteOffs.append ({ key, offset });
}

void MidiTriggerInput::controller (int channel, int number, int value) noexcept
{
    // Controllers 120 (all sound off) and 123 (all notes off) release all keys, then still go
    // through learning and mapping like other controllers.
    if (number == 120 || number == 123)
    {
        engine.triggers.releases.allKeys = true;

        for (auto& note : engine.status.heldNotes)
            note = false;
    }

    learn (MidiBinding::controlChange, number, channel);

    const auto x = (float) juce::jmin (value, 127) / 127.0f;

    for (int target = 0; target < MidiMapping::numTargets; ++target)
    {
        const auto& binding = mapping.bindings[(size_t) target];

        // There is no break after a match, so one controller can move several targets. Value 0
        // gives -24 and 127 gives 24, or -120 and 120 for the tempo.
        if (binding.source == MidiBinding::controlChange && binding.cc == number)
            setMappedValue (target, target == MidiMapping::tempoTarget ? x * 240.0f - 120.0f : x * 48.0f - 24.0f);
    }
}

void MidiTriggerInput::pitchBend (int channel, int msb, int lsb) noexcept
{
    learn (MidiBinding::pitchBend, -1, channel);

    const auto position = msb * 128 + lsb;
    // The centre 8192 has 8192 steps below it but 8191 above, so each side has its own divisor:
    // position 0 gives exactly -1 and 16383 exactly 1.
    const auto bend = (float) (position - 8192) / (msb >= 64 ? 8191.0f : 8192.0f);

    for (int target = 0; target < MidiMapping::numTargets; ++target)
        if (mapping.bindings[(size_t) target].source == MidiBinding::pitchBend)
            setMappedValue (target, bend * (target == MidiMapping::tempoTarget ? 120.0f : 24.0f));
}

void MidiTriggerInput::learn (int source, int number, int channel) noexcept
{
    if (learnTarget < 0 || learnTarget > 2)
        return;

    auto& state = engine.status.midiLearn;
    state.learnedSource = source;
    state.learnedCc = number;
    // Stored as 1 to 16, while the status byte counts channels from 0.
    state.learnedChannel = channel + 1;
    state.learnedTarget = learnTarget;   // last: the main screen acts once it sees a target
    state.target = -1;
    learnTarget = -1;   // only the first controller or bend of a learn is caught
}

void MidiTriggerInput::setMappedValue (int target, float value) noexcept
{
    // The value goes to the track of the page active at this moment; the mapping itself names no
    // track.
    auto& track = engine.session.getTrack (SessionModel::trackShownOnPage (engine.session.activePage.load()));

    switch (target)
    {
        case MidiMapping::speedTarget: track.speed.speedSemitone = value; break;
        case MidiMapping::pitchTarget: track.pitch.pitchSemitone = value; break;
        case MidiMapping::tempoTarget: track.tempo.bpmPlusMinus = value; break;
        default: return;
    }

    mappedValueChanged = true;
}
