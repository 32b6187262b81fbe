#pragma once

#include "export/ExportTestKit.h"
#include "export/ReelRecordingManager.h"
#include "support/NothingLeftBehind.h"

#include <chrono>
#include <thread>

// A reel session on its own: the processor's reel status, a manager whose reels go into a test
// folder, at a rate the test chooses, with a stand-in encoder script the test writes (or the real
// ffmpeg). The test plays the audio thread (append) and the frame capture (the ring) itself.
struct ReelSessionRig
{
    // First, so that it checks last: no thread and no encoder of the session outlives the rig.
    const NothingLeftBehind nothingLeft;

    // sharedStatus: the reel status the views read, when they take part; else one of its own.
    explicit ReelSessionRig (float rate = 8000.0f, ReelCaptureStatus* sharedStatus = nullptr)
        : status (sharedStatus != nullptr ? *sharedStatus : ownStatus)
    {
        reels.get().getChildFile ("Reels").createDirectory();
        manager.currentSampleRate = [rate] { return rate; };
    }

    // A shell script standing in for the encoder: it records its arguments, the concat list and
    // the audio it was given into the test folder, prints a progress line, then runs `ending`
    // with "$out" naming the video to write.
    juce::File writeFakeEncoder (const juce::String& ending)
    {
        const auto script = folder / "ffmpeg";
        script.replaceWithText ("#!/bin/sh\n"
                                "record='" + folder.get().getFullPathName() + "'\n"
                                "printf '%s\\n' \"$0\" \"$@\" > \"$record/args.txt\"\n"
                                "cp \"$7\" \"$record/frames.txt\"\n"
                                "cp \"$9\" \"$record/audio.wav\"\n"
                                "for out; do :; done\n"
                                "printf 'frame=1\\nout_time_ms=2500000\\nprogress=continue\\n'\n"
                                + ending + "\n", false, false, "\n");
        script.setExecutePermission (true);
        manager.encoderLocator = [script] { return script; };
        return script;
    }

    // Appends seconds of a quiet sine in blocks, as the audio thread does.
    void appendAudio (double seconds, int blockSize = 512)
    {
        const auto rate = manager.sampleRate;
        auto frames = (int) std::lround (seconds * rate);

        while (frames > 0)
        {
            const auto block = ExportTestKit::sine (2, juce::jmin (blockSize, frames), rate);
            manager.appendReelAudio (block, rate);
            frames -= block.getNumSamples();
        }
    }

    // One frame painted grey into the next free slot, stamped with the given time.
    bool captureFrame (double seconds)
    {
        auto& ring = manager.getFrameRing();
        const auto slot = ring.claimWriteSlot();

        if (slot < 0)
            return false;

        ring.getImage (slot).clear (ring.getImage (slot).getBounds(), juce::Colours::grey);
        ring.publish (slot, seconds);
        return true;
    }

    // Waits (no fixed sleep: until the condition holds, at most the limit) for a state.
    template <typename Condition>
    static bool waitFor (Condition condition, int limitMs = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        return true;
    }

    bool waitForIdle (int limitMs = 60000)
    {
        return waitFor ([this] { return manager.getState() == ReelRecorderState::idle; }, limitMs);
    }

    juce::File reelsFolder() const   { return reels.get().getChildFile ("Reels"); }

    ExportTestKit::TestFolder folder;   // what the stand-in encoder records
    ExportTestKit::TestFolder reels;
    ReelCaptureStatus ownStatus;
    ReelCaptureStatus& status;
    ReelRecordingManager manager { status, [this] { return reelsFolder(); } };
};
