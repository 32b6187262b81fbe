/*
 * Runs the process enumeration, both in this process and through the helper executable, against
 * sound servers that the tests set up themselves. Every parameterised test gets a fresh server
 * with two tone players, and entries are then looked up by application id in what the enumeration
 * returns. The self-test cases spawn the helper with command-line arguments and judge it by exit
 * code, printed text and the WAV file it writes. A second fixture points clients at a socket that
 * does not exist, which exercises the error paths with no server at all.
 */
#include "CaptureTestSignals.h"
#include "PrivateSoundServer.h"
#include "UnreachableSoundServer.h"

#include "capture_helper/AudioProcessEnumeration.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace TavikCapture;

namespace
{
// The match is exact, case included. The result points into the vector passed in, so a caller that
// reads the entry must keep that vector alive; a temporary list will do only for a comparison with
// nullptr.
const AudioProcess* findEntry (const std::vector<AudioProcess>& processes, const juce::String& identifier)
{
    const auto found = std::find_if (processes.begin(), processes.end(),
                                     [&] (const AudioProcess& p) { return p.identifier == identifier; });
    return found != processes.end() ? &*found : nullptr;
}

// A helper that cannot be started comes back as signalled with -1, which no expected exit code
// matches, and output is then left as it was. Otherwise the output is fetched only after the exit.
SpawnedProcess::Outcome runHelper (const juce::StringArray& arguments, juce::String& output)
{
    SpawnedProcess helper;
    auto command = arguments;
    command.insert (0, TAVIK_CAPTURE_HELPER_PATH);

    if (helper.start (command).failed())
        return { SpawnedProcess::Ending::signalled, -1 };

    const auto outcome = helper.waitForExit ({});
    output = helper.getOutput();
    return outcome;
}

// Two players told apart by their application ids, on a private server of each kind.
class SoundServerEnumeration : public ::testing::TestWithParam<SoundServerKind>
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on with a missing
        // server or player.
        ASSERT_TRUE (server.getStartError().isEmpty()) << server.getStartError();
        ASSERT_GE (server.startTonePlayer (440.0, "tavik.test.tone440", "Tone 440"), 0);
        ASSERT_GE (server.startTonePlayer (1000.0, "tavik.test.tone1000", "Tone 1000"), 0);
    }

    // Built anew for each test before SetUp runs; the parameter is already set when the fixture is
    // constructed, so it can choose the kind here.
    PrivateSoundServer server { GetParam() };
};

// Each TEST_P below runs once per server kind. The lambda supplies the test name's suffix, which
// has to be unique and made of characters gtest accepts.
INSTANTIATE_TEST_SUITE_P (OnEachServer, SoundServerEnumeration,
                          ::testing::Values (SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                          [] (const auto& test) { return nameOf (test.param); });

TEST_P (SoundServerEnumeration, EveryPlayingClientIsOneApplication)
{
    juce::String error;
    const auto processes = enumerateAudioProcesses (0, {}, &error);
    EXPECT_TRUE (error.isEmpty()) << error;

    const auto* low = findEntry (processes, "tavik.test.tone440");
    const auto* high = findEntry (processes, "tavik.test.tone1000");
    ASSERT_NE (low, nullptr);
    ASSERT_NE (high, nullptr);

    EXPECT_EQ (low->displayName, "Tone 440");
    EXPECT_TRUE (low->isProducingAudio);
    // One player with one stream must give one entry holding one audio object.
    EXPECT_EQ (low->audioObjects.size(), 1u);
    EXPECT_NE (low->pid, high->pid);
    EXPECT_TRUE (isProducingAudioNow (*low));
}

TEST_P (SoundServerEnumeration, TheHostAndTheExcludedAreLeftOut)
{
    // The list is kept in a variable because low and high point into it and their pids are read
    // further down.
    const auto all = enumerateAudioProcesses (0, {});
    const auto* low = findEntry (all, "tavik.test.tone440");
    const auto* high = findEntry (all, "tavik.test.tone1000");
    ASSERT_NE (low, nullptr);
    ASSERT_NE (high, nullptr);

    // The player's own pid is passed as the host's, which shows that the first argument hides that
    // process just as the exclusion list does.
    EXPECT_EQ (findEntry (enumerateAudioProcesses (low->pid, {}), "tavik.test.tone440"), nullptr);
    EXPECT_EQ (findEntry (enumerateAudioProcesses (0, { high->pid }), "tavik.test.tone1000"), nullptr);
    // The counter-check: leaving out one pid keeps the other player, so the null results above do
    // not come from an empty list.
    EXPECT_NE (findEntry (enumerateAudioProcesses (0, { high->pid }), "tavik.test.tone440"), nullptr);
}

TEST_P (SoundServerEnumeration, AKilledClientIsGoneAndNoLongerPlays)
{
    const auto player = server.startTonePlayer (440.0, "tavik.test.killed", "Killed");
    ASSERT_GE (player, 0);

    const auto before = enumerateAudioProcesses (0, {});
    const auto* entry = findEntry (before, "tavik.test.killed");
    ASSERT_NE (entry, nullptr);

    server.stopPlayer (player);
    // The server drops a stopped player's stream in its own time, so the test waits for the stream
    // to be absent before it enumerates again.
    ASSERT_TRUE (server.waitForStream ("tavik.test.killed", false));

    EXPECT_EQ (findEntry (enumerateAudioProcesses (0, {}), "tavik.test.killed"), nullptr);
    // The entry still comes from the list taken before the stop, so the answer has to reflect the
    // present state and not the flag stored in the snapshot.
    EXPECT_FALSE (isProducingAudioNow (*entry));
}

TEST_P (SoundServerEnumeration, SelfTestListShowsThePlayingClients)
{
    juce::String output;
    const auto outcome = runHelper ({ "--selftest", "--list" }, output);

    EXPECT_TRUE (outcome.succeeded()) << output;
    EXPECT_TRUE (output.contains ("IDENTIFIER")) << output;

    // Cuts out the rest of the row from the id to the line's end, so the name and the playing mark
    // must stand on the same row as the id. If the id is missing the cut is empty and both checks
    // fail.
    const auto line = juce::StringArray::fromLines (output).joinIntoString ("\n").fromFirstOccurrenceOf ("tavik.test.tone440", true, false)
                          .upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (line.contains ("Tone 440")) << output;
    EXPECT_TRUE (line.contains ("[PLAYING]")) << output;
    EXPECT_TRUE (output.contains ("tavik.test.tone1000")) << output;
}

// Adapts a plain sample pointer to the shared helper, which reads its samples through a callback
// by index.
double energyAt (const float* samples, int count, double frequencyHz)
{
    return CaptureTestSignals::energyAt ([samples] (size_t i) { return samples[i]; }, (size_t) count, frequencyHz);
}

TEST_P (SoundServerEnumeration, SelfTestCaptureWritesTheTargetsToneOnly)
{
    // The file name has spaces and the argument carries literal quotes around the path. The helper
    // has to drop the quotes, because the file is opened below without them. The target's capitals
    // also differ from the id the player registered, so the lookup must ignore case.
    const auto wavFile = server.getFolder().getChildFile ("captured with space.wav");
    juce::String output;
    const auto outcome = runHelper ({ "--selftest", "--target=TAVIK.test.tone440", "--seconds=3",
                                      "--out=\"" + wavFile.getFullPathName() + "\"" }, output);
    ASSERT_TRUE (outcome.succeeded()) << output;
    EXPECT_TRUE (output.contains ("Wrote:")) << output;

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the flag has the stream deleted if no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->numChannels, 2u);
    // 4800 frames are a tenth of a second at 48000 Hz, far below the 144000 that three full
    // seconds would give.
    ASSERT_GE (reader->lengthInSamples, 4800);   // the server's start-up takes part of the run

    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    const auto* left = audio.getReadPointer (0);
    const auto atTone = energyAt (left, audio.getNumSamples(), 440.0);
    const auto atOther = energyAt (left, audio.getNumSamples(), 1000.0);
    // The 1000 Hz player runs on the same server during the capture, so a recording of the whole
    // mix would carry both tones and miss this ratio.
    EXPECT_GT (atTone, 1000.0 * atOther) << "440 Hz: " << atTone << ", 1 kHz: " << atOther;
}

TEST_P (SoundServerEnumeration, SelfTestCaptureOfAnUnknownTargetStopsAtOnce)
{
    juce::String output;
    const auto outcome = runHelper ({ "--selftest", "--target=no.such.player" }, output);

    EXPECT_EQ (outcome.exitCode, 2);
    EXPECT_TRUE (output.contains ("No capture source with identifier 'no.such.player'")) << output;
}

// Without a reachable server nothing blocks: the helper says so at once.
class NoSoundServer : public ::testing::Test
{
protected:
    // Constructed before each test body and destroyed after it, so the changed environment is in
    // place for calls in this process and is inherited by the helpers it spawns.
    UnreachableSoundServer unreachable;
};

TEST_F (NoSoundServer, EnumerationIsEmptyWithTheReason)
{
    juce::String error;
    // An empty list alone could also mean that nothing is playing; the error text is what tells
    // the two apart.
    EXPECT_TRUE (enumerateAudioProcesses (0, {}, &error).empty());
    EXPECT_TRUE (error.startsWith ("no PulseAudio server is reachable")) << error;
}

TEST_F (NoSoundServer, SelfTestReportsItAndFails)
{
    // Listing needs a server and fails with 1, a bare self-test is a usage error with 2, and the
    // authorization query succeeds with 0 although no server can be reached.
    struct Case { juce::StringArray arguments; int exitCode; const char* says; };
    const Case cases[] = {
        { { "--selftest", "--list" }, 1, "Tavik Audio Capture: no PulseAudio server is reachable" },
        { { "--selftest" }, 2, "Usage:" },
        { { "--selftest", "--authorization", "--seconds=5" }, 0, "Authorization:           Not Applicable" },
    };

    for (const auto& c : cases)
    {
        juce::String output;
        const auto outcome = runHelper (c.arguments, output);
        // Checked apart from the code, since a helper that never started is reported as signalled.
        EXPECT_EQ (outcome.ending, SpawnedProcess::Ending::exited);
        EXPECT_EQ (outcome.exitCode, c.exitCode) << output;
        EXPECT_TRUE (output.contains (c.says)) << output;
    }
}
}
