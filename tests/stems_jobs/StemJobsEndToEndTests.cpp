// Stem separation in the processor, end to end: the real stem helper program, the real inference
// runtime and the band-split model, installed in a private product folder. The model passes each
// source's band of frequencies: bass below 172 Hz, other above 2.76 kHz.

#include "StemProcessorTest.h"

#include "core/ExportFormats.h"
#include "core/StemCacheFolders.h"
#include "support/RealtimeAudit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using StemTones::lowTone;
using StemTones::highTone;
constexpr auto toneLevel = StemTones::level;

class StemJobsEndToEndTest : public StemProcessorTest
{
protected:
    // Low and high tone levels of what track 0 plays, over its middle second.
    std::pair<double, double> playingLevels()
    {
        const auto& audio = track (0).recordedBuffer;
        const auto start = audio.getNumSamples() / 4;
        const auto count = audio.getNumSamples() / 2;
        return { toneLevel (audio.getReadPointer (0, start), count, sessionRate, lowTone),
                 toneLevel (audio.getReadPointer (0, start), count, sessionRate, highTone) };
    }

    // Low and high tone levels of what the processor renders while key 60 plays track 0's first
    // chop (its 32 chops are 3,000 frames each), over the chop's middle, clear of its fades.
    std::pair<double, double> renderedLevels()
    {
        EXPECT_TRUE (runUntil ([&] { return ! processor->jobs.chopAnalysisRunning.load(); }));
        const auto output = play (60, 4096);
        constexpr int start = 500, count = 2000;
        return { toneLevel (output.data() + start, count, sessionRate, lowTone),
                 toneLevel (output.data() + start, count, sessionRate, highTone) };
    }
};

TEST_F (StemJobsEndToEndTest, TheBassStemPlaysOnlyTheLowToneAndComesBackFromTheCacheWithoutTheHelper)
{
    ASSERT_TRUE (processor->stemEngineAvailable.load()) << "the private installation is not found";
    importTones();

    processor->tracks[0].stemMode.stemMode = 4;   // bass
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4; }))
        << "status " << stemStatus();

    const auto [low, high] = playingLevels();
    EXPECT_GT (low, 0.2);
    EXPECT_LT (20.0 * std::log10 (high / low), -40.0) << "low " << low << ", high " << high;

    // What the processor renders: the low tone, the high one at least 40 dB down.
    const auto [renderedLow, renderedHigh] = renderedLevels();
    EXPECT_GT (renderedLow, 0.1);
    EXPECT_LT (20.0 * std::log10 (renderedHigh / renderedLow), -40.0) << "low " << renderedLow << ", high " << renderedHigh;

    // The full mix renders both tones through the same path; then the bass again.
    ASSERT_TRUE (selectAndWait (0));
    EXPECT_GT (renderedLevels().second, 0.1) << "the high tone is heard in the full mix";
    ASSERT_TRUE (selectAndWait (4));

    // The cache write records four FLAC stems of the track.
    ASSERT_TRUE (runUntil ([&] { return processor->stemCacheTable[0].stemsSaved && ! processor->jobs.stemCacheWriteRunning.load(); }));
    const auto record = processor->stemCacheTable[0];
    EXPECT_TRUE (juce::File (record.folderPath).getChildFile ("Track 1 - Tones - Bass.flac").existsAsFile());
    EXPECT_EQ (record.BassFile.numSamples, track (0).recordedBuffer.getNumSamples());

    // The six-part export: the full mix (as it plays and as stored) and the four stems, from the cache.
    const auto exportFolder = installation.folder.file ("Export");
    exportFolder.createDirectory();
    processor->exportServices.handleFullExport (1, exportFolder.getFullPathName(), "Song", {}, "wav", {}, ExportOptions(), 0);
    ASSERT_TRUE (runUntil ([&] { return exportFolder.getChildFile ("Song (Other).wav").existsAsFile()
                                     && ! processor->jobs.exportRunning.load(); }));

    for (auto part : { "Effected", "Original", "Vocals", "Drums", "Bass", "Other" })
    {
        const auto file = exportFolder.getChildFile (juce::String ("Song (") + part + ").wav");
        EXPECT_TRUE (ImportTestFiles::runTool ({ "/usr/bin/ffprobe", "-v", "error", "-show_streams", file.getFullPathName() }))
            << file.getFileName() << " does not read";
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> original (wav.createReaderFor (exportFolder.getChildFile ("Song (Original).wav").createInputStream().release(), true));
    ASSERT_NE (original, nullptr);
    juce::AudioBuffer<float> mix ((int) original->numChannels, (int) original->lengthInSamples);
    original->read (&mix, 0, mix.getNumSamples(), 0, true, true);
    const auto quarter = mix.getNumSamples() / 4;
    EXPECT_GT (toneLevel (mix.getReadPointer (0, quarter), 2 * quarter, original->sampleRate, highTone), 0.2)
        << "the Original part is the full mix, not the stem that plays";

    // The saved session, restored: the stems come back from the cache, the helper never starts.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (sessionRate, blockSize);
    processor->setStateInformation (state.getData(), (int) state.getSize());

    bool helperSeen = false;
    ASSERT_TRUE (runUntil ([&]
    {
        helperSeen = helperSeen || helperRuns (installation.helper);
        return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4;
    })) << "status " << stemStatus();
    EXPECT_FALSE (helperSeen);

    const auto [restoredLow, restoredHigh] = playingLevels();
    EXPECT_NEAR (restoredLow, low, 0.01);
    EXPECT_LT (20.0 * std::log10 (restoredHigh / restoredLow), -40.0);
}

TEST_F (StemJobsEndToEndTest, SwitchingWhileAChopPlaysFadesWithoutAClickAndWithoutAllocating)
{
    ASSERT_TRUE (processor->stemEngineAvailable.load());
    importTones();

    // Vocals and bass: the combination arrives with the stems and plays the low tone alone.
    processor->tracks[0].stemMode.stemMode = 16 + 1 + 8;
    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 25; }));
    ASSERT_TRUE (runUntil ([&] { return ! processor->jobs.stemCacheWriteRunning.load() && ! processor->jobs.chopAnalysisRunning.load(); }));

    // A chop sounds; the selection moves to the full mix, to a single stem and back to a
    // combination (built from the stems the engine holds) while it plays.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
    std::vector<float> output;
    std::vector<size_t> switches;
    RealtimeAudit::Counts audio;
    const int selections[] = { 0, 4, 16 + 1 + 8 };

    for (int b = 0; b < 200; ++b)
    {
        if (b > 0 && b % 30 == 0 && b <= 90)
        {
            processor->tracks[0].stemMode.stemMode = selections[b / 30 - 1];
            switches.push_back (output.size());
        }

        block.clear();
        const auto counts = RealtimeAudit::measure ([&] { runBlock(); });
        audio.allocations += counts.allocations;
        audio.frees += counts.frees;
        audio.locks += counts.locks;
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        pumpMessagesFor (2);   // the engine's timers hand the message thread its jobs
    }

    EXPECT_TRUE (audio.isClean()) << audio.allocations << " allocations, " << audio.frees << " frees, " << audio.locks << " locks";
    EXPECT_EQ (track (0).stemPlaybackMode, 25);

    // The largest step the output takes anywhere away from the switches is the signal's own.
    const auto fade = (size_t) std::lround (0.03 * sessionRate);
    auto nearSwitch = [&] (size_t i) { for (auto s : switches) if (i + 2 * blockSize >= s && i < s + 4 * blockSize + fade) return true; return false; };
    float ownStep = 0.0f, switchStep = 0.0f;

    for (size_t i = 4 * blockSize; i + 1 < output.size(); ++i)
    {
        const auto step = std::abs (output[i + 1] - output[i]);
        (nearSwitch (i) ? switchStep : ownStep) = juce::jmax (nearSwitch (i) ? switchStep : ownStep, step);
    }

    EXPECT_GT (ownStep, 0.0f) << "the chop sounds";
    EXPECT_LE (switchStep, ownStep) << "a click at a switch";
}
}

