#pragma once

#include "TrackAudioSnapshot.h"

#include "core/TrackCount.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Track audio as immutable shared buffers, so that threads other than the audio thread can read
// what a track plays while the audio thread swaps it.
//
// When the engine swaps audio into a track, the audio thread moves the incoming samples into a
// spare shared buffer that the message thread made ahead (a swap of buffer members: nothing is
// allocated, copied or freed) and the track keeps an AudioBuffer that only refers to them. Nothing
// writes those samples afterwards. The audio thread then publishes, per track, which shared buffers
// the track plays and keeps as its source, under a sequence counter that readers check without
// ever blocking the audio thread. A shared buffer that none of the track's buffers refers to any
// more is retired; the message thread lets go of it one reaper pass later, and it is freed by
// whichever thread drops the last hold on it: a reader, or the message thread, never the audio
// thread.
//
// Threads:
// - adopt and publish: the audio thread only (from the swaps of TrackAudioSwaps);
// - snapshot and sweep: the message thread only (sweep from the free-bin reaper, which also makes
//   the spare buffers).
// Each slot's state says who may touch it: a spare slot belongs to the thread that claims it, a
// claimed or installed one to the audio thread, and free, retired and expiring ones to the message
// thread.
//
// Rules for callers of the swaps: the buffer a swap hands back is only parked, never read again or
// swapped back into a track; and a track's buffers are never swapped into another track (a
// duplicate copies the samples), since each shared buffer is retired by the one track holding it.
class SharedTrackAudio
{
public:
    static constexpr int capacity = 64;    // shared buffers at once
    static constexpr int numSpares = 8;    // made ahead for the audio thread
    static constexpr int numKept = 8;      // buffers of a track that may refer to shared samples

    SharedTrackAudio();
    ~SharedTrackAudio();

    // Audio thread. Moves the samples of `audio` into a spare shared buffer and leaves `audio`
    // referring to them. Nothing happens to empty audio, audio that is shared already, audio of 32
    // or more channels, or when no spare is left (that audio plays, but readers see none).
    void adopt (juce::AudioBuffer<float>& audio) noexcept;

    // Audio thread, after a swap: the track plays `playable` and keeps `source`, both current as of
    // audio generation `generation`; `kept` lists every buffer of the track that may refer to
    // shared samples (playable and source included). Shared buffers the track held before and none
    // of these refers to are retired. `facts` describe playable as the track holds it now.
    void publish (int track, const juce::AudioBuffer<float>& playable, const juce::AudioBuffer<float>& source,
                  const std::array<const juce::AudioBuffer<float>*, numKept>& kept, int32_t generation,
                  const TrackAudioSnapshot::Facts& facts = {}, const juce::AudioBuffer<float>* fullMix = nullptr) noexcept;

    // Message thread: the track's audio as last published.
    TrackAudioSnapshot snapshot (int track) const;

    // Audio thread: whether `audio` refers to shared samples.
    bool isShared (const juce::AudioBuffer<float>& audio) const noexcept { return find (audio) >= 0; }

    // Message thread: a hold on the shared samples whose first channel starts at `samples`, as the
    // audio thread saw them in one of a track's buffers; null when none are (still) registered.
    std::shared_ptr<const juce::AudioBuffer<float>> holdOfSamples (const float* samples) const;

    // Message thread (the free-bin reaper): lets go of buffers retired before the previous pass
    // and makes spares.
    void sweep();

    // Message thread: shared buffers the registry holds, spares left out (tests).
    int getNumHeld() const;

private:
    enum SlotState : int { freeSlot, spare, claimed, installed, retired, expiring };

    struct Entry
    {
        juce::AudioBuffer<float> audio;   // never written while shared
    };

    struct Slot
    {
        std::atomic<int> state { freeSlot };
        std::atomic<const float*> key { nullptr };   // the shared samples' first channel
        std::atomic<Entry*> entry { nullptr };
    };

    struct Publication
    {
        std::atomic<uint32_t> sequence { 0 };   // odd while the audio thread writes the three below
        std::atomic<int> playable { -1 };       // slot index, -1 for none
        std::atomic<int> source { -1 };
        std::atomic<int> fullMix { -1 };   // -1: the playable audio is the full mix
        std::atomic<int32_t> generation { 0 };
        std::atomic<float> sampleRate { 0.0f };
        std::atomic<int> bitDepth { 0 };
        std::atomic<float> fileSampleRate { 0.0f };
        std::atomic<bool> reversed { false };
        std::atomic<int> stemSelection { 0 };
    };

    static const float* keyOf (const juce::AudioBuffer<float>& buffer) noexcept;
    int find (const juce::AudioBuffer<float>& buffer) const noexcept;
    std::shared_ptr<const juce::AudioBuffer<float>> holdOf (int slot) const;

    std::array<Slot, capacity> slots;
    std::array<std::shared_ptr<Entry>, capacity> owners;   // message thread: the entry of each slot
    std::array<Publication, numTracks> publications;
    std::array<std::array<int, numKept>, numTracks> held;  // audio thread: slots each track refers to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedTrackAudio)
};
