#include "capture/PrivateSoundServer.h"

#include "support/JuceTestEnvironment.h"
#include "support/ProcessCensus.h"

#include "platform/linux/PlatformFolders.h"
#include "processor/PluginProcessor.h"
#include "record/CaptureCompanionClient.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <cmath>

// The whole road with nothing stood in: the processor starts External Record, which starts the
// real capture helper through the spawn wrapper; the helper captures a tone player from a private
// sound server into the ring; a take is recorded, imported onto track A through the import of a
// file, and a key plays the tone back out of the engine.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double toneHz = 440.0;
const juce::String toneApplication { "org.tavik.test.tone" };

// The frequency of a steady tone by its rising zero crossings.
double frequencyOf (const std::vector<float>& samples, double sampleRate)
{
    int first = -1, last = -1, crossings = 0;

    for (size_t i = 1; i < samples.size(); ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0) first = (int) i;
            last = (int) i;
            ++crossings;
        }
    }

    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

class ExternalRecordEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.getStartError().isEmpty()) << server.getStartError();

        // The product folder holds the helper under its installed name.
        ASSERT_TRUE (juce::File (TAVIK_CAPTURE_HELPER_PATH).createSymbolicLink (productFolder.getFolder().getChildFile ("Tavik Audio Capture"), true));
        PlatformFolders::setProductFolderOverrideForTests (productFolder.getFolder());
        census = std::make_unique<ProcessCensus::Snapshot>();
        processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, blockSize);
    }

    void TearDown() override
    {
        processor.reset();
        PlatformFolders::setProductFolderOverrideForTests ({});

        // The session leaves nothing of ours: the helper was never our child, and the threads of
        // the capture connection, the ring monitor, the take and the import have all ended.
        if (census != nullptr)
        {
            EXPECT_EQ (census->describeLeft(), "") << "left behind by the capture session";
        }
    }

    // One host block; the output's left channel is kept when asked.
    void runBlock (std::vector<float>* output = nullptr, const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        auto events = midi;
        processor->processBlock (buffer, events);

        if (output != nullptr)
            output->insert (output->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    // Pumps the message thread and runs blocks until the condition holds.
    bool runUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return pumpMessagesUntil ([&] { runBlock(); return condition(); }, timeoutMs);
    }

    const CaptureCompanionClient::ProcessEntry* findTone()
    {
        for (const auto& entry : client().getProcesses())
            if (entry.identifier == toneApplication)
                return &entry;

        return nullptr;
    }

    CaptureCompanionClient& client() { return processor->externalRecordServices->getCaptureClient(); }
    CaptureManager& manager()        { return processor->externalRecordServices->getCaptureManager(); }

    PrivateSoundServer server;
    PrivateTemporaryFolder productFolder { "tavik-record-product-" };
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ProcessCensus::Snapshot> census;   // taken before the processor is made
};
}

TEST_F (ExternalRecordEndToEndTest, ATakeOfAnotherApplicationPlaysFromAKey)
{
    ASSERT_GE (server.startTonePlayer (toneHz, toneApplication, "Tone Player"), 0);
    census->acceptChildrenNow();
    auto& status = processor->externalRecord;
    ASSERT_TRUE (status.captureCompanionAvailable.load());

    // Open External Record: the helper is started and a session made.
    auto& host = *processor->externalRecordServices;
    ASSERT_EQ (host.startCaptureSession(), juce::String());
    ASSERT_TRUE (runUntil ([&] { return client().isSessionOpen() && manager().hasRing(); })) << "code " << status.captureErrorCode.load();

    ASSERT_TRUE (runUntil ([&] { client().requestProcessList(); return findTone() != nullptr; }));
    client().selectProcess (*findTone());
    ASSERT_TRUE (runUntil ([&] { return client().getSelectedProcessIdentifier() == toneApplication
                                     && manager().getRingHeader()->sampleRate.load() > 0; }));

    // The captured tone reaches the engine's input while nothing records.
    ASSERT_TRUE (runUntil ([&] { return processor->captureMonitor->active.load() && status.captureMonitorActive.load(); }));

    // Record a second of it.
    manager().startTake();
    ASSERT_TRUE (runUntil ([&] { return manager().getFramesWritten() >= (juce::int64) rate; }));
    manager().requestStop();
    ASSERT_TRUE (runUntil ([&] { return processor->pendingCaptureTakePath.isNotEmpty(); })) << "code " << status.captureErrorCode.load();
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    const juce::File take (processor->pendingCaptureTakePath);
    EXPECT_EQ (take.getParentDirectory().getFileName(), "Recordings");

    // Finish Import onto track A; External Record closes when it has landed.
    ASSERT_TRUE (host.importPendingTake (0));
    ASSERT_TRUE (runUntil ([&] { return ! status.externalRecordOpen.load() && ! processor->jobs.importRunning.load()
                                     && EngineParts (*processor->engine).voice().tracks[0].audioGeneration.load() > 0; }, 60000));
    ASSERT_TRUE (runUntil ([&] { return ! client().isSessionOpen() && ! manager().hasRing(); }));

    // The first chop plays the tone.
    ASSERT_TRUE (runUntil ([&] { return processor->tracks[0].chopPoints.get().analysisValid && ! processor->jobs.chopAnalysisRunning.load(); }, 60000));
    processor->activePage = 1;
    runBlock();

    juce::MidiBuffer press;
    press.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
    std::vector<float> output;
    runBlock (&output, press);

    for (int block = 0; block < 8; ++block)
        runBlock (&output);

    const auto peak = std::abs (*std::max_element (output.begin(), output.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    EXPECT_GT (peak, 0.05f);
    // The first chop is short (a steady tone has no hits to chop at): its first 2048 frames.
    const std::vector<float> chop (output.begin(), output.begin() + 2048);
    EXPECT_NEAR (frequencyOf (chop, rate), toneHz, 5.0);
}
