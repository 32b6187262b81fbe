#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

// The hand-over of a track worker's result (a reversed or converted copy of a track's audio) from
// the message thread to the audio thread, for one armed job at a time.
//
// Threads: arm, disarm and take run on the audio thread; handOver runs on the message thread (where
// a worker's completion arrives). They meet in atomics: the armed job's serial (0 when none) and the
// serial and outcome of a result that is ready. handOver moves the result into the track's staging
// buffer before it marks it ready, and only once per serial, so the audio thread may swap the
// staging buffer in as soon as take() reports success and nothing else writes it meanwhile.
class WorkerResultHandOver
{
public:
    enum class Outcome { none, succeeded, failed };

    // Audio thread: a new job is armed; returns its serial (never 0). A result of an earlier job is
    // forgotten.
    uint32_t arm() noexcept
    {
        lastSerial = lastSerial == UINT32_MAX ? 1 : lastSerial + 1;
        readySerial = 0;
        armedSerial = lastSerial;
        return lastSerial;
    }

    // Audio thread: the armed job was given up; its result will be ignored.
    void disarm() noexcept { armedSerial = 0; }

    // Any thread: the serial of the armed job, 0 when none.
    uint32_t getArmedSerial() const noexcept { return armedSerial.load(); }

    bool isArmed (uint32_t serial) const noexcept { return serial != 0 && serial == armedSerial.load(); }

    // Message thread: the job `serial` ended. With success, `result` is moved into `staging` (what
    // staging held before is freed here, with the result's old storage). False, and nothing
    // changes, when the job is no longer armed or its result was handed over already.
    bool handOver (uint32_t serial, bool succeeded, juce::AudioBuffer<float>& result, juce::AudioBuffer<float>& staging)
    {
        if (! isArmed (serial) || serial == handedOverSerial)
            return false;

        handedOverSerial = serial;

        if (succeeded)
            std::swap (staging, result);

        readyOk = succeeded;
        readySerial = serial;
        return true;
    }

    // Any thread: the armed job's result waits to be taken.
    bool isResultReady() const noexcept
    {
        const auto ready = readySerial.load();
        return ready != 0 && ready == armedSerial.load();
    }

    // Audio thread: takes the armed job's outcome once it is ready (none before).
    Outcome take() noexcept
    {
        if (! isResultReady())
            return Outcome::none;

        readySerial = 0;
        return readyOk.load() ? Outcome::succeeded : Outcome::failed;
    }

private:
    std::atomic<uint32_t> armedSerial { 0 };   // audio thread writes; the message thread compares
    std::atomic<uint32_t> readySerial { 0 };   // message thread publishes; the audio thread takes
    std::atomic<bool> readyOk { false };
    uint32_t lastSerial = 0;                   // audio thread
    uint32_t handedOverSerial = 0;             // message thread
};
