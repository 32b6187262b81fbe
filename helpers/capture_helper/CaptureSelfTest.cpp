/*
 * Runs one diagnostic check chosen from the command line and reports it through an exit code given
 * to onFinished. The list, authorization and icon checks finish before runSelfTest returns. A
 * capture test instead lives on in activeCaptureTest: its tap collects samples on its own thread
 * until a timer on the message thread stops it, judges the result and writes the WAV. That mode
 * therefore needs a running message loop, and endSelfTest must be called before the framework
 * shuts down.
 */
#include "CaptureSelfTest.h"

#include "AudioProcessEnumeration.h"
#include "ProcessIcon.h"
#include "ProcessTap.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdio>

namespace TavikCapture
{
namespace
{
    constexpr const char* usage = "Usage:\n"
                                  "  --selftest --authorization\n"
                                  "  --selftest --icon=<identifier>\n"
                                  "  --selftest --list\n"
                                  "  --selftest --target=<identifier> [--seconds=N] [--out=<path>]\n";

    void printProcessTable (const std::vector<AudioProcess>& processes)
    {
        // The heading, the rule and the rows use the same column widths, so a change to one format
        // string has to be made in all three.
        std::printf ("%-40s  %-10s  %-7s  %s\n", "IDENTIFIER", "PID", "STREAMS", "NAME");
        std::printf ("%-40s  %-10s  %-7s  %s\n", "----------", "---", "-------", "----");

        for (const auto& process : processes)
            std::printf ("%-40s  %-10d  %-7zu  %s%s\n", process.identifier.toRawUTF8(), process.pid,
                         process.audioObjects.size(), process.displayName.toRawUTF8(),
                         process.isProducingAudio ? "  [PLAYING]" : "");

        std::printf ("\n%zu source(s).\n", processes.size());
    }

    // Lists what could be captured. A sound server that cannot be reached fails the check, with
    // the reason, rather than passing as an empty list.
    bool runListMode (const std::function<void (int)>& onFinished)
    {
        juce::String error;
        const auto processes = enumerateAudioProcesses (0, {}, &error);

        // Tested before the empty list, which on its own counts as a pass with code 0. True is
        // returned even for the failure, because the result has already been given to onFinished.
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "Tavik Audio Capture: %s.\n", error.toRawUTF8());
            onFinished (1);
            return true;
        }

        if (processes.empty())
            std::printf ("No capture sources found.\n");
        else
            printProcessTable (processes);

        onFinished (0);
        return true;
    }

    // Capture on this platform asks no one's permission: there is nothing to query or watch.
    bool runAuthorizationMode (const std::function<void (int)>& onFinished)
    {
        std::printf ("Platform gates capture:  no\n");
        std::printf ("Authorization:           Not Applicable\n");
        std::printf ("\nNOTE: the sound server lets every program of this user record what another plays,\n"
                     "      so there is no permission to grant, deny or watch here.\n");
        onFinished (0);
        return true;
    }

    // Draws one application's icon as the plug-in would get it and counts what shows.
    bool runIconMode (const juce::String& identifier, const std::function<void (int)>& onFinished)
    {
        std::vector<std::uint8_t> pixels;

        // Both a refusal and an empty pixel buffer count as no icon.
        if (! renderProcessIcon (identifier, 32, pixels) || pixels.empty())
        {
            std::fprintf (stderr, "No icon for '%s'.\n", identifier.toRawUTF8());
            onFinished (1);
            return true;
        }

        // Looks at the fourth byte of each four-byte pixel. For 32x32 pixels in 4096 bytes that is
        // index 3, 7 and so on up to 4095, so 1024 values are tested.
        size_t withAlpha = 0;
        for (size_t i = 3; i < pixels.size(); i += 4)
            withAlpha += pixels[i] != 0 ? 1u : 0u;

        std::printf ("Icon for %s: 32x32, %zu bytes, %zu/%zu pixels with alpha\n", identifier.toRawUTF8(),
                     pixels.size(), withAlpha, pixels.size() / 4);
        // An icon that was drawn but is transparent throughout fails the check.
        onFinished (withAlpha > 0 ? 0 : 1);
        return true;
    }

    // The result points into the vector passed in, so it is valid only while that vector lives
    // unchanged. The first match wins; null means there is none.
    const AudioProcess* findIgnoringCase (const std::vector<AudioProcess>& processes, const juce::String& identifier)
    {
        for (const auto& process : processes)
            if (process.identifier.equalsIgnoreCase (identifier))
                return &process;
        return nullptr;
    }

    // Captures one application for a few seconds, judges what came and saves it as a 24-bit WAV.
    // The tap's thread appends to samples, which is sized up front and never grows there; nothing
    // else reads it until the tap has stopped.
    class CaptureSelfTest : private juce::Timer
    {
    public:
        // Only stores its arguments; nothing is captured until start is called.
        CaptureSelfTest (juce::String target, int secondsToCapture, juce::File output, std::function<void (int)> finished)
            : targetIdentifier (std::move (target)), seconds (secondsToCapture),
              outputFile (std::move (output)), onFinished (std::move (finished))
        {
        }

        // Finds the target, starts the tap and then the timer. After false, no timer runs and
        // onFinished is never called, so the caller has to report the failure itself.
        bool start()
        {
            juce::String error;
            const auto processes = enumerateAudioProcesses (0, {}, &error);
            const auto* entry = findIgnoringCase (processes, targetIdentifier);

            // An enumeration error is printed but does not end the test by itself; whether the
            // target was found decides that.
            if (error.isNotEmpty())
                std::fprintf (stderr, "Tavik Audio Capture: %s.\n", error.toRawUTF8());

            if (entry == nullptr)
            {
                std::fprintf (stderr, "No capture source with identifier '%s'. Run --selftest --list to see what is available.\n",
                              targetIdentifier.toRawUTF8());
                return false;
            }

            std::printf ("Tapping %s (%s), pid %d, %zu stream(s)\n", entry->displayName.toRawUTF8(),
                         entry->identifier.toRawUTF8(), entry->pid, entry->audioObjects.size());
            targetPlayingAtStart = entry->isProducingAudio;

            if (! targetPlayingAtStart)
                std::printf ("NOTE: this application is not currently producing audio. Start playback before trusting a silent result.\n");

            std::printf ("Authorization before tap: Not Applicable\n");
            samples.clear();
            // Room for 96000 floats a second: 5 seconds give 480000, which is exactly 5 seconds of
            // stereo at 48 kHz. The reservation has to come before the tap starts, since collect
            // never goes beyond it.
            samples.reserve ((size_t) seconds * 96000);

            // The callback holds a bare pointer to this test and runs on the tap's thread.
            if (! tap.start (*entry, [this] (const float* interleaved, const float* const*, std::uint32_t frames,
                                             std::uint32_t channels, std::int64_t) { collect (interleaved, frames, channels); }))
            {
                std::fprintf (stderr, "Failed to start the tap (error %d). %s\n", (int) tap.getLastError(),
                              ProcessTap::describeTapFailure (tap.getLastFailureStage(), tap.getLastPlatformStatus()).toRawUTF8());
                return false;
            }

            std::printf ("Capturing for %d second(s)...\n", seconds);
            // Started only once the tap runs, so the time counts from a working capture. The limit
            // of 120 seconds gives at most 120000 ms.
            startTimer (seconds * 1000);
            return true;
        }

    private:
        void collect (const float* interleaved, std::uint32_t frames, std::uint32_t channels) noexcept
        {
            // Counts floats, not frames: 480 stereo frames are 960.
            const auto count = (size_t) frames * channels;

            // Inserting within the reserved capacity does not reallocate, which keeps allocation
            // off the tap's thread. A block that no longer fits is dropped whole, so the recording
            // ends on a frame boundary and the channels stay in step. A block without interleaved
            // data is skipped.
            if (interleaved != nullptr && samples.size() + count <= samples.capacity())
                samples.insert (samples.end(), interleaved, interleaved + count);
        }

        // Ends the run. The target's state is asked for while the tap is still running, and the
        // tap is stopped before report and writeWav read the samples. Only a capture that judge
        // accepts is written; otherwise the code is 1.
        void timerCallback() override
        {
            // JUCE timers repeat, so without this the test would be judged and finished again
            // after the same interval.
            stopTimer();
            const auto playingAtEnd = targetPlayingNow();
            tap.stop();
            report (playingAtEnd);
            onFinished (judge (playingAtEnd) ? writeWav() : 1);
        }

        // Enumerates again, because the list made in start shows only how things were then. A
        // target that has since disappeared counts as not playing.
        bool targetPlayingNow() const
        {
            const auto processes = enumerateAudioProcesses (0, {});
            const auto* entry = findIgnoringCase (processes, targetIdentifier);
            return entry != nullptr && entry->isProducingAudio;
        }

        // Printed before the verdict, so that a failed run shows its figures too.
        void report (bool playingAtEnd) const
        {
            const auto format = tap.getFormat();
            // The peak is taken over absolute values: samples of 0.5 and -0.8 give 0.8.
            float peak = 0.0f;
            for (const auto sample : samples)
                peak = std::max (peak, std::abs (sample));

            std::printf ("\nFormat:      %.0f Hz, %u channel(s), %s\n", format.sampleRate, format.channelCount,
                         format.nonInterleaved ? "NON-INTERLEAVED" : "interleaved");
            std::printf ("Callbacks:   %u\n", tap.getCallbackCount());
            std::printf ("Frames:      %llu\n", (unsigned long long) tap.getFramesCaptured());
            std::printf ("Synthesised: %u frames of silence\n", tap.getSynthesisedSilenceFrames());
            std::printf ("Peak:        %.6f\n", (double) peak);
            std::printf ("Only silent: %s\n", tap.hasOnlyDeliveredSilence() ? "YES" : "no");
            std::printf ("Target playing: %s at start, %s at end\n", targetPlayingAtStart ? "yes" : "no", playingAtEnd ? "yes" : "no");
            std::printf ("Authorization:  Not Applicable at start, Not Applicable at end\n");
        }

        // The tests run from the most basic failure to the most specific, and the first that
        // applies is the one reported. No blocks also means no frames, for instance, but only the
        // missing blocks are named.
        bool judge (bool playingAtEnd) const
        {
            if (tap.getCallbackCount() == 0)
            {
                std::fprintf (stderr, "FAIL: the sound server never delivered a block. The target's streams were not followed.\n");
                return false;
            }

            if (tap.getFramesCaptured() == 0)
            {
                std::fprintf (stderr, "FAIL: the sound server delivered %u block(s) but no frames.\n", tap.getCallbackCount());
                return false;
            }

            if (tap.hasOnlyDeliveredSilence())
            {
                // Silence means different things depending on the target: if it was playing at the
                // end, the capture is at fault; if not, the run has to be repeated. Both cases
                // fail.
                std::fprintf (stderr, "FAIL: every captured frame was silent.\n%s", playingAtEnd
                    ? "  Capture needs no permission here and the target was playing, so this is a real capture fault.\n"
                    : "  The target stopped producing output during the run, so this result proves nothing.\n"
                      "  Re-run with playback going throughout.\n");
                return false;
            }

            // Written as a negated comparison so that a rate that is not a number fails as well.
            // The channel test protects the division in writeWav.
            if (! (tap.getFormat().sampleRate > 0.0) || tap.getFormat().channelCount == 0)
            {
                std::fprintf (stderr, "FAIL: the tap never reported a usable format.\n");
                return false;
            }

            return true;
        }

        // Called only after judge returned true, so the sample rate and the channel count are
        // above zero. Returns the exit code for onFinished.
        int writeWav() const
        {
            const auto format = tap.getFormat();
            const auto channels = (int) format.channelCount;
            // 480000 stereo samples make 240000 frames.
            const auto frames = (int) (samples.size() / (size_t) channels);

            // JUCE's FileOutputStream appends to an existing file, so an earlier recording has to
            // be deleted first.
            outputFile.deleteFile();
            auto stream = std::make_unique<juce::FileOutputStream> (outputFile, 32768);

            if (stream->failedToOpen())
            {
                std::fprintf (stderr, "FAIL: could not open %s for writing.\n", outputFile.getFullPathName().toRawUTF8());
                return 1;
            }

            juce::WavAudioFormat wav;
            // The writer takes over the stream only if it is created. Until then the unique_ptr
            // keeps it, so the failure path below still frees it.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), format.sampleRate,
                                                                                  (unsigned int) channels, 24, {}, 0));
            if (writer == nullptr)
            {
                std::fprintf (stderr, "FAIL: could not create a WAV writer.\n");
                return 1;
            }

            stream.release();   // the writer owns it now
            // The writer wants one array per channel, while the samples lie frame by frame. In
            // stereo, frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
            juce::AudioBuffer<float> buffer (channels, frames);
            for (int frame = 0; frame < frames; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    buffer.setSample (channel, frame, samples[(size_t) (frame * channels + channel)]);

            writer->writeFromAudioSampleBuffer (buffer, 0, frames);
            // Destroying the writer completes the WAV header and closes the file, so this has to
            // happen before the file is announced as written.
            writer.reset();
            std::printf ("Wrote:   %s (%.2f s)\n", outputFile.getFullPathName().toRawUTF8(), frames / format.sampleRate);
            return 0;
        }

        const juce::String targetIdentifier;
        const int seconds;
        const juce::File outputFile;
        const std::function<void (int)> onFinished;
        ProcessTap tap;
        std::vector<float> samples;
        // Taken from the list before the tap starts. It is used for the note and the report; the
        // verdict looks only at the state at the end.
        bool targetPlayingAtStart = false;
    };

    // One capture test at a time; the next replaces it.
    std::unique_ptr<CaptureSelfTest> activeCaptureTest;

    bool runCaptureMode (const juce::String& commandLine, const juce::String& target, std::function<void (int)> onFinished)
    {
        // Text that is not a number reads as 0 and becomes 1 second; 500 becomes 120.
        const auto seconds = juce::jlimit (1, 120, argumentValue (commandLine, "seconds", "5").getIntValue());
        // A relative path is taken from the working directory, and an absolute one is used as it
        // is. Without the option, the recording goes to a fixed name in the temporary folder and
        // replaces the one before.
        const auto out = argumentValue (commandLine, "out", {});
        const auto file = out.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (out)
                                           : juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                 .getChildFile ("tavik-capture-selftest.wav");

        activeCaptureTest = std::make_unique<CaptureSelfTest> (target, seconds, file, std::move (onFinished));
        // True means only that the capture is running; its result comes later from the timer.
        return activeCaptureTest->start();
    }
}

// For --seconds=10 --out="my file.wav", "seconds" gives 10 and "out" gives my file.wav. The
// default applies only when the option is absent: "--seconds=" followed by a space gives an empty
// string.
juce::String argumentValue (const juce::String& commandLine, const juce::String& name, const juce::String& defaultValue)
{
    const auto option = "--" + name + "=";
    const auto start = commandLine.indexOf (option);

    if (start < 0)
        return defaultValue;

    const auto value = commandLine.substring (start + option.length());

    // A quoted value may contain spaces. If the closing quote is missing, it runs to the end of
    // the command line.
    if (value.startsWithChar ('"'))
        return value.substring (1).upToFirstOccurrenceOf ("\"", false, false);

    return value.upToFirstOccurrenceOf (" ", false, false);
}

void endSelfTest()
{
    // A test that is destroyed before its timer fires never calls onFinished.
    activeCaptureTest.reset();
}

bool runSelfTest (const juce::String& commandLine, std::function<void (int)> onFinished)
{
    // Output to a pipe or file is otherwise buffered in large blocks; line by line, progress shows
    // while a capture runs. It has to be set before anything is printed.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);

    // The first mode that matches wins, in the order icon, authorization, list, target. An icon or
    // target option with an empty value counts as absent and falls through, in the end to the
    // usage text.
    if (const auto icon = argumentValue (commandLine, "icon", {}); icon.isNotEmpty())
        return runIconMode (icon, onFinished);

    if (commandLine.contains ("--authorization"))
        return runAuthorizationMode (onFinished);

    if (commandLine.contains ("--list"))
        return runListMode (onFinished);

    if (const auto target = argumentValue (commandLine, "target", {}); target.isNotEmpty())
        return runCaptureMode (commandLine, target, std::move (onFinished));

    std::fputs (usage, stderr);
    return false;
}
}
