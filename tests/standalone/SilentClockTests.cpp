/*
 * Checks that a SilentClock renders the processor while no audio device runs, gives way when one
 * starts and takes over again when it goes. The manager calls the player and the player calls the
 * processor, but device blocks come only from runBlock, so samples counted without it are the
 * clock's. The counting tests look at rate, block size, pacing and overlap. The import test
 * carries a real job across the hand-over. The noAudioOutput flag is shared with the clock and is
 * expected to be true while the clock runs.
 */
#include "ManualAudioDevice.h"

#include "import/ImportTestFiles.h"
#include "processor/PluginProcessor.h"
#include "standalone/SilentClock.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    // A stereo processor that counts what it renders and how it was prepared, and notes whether two
    // callers were ever inside it at once.
    class CountingProcessor : public juce::AudioProcessor
    {
    public:
        CountingProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)) {}

        // These are atomic so that the test can read them while another thread may be rendering.
        std::atomic<juce::int64> samples { 0 };
        std::atomic<double> preparedRate { 0.0 };
        std::atomic<int> preparedBlockSize { 0 };
        std::atomic<int> largestBlock { 0 };
        std::atomic<int> inside { 0 };
        std::atomic<bool> overlapped { false };

        void prepareToPlay (double rate, int samplesPerBlock) override
        {
            preparedRate = rate;
            preparedBlockSize = samplesPerBlock;
        }

        using juce::AudioProcessor::processBlock;

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // fetch_add returns the count before this call: 0 for a lone caller, 1 for a second
            // that enters before the first has left. Once set, the flag stays set, so one check at
            // the end of a test covers its whole run.
            if (inside.fetch_add (1) != 0)
                overlapped = true;

            samples += buffer.getNumSamples();
            largestBlock = juce::jmax (largestBlock.load(), buffer.getNumSamples());
            inside.fetch_sub (1);
        }

        void releaseResources() override {}
        const juce::String getName() const override { return "Counting"; }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    };

    double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
}

// A device manager with the manual device type alone (no sound card is looked for) and a processor
// player that the manager calls, as the Standalone's window holds them. Until the test opens the device, none runs.
class SilentClockTest : public ::testing::Test
{
protected:
    SilentClockTest()
    {
        auto owned = std::make_unique<ManualAudioDeviceType>();
        // The raw pointer is taken before the move, after which the manager owns the type.
        deviceType = owned.get();
        manager.addAudioDeviceType (std::move (owned));
        manager.addAudioCallback (&player);
    }

    // Members are destroyed in reverse order, so the player goes before the manager. Removing it
    // first keeps the manager from calling a player that is gone.
    ~SilentClockTest() override { manager.removeAudioCallback (&player); }

    // Choosing the type makes the manager fill in the default device name and open that device at
    // once, within this call.
    void openDevice()   { manager.setCurrentAudioDeviceType ("Manual", true); }
    // Valid only after openDevice, since the pointer is null until the manager has created a
    // device.
    ManualAudioDevice& device() { return *deviceType->device; }

    juce::AudioDeviceManager manager;
    ManualAudioDeviceType* deviceType = nullptr;
    juce::AudioProcessorPlayer player;
    std::atomic<bool> noAudioOutput { false };
};

class SilentClockCountingTest : public SilentClockTest
{
protected:
    SilentClockCountingTest()
    {
        // No device has given the player a rate yet, so these values on the processor are what the
        // clock has to go by. They differ from the device's 48000 and 256, which lets the tests
        // tell the two apart.
        processor.setRateAndBufferSizeDetails (44100.0, 512);
        player.setProcessor (&processor);
    }

    // The processor belongs to this derived class and is destroyed before the player in the base,
    // so the player must let go of it first.
    ~SilentClockCountingTest() override { player.setProcessor (nullptr); }

    CountingProcessor processor;
};

TEST_F (SilentClockCountingTest, RunsTheProcessorAtItsRateWhileNoDeviceRuns)
{
    const auto started = nowSeconds();
    SilentClock clock (manager, player, processor, noAudioOutput);

    EXPECT_TRUE (clock.isRunning());
    EXPECT_TRUE (noAudioOutput.load());
    // 44100 / 4 is 11025 samples, first reached after 22 blocks of 512, which is 11264 samples or
    // about a quarter of a second.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.samples.load() >= 44100 / 4; }, 10000));

    EXPECT_EQ (processor.preparedRate.load(), 44100.0);
    EXPECT_EQ (processor.preparedBlockSize.load(), 512);
    EXPECT_EQ (processor.largestBlock.load(), 512);

    // Paced to real time: never ahead of the clock on the wall by more than the block under way.
    const auto renderedSeconds = (double) processor.samples.load() / 44100.0;
    // The start time was read before the clock existed, so the measured time is never too short.
    // With 11264 samples, 0.255 s of audio, at least about 0.244 s must have passed, because one
    // block of 512 is worth 0.0116 s.
    EXPECT_LE (renderedSeconds, nowSeconds() - started + 512.0 / 44100.0);
}

TEST_F (SilentClockCountingTest, StaysStoppedWhileADeviceRuns)
{
    openDevice();
    SilentClock clock (manager, player, processor, noAudioOutput);
    // Messages already posted by the opening are delivered first, so the checks see the clock
    // after it has handled them.
    dispatchPendingMessages();

    EXPECT_FALSE (clock.isRunning());
    EXPECT_FALSE (noAudioOutput.load());
    // The test never calls runBlock here, so a single counted sample would have to come from the
    // clock.
    pumpMessagesFor (50);
    EXPECT_EQ (processor.samples.load(), 0);
}

TEST_F (SilentClockCountingTest, HandsOverToADeviceAndBack)
{
    SilentClock clock (manager, player, processor, noAudioOutput);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.samples.load() > 0; }, 10000));

    // The device's start stops the clock before the device's first block, at the device's shape.
    openDevice();
    // No messages are pumped between opening the device and these checks, so the clock has to stop
    // during the device's start and not in a later message.
    EXPECT_FALSE (clock.isRunning());
    EXPECT_FALSE (noAudioOutput.load());
    EXPECT_EQ (processor.preparedRate.load(), ManualAudioDevice::rate);
    EXPECT_EQ (processor.preparedBlockSize.load(), ManualAudioDevice::blockSize);

    const auto handedOver = processor.samples.load();
    pumpMessagesFor (60);
    EXPECT_EQ (processor.samples.load(), handedOver) << "the clock went on under the device";

    for (int b = 0; b < 10; ++b)
        device().runBlock();

    // Ten blocks of 256 add exactly 2560 samples. One more block from the clock would break the
    // equality.
    EXPECT_EQ (processor.samples.load(), handedOver + 10 * ManualAudioDevice::blockSize);

    // The device goes away: the clock takes over again, at the rate the session now has.
    manager.closeAudioDevice();
    // Unlike the stop, the restart may arrive through the message loop, so it is waited for.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return clock.isRunning(); }, 5000));
    EXPECT_TRUE (noAudioOutput.load());
    const auto taken = processor.samples.load();
    // Four more blocks, 1024 samples, show that the clock really renders again before the prepared
    // values are read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.samples.load() >= taken + 4 * ManualAudioDevice::blockSize; }, 10000));
    EXPECT_EQ (processor.preparedRate.load(), ManualAudioDevice::rate);
    EXPECT_EQ (processor.preparedBlockSize.load(), ManualAudioDevice::blockSize);
    EXPECT_FALSE (processor.overlapped.load());
}

// The Standalone's own processor: an import queued while the clock runs, handed to a device half-way,
// finishes under the device with its chops.
class SilentClockImportTest : public SilentClockTest
{
protected:
    SilentClockImportTest()
    {
        processor->setRateAndBufferSizeDetails (44100.0, 512);
        player.setProcessor (processor.get());
    }

    ~SilentClockImportTest() override { player.setProcessor (nullptr); }

    bool imported()
    {
        // All the conditions have to hold together, as one alone proves little: importRunning, for
        // example, is also false before the import begins. The generation shows that audio
        // arrived, and the chop fields show that its analysis ended with transients found.
        const auto& chops = processor->tracks[0].chopPoints.get();
        return EngineParts (*processor->engine).voice().tracks[0].audioGeneration.load() > 0 && ! processor->jobs.importRunning.load()
            && chops.analysisValid && chops.numRealTransients > 0 && ! processor->jobs.chopAnalysisRunning.load();
    }

    // Declared before the processor so that the temporary home is in place when the processor is
    // built and is removed only after it is destroyed.
    ScopedTemporaryHome home;
    ImportTestFiles::TemporaryFolder folder;
    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};

TEST_F (SilentClockImportTest, AnImportStartedUnderTheClockFinishesUnderADevice)
{
    // Long enough that its import is still running when the device arrives.
    const auto loop = GeneratedDrumLoops::make ({ "clock", 120.0 });
    // Eight copies of the loop end to end make the import eight times as long. Both channels are
    // filled.
    juce::AudioBuffer<float> audio (2, loop.audio.getNumSamples() * 8);

    for (int repeat = 0; repeat < 8; ++repeat)
        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, repeat * loop.audio.getNumSamples(), loop.audio, c, 0, loop.audio.getNumSamples());

    const auto file = folder.file ("loop.wav");
    ASSERT_TRUE (ImportTestFiles::writeWav (file, audio, 44100.0, 24));

    SilentClock clock (manager, player, *processor, noAudioOutput);
    ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
    // Nothing but the clock drives the processor at this point, so the import starting shows that
    // the clock serves queued work.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->jobs.importRunning.load(); }, 5000)) << "the clock never served the import";

    openDevice();
    ASSERT_FALSE (clock.isRunning());
    // Guards the premise of the test: an import that had already finished would pass the final
    // check without the device doing anything.
    EXPECT_EQ (EngineParts (*processor->engine).voice().tracks[0].audioGeneration.load(), 0) << "the import finished before the hand-over";

    // The clock has stopped, so the import moves on only if the step runs device blocks between
    // the checks.
    EXPECT_TRUE (stepUntil ([&] { device().runBlock(); }, [&] { return imported(); }));
    EXPECT_EQ (processor->getSampleRate(), ManualAudioDevice::rate);
}
