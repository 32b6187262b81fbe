#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

// "Stem Reorient Thread": reverses a copy of one stem slot in time, so that the audio thread can
// swap it into the slot when the track's direction changed. It owns its copy and reverses it in
// place (no second buffer); a buffer marked clear is passed on untouched.
//
// Threads: made and started on the message thread; run on its own thread, then the result goes
// to the handler on the message thread. Asked to exit, it posts nothing.
class StemReorientThread final : public juce::Thread
{
public:
    struct Result
    {
        bool ok = false;
        int track = 0;
        int slot = 0;
        int64_t stemGeneration = 0;
        juce::AudioBuffer<float> reversed;
    };

    using ResultHandler = std::function<void (Result)>;

    StemReorientThread (juce::AudioBuffer<float>&& slotCopy, int track, int slot, int64_t stemGeneration,
                        ResultHandler handler);

    // Reverses the copy on the calling thread; nothing when the thread was asked to exit.
    std::optional<Result> reverseCopy();

private:
    void run() override;

    juce::AudioBuffer<float> buffer;
    const int track, slot;
    const int64_t stemGeneration;
    const ResultHandler handler;

    JUCE_DECLARE_NON_COPYABLE (StemReorientThread)
};
