#pragma once

#include "core/MidiMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

class EnginePosts;
class SessionModel;
struct KeyMapCopies;
struct SessionStatus;
struct TriggerInputs;

// Turns one block's MIDI into the engine's triggers and releases, explore values, MIDI-mapped
// speed, pitch and tempo, and MIDI learn. Audio thread, inside the audio callback; it locks,
// allocates and waits for nothing.
class MidiTriggerInput
{
public:
    // Plays `keyMap` into `triggers`; keeps held notes, explore and MIDI learn in `status`; writes
    // mapped values into the shown track of `session` and then asks the message thread, through
    // `posts`, to tell the host the session changed (`refreshPosted` is set while that waits).
    MidiTriggerInput (SessionModel& session, SessionStatus& status, TriggerInputs& triggers, const KeyMapCopies& keyMap,
                      EnginePosts& posts, std::atomic<bool>& refreshPosted, const MidiMapping& mapping) noexcept;

    // Every event of the block, in buffer order.
    void handleBlock (const juce::MidiBuffer& midi) noexcept;

    // The events of one piece of a host block that is rendered in pieces: those from `start` up to
    // `start + length`, at offsets within the piece. With `takeLaterEvents` (the last piece) the
    // events at or past the host block's end join it at its last sample, so none is lost.
    void handleBlock (const juce::MidiBuffer& midi, int start, int length, bool takeLaterEvents) noexcept;

    void handleEvent (const juce::MidiMessage& message, int offset) noexcept;

private:
    void postMappedValueRefresh() noexcept;
    void noteOn (int key, int velocity, int offset) noexcept;
    void noteOff (int key, int offset) noexcept;
    void controller (int channel, int number, int value) noexcept;
    void pitchBend (int channel, int msb, int lsb) noexcept;
    bool explore (int key, float velocityGain, int offset) noexcept;
    void learn (int source, int number, int channel) noexcept;
    void trigger (int track, juce::uint32 code, int key, float velocityGain, int offset) noexcept;
    void setMappedValue (int target, float value) noexcept;

    SessionModel& session;
    SessionStatus& status;
    TriggerInputs& triggers;
    const KeyMapCopies& keyMap;
    EnginePosts& posts;
    std::atomic<bool>& refreshPosted;
    const MidiMapping& mapping;
    int learnTarget;
    bool mappedValueChanged = false;
};
