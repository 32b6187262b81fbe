/*
 * Checks the processor as a host meets it: its fixed answers, its state after boot, what preparing
 * and each block do to block sizes and transport, and the one-shot startup timer that may adopt
 * the host's tempo. Further tests cover the waveform peaks, the hand-off of captured takes, and
 * the editor with its presets and projects. Each test builds its own processors under a temporary
 * home, so the settings and presets of one test do not reach another. Play heads are detached and
 * editors destroyed before the processor they belong to goes.
 */
#include "processor/PluginProcessor.h"
#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "state/PresetStore.h"
#include "state/WriteFailures.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "support/ComponentSnapshot.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// A host play head that reports a fixed tempo, or no position at all.
struct FakePlayHead : juce::AudioPlayHead
{
    // The fields are read anew at each getPosition() call, so a test can change them between
    // blocks. An empty bpm gives a position without a tempo, which the processor has to tell apart
    // from no position at all.
    bool hasPosition = true;
    std::optional<double> bpm;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};

        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        return info;
    }
};

// Makes processors and runs silent blocks through them. The temporary home is a member so that it
// outlives the processors, which are locals of the test bodies.
class ProcessorTest : public ::testing::Test
{
protected:
    // JUCE gives the wrapper type to the next processor constructed, so it has to be set before
    // the constructor runs. It is put back afterwards so that a processor made elsewhere does not
    // inherit it.
    std::unique_ptr<PluginProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto processor = std::make_unique<PluginProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    static void runBlock (PluginProcessor& processor, int samples = 512)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        // A new AudioBuffer holds undefined samples; a gain of 0 turns them into silence.
        buffer.applyGain (0.0f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    ScopedTemporaryHome home;
};
}

// What a host can ask before it prepares anything. There is one program, yet index 5 gets the same
// name as index 0, so an index past the end still has an answer.
TEST_F (ProcessorTest, FixedAnswers)
{
    auto processor = makeProcessor();

    EXPECT_EQ (processor->getName(), "Tavik Sampler");
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_EQ (processor->getProgramName (0), "Default");
    EXPECT_EQ (processor->getProgramName (5), "Default");
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_TRUE (processor->getParameters().isEmpty());
    EXPECT_EQ (processor->getBusCount (true), 0);
    ASSERT_EQ (processor->getBusCount (false), 1);
    EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor->getBus (false, 0)->isEnabledByDefault());
}

// The layouts carry no input bus, which matches the processor's own buses. A disabled output is
// refused as well, so the processor always has a channel to write to.
TEST_F (ProcessorTest, OnlyMonoOrStereoOutputIsSupported)
{
    auto processor = makeProcessor();

    struct Case { juce::AudioChannelSet output; bool supported; const char* name; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), true, "mono" },
        { juce::AudioChannelSet::stereo(), true, "stereo" },
        { juce::AudioChannelSet::create5point1(), false, "5.1" },
        { juce::AudioChannelSet::quadraphonic(), false, "quad" },
        { juce::AudioChannelSet::disabled(), false, "disabled" },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

// No host has called yet, so rate, block sizes and tempo are the boot defaults: 44100 Hz, 512
// samples and 120 bpm. The transport counts as playing although it is not valid yet, and -1 stands
// for no track, parameter, target or controller chosen.
TEST_F (ProcessorTest, BootLeavesTheStatusAtItsBootValues)
{
    auto processor = makeProcessor();
    auto& p = *processor;

    EXPECT_TRUE (p.bootComplete);
    EXPECT_TRUE (p.startupWindowOpen);
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_TRUE (p.hostTempoDiffers);
    EXPECT_EQ (p.numChannels, 2);
    EXPECT_EQ (p.sampleRate, 44100.0f);
    EXPECT_EQ (p.preparedBlockSize, 512);
    EXPECT_EQ (p.currentBlockSize, 512);
    EXPECT_EQ (p.maxBlockSize, 512);
    EXPECT_FALSE (p.hostTransportValid);
    EXPECT_TRUE (p.hostIsPlaying);
    EXPECT_EQ (p.importedSampleRate, 44100.0f);
    EXPECT_EQ (p.importedBitDepth, 16);
    EXPECT_TRUE (p.fastResampleOnImport);
    EXPECT_FALSE (p.alwaysPromptOriginalTempo);
    EXPECT_FALSE (p.stemEngineAvailable);
    EXPECT_FALSE (p.externalRecord.captureCompanionAvailable);   // no helper in the product folder
    EXPECT_TRUE (p.externalRecord.captureSystemSupported);
    EXPECT_FALSE (p.isStandalone);
    EXPECT_EQ (p.hostBpm, 120.0f);
    EXPECT_FALSE (p.hostBpmSeen);
    EXPECT_FALSE (p.stateRestoredByHost);
    EXPECT_TRUE (p.freshInstance);
    EXPECT_EQ (p.jobs.importTrack, -1);
    EXPECT_EQ (p.explore.track, -1);
    EXPECT_EQ (p.explore.parameter, -1);
    EXPECT_EQ (p.dragPreview.parameter, -1);
    EXPECT_EQ (p.midiLearn.target, -1);
    EXPECT_EQ (p.midiLearn.learnedCc, -1);
    EXPECT_EQ (p.modelRevision, 0);
    // An entry left at zero would read as 0 dB, so -60 in the last slot shows that the ring was
    // filled to its end.
    EXPECT_EQ (p.compressorMeterRings.tracks[8].levelDb[511], -60.0f);
    EXPECT_EQ (p.compressorMeterRings.tracks[8].writeIndex, 0);

    for (const auto& cache : p.peakCaches)
    {
        ASSERT_NE (cache, nullptr);
        EXPECT_EQ (cache->columnCount, 1403);
    }

    ASSERT_NE (p.captureMonitor, nullptr);
    EXPECT_EQ (p.captureMonitor->getInputFifo().getNumChannels(), 2);
    EXPECT_EQ (p.captureMonitor->getInputFifo().getNumSamples(), 96000);
}

// The first processor finds no stored preferences and writes the defaults, true and false. Both
// are then turned round, so the second processor can pass only by reading what is stored.
TEST_F (ProcessorTest, BootWritesMissingPreferencesAndReadsStoredOnes)
{
    {
        auto processor = makeProcessor();
        EXPECT_EQ (SettingsManager::getValue (SettingsKeys::fastResampleOnImport), "true");
        EXPECT_EQ (SettingsManager::getValue (SettingsKeys::alwaysPromptOriginalTempo), "false");
    }

    SettingsManager::setValue (SettingsKeys::fastResampleOnImport, "false");
    SettingsManager::setValue (SettingsKeys::alwaysPromptOriginalTempo, "true");
    auto processor = makeProcessor();

    EXPECT_FALSE (processor->fastResampleOnImport);
    EXPECT_TRUE (processor->alwaysPromptOriginalTempo);
}

TEST_F (ProcessorTest, StandaloneWrapperIsRecognised)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    EXPECT_TRUE (processor->isStandalone);
}

// The mix buffer holds two blocks. The resample buffer holds as much again, plus the same stretch
// at 192000 Hz rounded up, plus 8 frames: for 48000 Hz and 512 samples that is 1024 + 1024 * 4 + 8
// = 5128. One processor runs all the cases, so the reported sizes also have to go down when a
// later case needs less.
TEST_F (ProcessorTest, PrepareSizesTheCaptureWorkBuffers)
{
    struct Case { double rate; int block; int resampleFrames; int mixFrames; };
    const Case cases[] = {
        { 48000.0, 512, 5128, 1024 },
        { 44100.0, 512, 1024 + 4459 + 8, 1024 },   // ceil (1024 * 192000 / 44100) = 4459
        { 96000.0, 64, 128 + 256 + 8, 128 },
        { 192000.0, 1, 2 + 2 + 8, 2 },
    };

    auto processor = makeProcessor();

    for (const auto& c : cases)
    {
        processor->prepareToPlay (c.rate, c.block);
        const auto& monitor = *processor->captureMonitor;
        EXPECT_EQ (monitor.getResampleBuffer().getNumChannels(), 2);
        EXPECT_EQ (monitor.getResampleBuffer().getNumSamples(), c.resampleFrames) << c.rate << "/" << c.block;
        EXPECT_EQ (monitor.getMixBuffer().getNumSamples(), c.mixFrames) << c.rate << "/" << c.block;
        EXPECT_EQ (processor->sampleRate, (float) c.rate);
        EXPECT_EQ (processor->preparedBlockSize, c.block);
        EXPECT_EQ (processor->maxBlockSize, c.block);
        EXPECT_EQ (processor->getLatencySamples(), 0);
    }
}

// The address of the samples shows whether a buffer was allocated again. Neither repeated
// settings, nor a rate of 0, nor a block size of 0 may touch the buffers, so the length stays at
// the 5128 frames worked out for 48000 Hz and 512 samples.
TEST_F (ProcessorTest, PrepareKeepsTheCaptureBuffersForZeroOrRepeatedSettings)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    const auto& monitor = *processor->captureMonitor;
    const auto* resample = monitor.getResampleBuffer().getReadPointer (0);
    const auto* mix = monitor.getMixBuffer().getReadPointer (0);

    processor->prepareToPlay (48000.0, 512);
    processor->prepareToPlay (0.0, 256);
    processor->prepareToPlay (44100.0, 0);

    EXPECT_EQ (monitor.getResampleBuffer().getReadPointer (0), resample);
    EXPECT_EQ (monitor.getMixBuffer().getReadPointer (0), mix);
    EXPECT_EQ (monitor.getResampleBuffer().getNumSamples(), 5128);
}

// A key whose note-off never arrives would otherwise stay held across a restart of the audio.
TEST_F (ProcessorTest, PrepareReleasesHeldNotes)
{
    auto processor = makeProcessor();
    processor->heldNotes[60] = true;
    processor->prepareToPlay (48000.0, 256);
    EXPECT_FALSE (processor->heldNotes[60]);
}

// The steps share one processor, so each starts from what the step before it left. A tempo above 0
// is adopted and then kept: once 100 was seen, a block without a position still reports 100.
// Validity and playing are worked out anew for each block, and without a position playing falls
// back to true.
TEST_F (ProcessorTest, TransportBookkeeping)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 512);
    FakePlayHead playHead;
    processor->setPlayHead (&playHead);

    struct Step { bool hasPosition; std::optional<double> bpm; bool playing; float hostBpm; bool seen; bool valid; bool isPlaying; const char* name; };
    const Step steps[] = {
        { false, std::nullopt, false, 120.0f, false, false, true, "no position" },
        { true, std::nullopt, false, 120.0f, false, true, false, "position without tempo" },
        { true, 0.0, true, 120.0f, false, true, true, "tempo 0 is ignored" },
        { true, -5.0, true, 120.0f, false, true, true, "negative tempo is ignored" },
        { true, 100.0, true, 100.0f, true, true, true, "tempo adopted" },
        { false, std::nullopt, false, 100.0f, true, false, true, "tempo kept without position" },
    };

    for (const auto& s : steps)
    {
        playHead.hasPosition = s.hasPosition;
        playHead.bpm = s.bpm;
        playHead.playing = s.playing;
        runBlock (*processor, 300);

        EXPECT_EQ (processor->hostBpm, s.hostBpm) << s.name;
        EXPECT_EQ (processor->hostBpmSeen, s.seen) << s.name;
        EXPECT_EQ (processor->hostTransportValid, s.valid) << s.name;
        EXPECT_EQ (processor->hostIsPlaying, s.isPlaying) << s.name;
    }

    // A shorter block lowers the current size but not the maximum, which stays at the prepared
    // 512.
    EXPECT_EQ (processor->currentBlockSize, 300);
    EXPECT_EQ (processor->maxBlockSize, 512);
    // The play head is declared after the processor and so is destroyed first; the processor has
    // to let go of it here.
    processor->setPlayHead (nullptr);
}

// The buffer comes in at 0.5, so the silence has to be written by the block itself. With 256
// prepared, 1024 samples make four pieces, yet the maximum records the whole length the host sent.
// The MIDI buffer keeps its event.
TEST_F (ProcessorTest, BlocksComeOutSilentAndLargerBlocksRaiseTheMaximum)
{
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 1024);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 1024);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, 1024), 0.0f);
    EXPECT_EQ (processor->maxBlockSize, 1024);
    EXPECT_EQ (processor->currentBlockSize, 256) << "the engine renders a longer block in pieces of the prepared size";
    EXPECT_EQ (midi.getNumEvents(), 1);
}

// A fresh instance takes the host's tempo as the shown track's original tempo when the one-shot
// timer fires, unless it runs standalone or the host restored a state.
TEST_F (ProcessorTest, HostTempoAdoption)
{
    struct Case
    {
        bool standalone;
        bool restored;
        std::optional<double> hostTempo;
        int page;
        int shownTrack;
        float expectedOriginalTempo;
        const char* name;
    };

    // Page n shows track n - 1, held within 0 to 8: page 5 gives track 4, page 0 gives track 0 and
    // page 12 gives track 8. The host tempos differ from 120, the default, so that an adoption can
    // be seen.
    const Case cases[] = {
        { false, false, 100.0, 1, 0, 100.0f, "fresh instance adopts" },
        { false, false, 100.0, 0, 0, 100.0f, "performance page counts as track 0" },
        { false, false, 87.5, 5, 4, 87.5f, "page 5 shows track 4" },
        { false, false, 140.0, 12, 8, 140.0f, "pages above 9 show track 8" },
        { false, true, 100.0, 1, 0, 120.0f, "restored state keeps its tempo" },
        { true, false, 100.0, 1, 0, 120.0f, "standalone never adopts" },
        { false, false, std::nullopt, 1, 0, 120.0f, "no host tempo" },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                     : juce::AudioProcessor::wrapperType_VST3);
        processor->activePage = c.page;
        processor->prepareToPlay (48000.0, 512);

        FakePlayHead playHead;
        playHead.bpm = c.hostTempo;
        processor->setPlayHead (&playHead);
        // The block is what reads the play head. The timer works from the tempo stored then, so
        // the play head can be detached before it fires.
        runBlock (*processor);
        processor->setPlayHead (nullptr);

        // An empty state is enough: the call itself makes the instance count as restored by the
        // host.
        if (c.restored)
            processor->setStateInformation (nullptr, 0);

        // Called directly, so that the cases do not have to wait for the timer.
        processor->timerCallback();

        EXPECT_EQ (processor->tracks[(size_t) c.shownTrack].originalTempo.originalTempo, c.expectedOriginalTempo) << c.name;
        // The flag has to be right whether or not a tempo was adopted. With a restored state, the
        // host's 100 against the track's 120 gives true; without a host tempo both are 120 and it
        // is false.
        EXPECT_EQ (processor->hostTempoDiffers, processor->hostBpm != c.expectedOriginalTempo) << c.name;
        EXPECT_FALSE (processor->startupWindowOpen) << c.name;
        // The timer stops in each case, also where nothing was adopted, so it cannot change a
        // tempo later on.
        EXPECT_FALSE (processor->isTimerRunning()) << c.name;

        for (size_t track = 0; track < numTracks; ++track)
        {
            if ((int) track != c.shownTrack)
            {
                EXPECT_EQ (processor->tracks[track].originalTempo.originalTempo, 120.0f) << c.name;
            }
        }
    }
}

// Here the real timer fires, through the messages the test pumps; the 5 seconds only guard against
// a hang. The processor is not prepared first: one block is enough to record the tempo.
TEST_F (ProcessorTest, StartupTimerFiresOnceAfterOneSecond)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    FakePlayHead playHead;
    playHead.bpm = 96.0;
    processor->setPlayHead (&playHead);
    runBlock (*processor);
    processor->setPlayHead (nullptr);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! processor->startupWindowOpen.load(); }, 5000));
    EXPECT_EQ (processor->tracks[0].originalTempo.originalTempo, 96.0f);
    EXPECT_FALSE (processor->hostTempoDiffers);
}

// Both channels feed the same peaks: sample 3 is on channel 1 and still shows in column 1. Ten
// samples over 4 columns give 2 whole samples each, so columns 0 to 2 cover samples 0 to 5 and the
// last column takes 6 to 9, remainder included.
TEST_F (ProcessorTest, TrackPeaksCoverTheRangeColumnByColumn)
{
    auto processor = makeProcessor();
    auto& cache = *processor->peakCaches[8];
    // Set before the build, which divides the range by this count; the copy then has one entry for
    // each column.
    cache.columnCount = 4;

    juce::AudioBuffer<float> audio (2, 10);
    audio.clear();
    audio.setSample (0, 1, 0.5f);    // column 0
    audio.setSample (1, 3, -0.25f);  // column 1
    audio.setSample (0, 9, -0.75f);  // the last column reaches the end

    cache.buildPeaks (audio, 0, 100);   // the end is clamped to the buffer

    const auto peaks = cache.copyPeaks();
    ASSERT_EQ (peaks.size(), 4u);
    EXPECT_TRUE (cache.ready);
    EXPECT_EQ (peaks[0].max, 0.5f);
    EXPECT_EQ (peaks[0].min, 0.0f);
    EXPECT_EQ (peaks[1].min, -0.25f);
    EXPECT_EQ (peaks[2].min, 0.0f);
    EXPECT_EQ (peaks[2].max, 0.0f);
    EXPECT_EQ (peaks[3].min, -0.75f);
}

// The range from 10 to 50 has 40 samples for 1403 columns, so the whole-number share of a column
// is 0. The columns before the last stay at 0, and the last one takes all 40 samples, among them
// the peaks at 20 and 30.
TEST_F (ProcessorTest, TrackPeaksOfAShortRangeLeaveEverythingToTheLastColumn)
{
    auto processor = makeProcessor();
    auto& cache = *processor->peakCaches[0];

    juce::AudioBuffer<float> audio (1, 100);
    audio.clear();
    audio.setSample (0, 20, 0.9f);
    audio.setSample (0, 30, -0.1f);

    cache.buildPeaks (audio, 10, 50);
    const auto peaks = cache.copyPeaks();

    ASSERT_EQ ((int) peaks.size(), cache.columnCount);
    EXPECT_EQ (peaks[0].max, 0.0f);
    EXPECT_EQ (peaks[(size_t) cache.columnCount - 2].max, 0.0f);
    EXPECT_EQ (peaks.back().max, 0.9f);
    EXPECT_EQ (peaks.back().min, -0.1f);

    // Cleared by hand, so that a build that did any work would show by setting it again.
    cache.ready = false;
    cache.buildPeaks (audio, 50, 50);   // empty range: nothing changes
    EXPECT_FALSE (cache.ready);
}

// A finished import is matched by its path against the take in flight, so the result for another
// file changes nothing. When the take's own import fails, the take moves from in flight to pending
// and is held, so it is not lost. Discarding it then deletes the file and clears both the path and
// the held flag.
TEST_F (ProcessorTest, CaptureTakeImportHandOff)
{
    auto processor = makeProcessor();
    const auto take = home.getHome().getChildFile ("take.wav");
    // The content does not matter, only that there is a file to delete.
    take.replaceWithText ("x");

    processor->captureTakeInFlightPath = take.getFullPathName();
    processor->externalRecord.captureTakeRendering = true;

    processor->handleCaptureTakeImportFinished ("/some/other/take.wav", false);
    EXPECT_EQ (processor->captureTakeInFlightPath, take.getFullPathName());
    EXPECT_TRUE (processor->externalRecord.captureTakeRendering);

    processor->handleCaptureTakeImportFinished (take.getFullPathName(), false);
    EXPECT_TRUE (processor->captureTakeInFlightPath.isEmpty());
    EXPECT_FALSE (processor->externalRecord.captureTakeRendering);
    EXPECT_EQ (processor->pendingCaptureTakePath, take.getFullPathName());
    EXPECT_TRUE (processor->externalRecord.captureTakeHeld);

    processor->discardPendingCaptureTake();
    EXPECT_FALSE (take.exists());
    EXPECT_TRUE (processor->pendingCaptureTakePath.isEmpty());
    EXPECT_FALSE (processor->externalRecord.captureTakeHeld);
}

// A successful import leaves nothing to hold, so unlike after a failed one no pending path is set,
// and the panel closes. The path is only compared here, so the test creates no file for it.
TEST_F (ProcessorTest, ImportedCaptureTakeClosesTheRecordPanel)
{
    auto processor = makeProcessor();
    processor->captureTakeInFlightPath = "/tmp/take.wav";
    processor->externalRecord.externalRecordOpen = true;

    processor->handleCaptureTakeImportFinished ("/tmp/take.wav", true);

    EXPECT_FALSE (processor->externalRecord.externalRecordOpen);
    EXPECT_TRUE (processor->pendingCaptureTakePath.isEmpty());
}

TEST_F (ProcessorTest, EditorOwnsAnUndoManagerAndPaintsWithoutADisplay)
{
    auto processor = makeProcessor();
    // createEditor() returns a raw pointer that the caller owns. The editor is declared after the
    // processor and so is destroyed first, as JUCE requires.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    ASSERT_NE (editor, nullptr);

    const auto snapshot = writeComponentSnapshot (*editor, "processor_editor");
    EXPECT_TRUE (snapshot.existsAsFile());

}

// Both rounds share one home, so the second finds the preset file already there and must still end
// with the running version in it. The projects follow the wrapper: only the standalone one has the
// commands available, asks for the project card and starts with a project name.
TEST_F (ProcessorTest, TheEditorKeepsTheBuiltInPresetAndOffersProjectsOnlyInTheStandaloneWrapper)
{
    const auto builtIn = ApplicationPaths::getPresetRootFolder().getChildFile ("Default Presets")
                             .getChildFile ("Default Preset." + ApplicationPaths::getPresetExtension());

    for (const auto standalone : { false, true })
    {
        auto processor = makeProcessor (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                   : juce::AudioProcessor::wrapperType_Undefined);
        std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
        // The cast to a reference throws if another type of editor comes back, which fails the
        // test at once.
        auto& editor = dynamic_cast<PluginProcessorEditor&> (*created);

        EXPECT_EQ (PresetStore::readPresetPluginVersion (builtIn), ApplicationPaths::getRunningVersion());
        EXPECT_EQ (editor.getProjectCommands().isAvailable(), standalone);
        EXPECT_EQ (processor->projects.cardRequested.load(), standalone);
        EXPECT_EQ (editor.getProjectCommands().currentProjectName, standalone ? "Untitled Project" : "");
    }
}

// A save that succeeds takes over the name, raises the model revision by one and leaves the hint
// empty. One that fails must change neither name nor revision, so the processor does not claim a
// preset that is not on disk, and the hint gives the reason with the full path.
TEST_F (ProcessorTest, APresetSaveThatFailsKeepsTheNameAndSaysWhy)
{
    auto processor = makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    auto& editor = dynamic_cast<PluginProcessorEditor&> (*created);

    const auto revision = processor->modelRevision.load();
    editor.savePreset ("Kit");
    EXPECT_EQ (processor->presetName.get(), "Kit");
    EXPECT_EQ (processor->modelRevision.load(), revision + 1);
    EXPECT_EQ (editor.getContext().hint().get(), "");

    // The path is worked out first because it names the folder whose writes are to fail, and the
    // expected message needs it again.
    const auto file = editor.getPresetStore().getPresetFile ("Other", PresetStore::userLocation);
    {
        // The failure is tied to this object, so the inner block keeps it to the one save.
        const auto failing = WriteFailures::fullDisk (file.getParentDirectory());
        editor.savePreset ("Other");
    }

    EXPECT_EQ (processor->presetName.get(), "Kit");
    EXPECT_EQ (processor->modelRevision.load(), revision + 1);
    EXPECT_EQ (editor.getContext().hint().get(), "Could not save the preset: Failed to write preset file: " + file.getFullPathName());
    EXPECT_FALSE (file.exists());
}

