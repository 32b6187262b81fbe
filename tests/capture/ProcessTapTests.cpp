/*
 * Checks that a tap on one application brings that application's sound, and no other, into the
 * shared ring. Tones come from paplay players or from this process, the tap's callback pushes
 * frames into the ring, and the tests compare the energy at known frequencies in the newest
 * frames. The ring's write index serves as the clock: tests wait for it to advance by a number of
 * frames before they measure. The tap must have been started on a stream that already exists, so
 * tests wait for the stream first.
 */
#include "CaptureTestSignals.h"
#include "PrivateSoundServer.h"

#include "capture_helper/AudioProcessEnumeration.h"
#include "capture_helper/CaptureRingRegion.h"
#include "capture_helper/ProcessTap.h"
#include "capture_helper/SoundServerQuery.h"

#include <gtest/gtest.h>

#include <pulse/simple.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace TavikCapture;
using namespace TavikCaptureIpc;

namespace
{
using CaptureTestSignals::waitUntil;

// The tests compare ratios of these values, not the values themselves.
double energyAt (const std::vector<float>& left, double frequencyHz)
{
    return CaptureTestSignals::energyAt ([&left] (size_t i) { return left[i]; }, left.size(), frequencyHz);
}

// The left channel of the ring's newest frames.
std::vector<float> newestLeft (PcmRingHeader* ring, std::uint32_t frames)
{
    // Acquire order keeps the sample reads below from moving ahead of this load.
    const auto end = ring->writeIndex.load (std::memory_order_acquire);
    const auto* samples = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring) + pcmRingDataOffset);
    std::vector<float> left;
    // The index counts frames without wrapping; the modulo finds the slot and the channel count
    // steps to its left sample. With end 9600 and frames 4800 it reads frames 4800 to 9599. At
    // least that many frames must have been written, and no more than the ring holds.
    for (auto i = end - frames; i != end; ++i)
        left.push_back (samples[(size_t) (i % pcmRingCapacityFrames) * pcmRingChannelCount]);
    return left;
}

// A stream of this very process, playing a sine tone from a thread of its own until destroyed.
class InProcessTone
{
public:
    explicit InProcessTone (double frequencyHz)
    {
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, 48000, 1 };
        // With no server named, the library takes PULSE_SERVER from the environment, so the
        // private server must exist first. On failure the stream stays null and no thread is
        // started.
        stream = pa_simple_new (nullptr, "tavik tests", PA_STREAM_PLAYBACK, nullptr, "tone", &spec, nullptr, nullptr, nullptr);

        if (stream != nullptr)
            player = std::thread ([this, frequencyHz]
            {
                float block[480];
                // n runs on from block to block, so the sine has no jumps at the seams. A block is
                // 480 frames, 10 ms, and pa_simple_write blocks while the server's buffer is full,
                // which paces the loop.
                for (std::uint64_t n = 0; ! stopping.load();)
                {
                    for (auto& sample : block)
                        sample = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double) n++ / 48000.0);
                    if (pa_simple_write (stream, block, sizeof (block), nullptr) < 0)
                        return;
                }
            });
    }

    ~InProcessTone()
    {
        // The thread writes to the stream until it is joined, so the stream is freed last.
        stopping = true;
        if (player.joinable())
            player.join();
        if (stream != nullptr)
            pa_simple_free (stream);
    }

    bool isPlaying() const noexcept { return stream != nullptr; }

private:
    pa_simple* stream = nullptr;
    std::atomic<bool> stopping { false };
    std::thread player;
};

std::vector<std::uint32_t> ownStreams()
{
    std::vector<std::uint32_t> indices;
    for (const auto& stream : querySinkInputs().streams)
        if (stream.pid == (int) ::getpid())
            indices.push_back (stream.index);
    return indices;
}

// The tap is declared last and so destroyed first, before the ring region its callback writes into
// and the server it is connected to.
class ProcessTapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.getStartError().isEmpty()) << server.getStartError();
        ASSERT_TRUE (region.create());
        ring = region.getRing();
    }

    // Starts the tap on target, feeding the ring as the helper's session does.
    void startTap (const AudioProcess& target)
    {
        // The callback holds its own copy of the view. A failing ASSERT ends this helper, not the
        // calling test.
        ASSERT_TRUE (tap.start (target, [view = region.getView()] (const float* interleaved, const float* const*, std::uint32_t frames,
                                                                   std::uint32_t channels, std::int64_t timestamp)
        {
            pcmRingPushInterleaved (view, interleaved, frames, channels, timestamp);
        })) << ProcessTap::describeTapFailure (tap.getLastFailureStage(), tap.getLastPlatformStatus());

        // The format can be announced only now, as it is read from the started tap.
        region.announceFormat (tap.getFormat().sampleRate);
    }

    AudioProcess findPlaying (const juce::String& identifier)
    {
        // When nothing matches, the result has no audio objects, and starting a tap on it fails.
        for (const auto& process : enumerateAudioProcesses (0, {}))
            if (process.identifier == identifier)
                return process;
        return {};
    }

    PrivateSoundServer server;
    CaptureRingRegion region;
    PcmRingHeader* ring = nullptr;
    ProcessTap tap;
};

TEST_F (ProcessTapTest, TheTargetsToneAloneGoesIntoTheRing)
{
    // Both tones play before the tap starts, so the ring would hold both if the tap took the
    // sink's mix.
    ASSERT_GE (server.startTonePlayer (440.0, "tavik.test.tone440", "Tone 440"), 0);
    ASSERT_GE (server.startTonePlayer (1000.0, "tavik.test.tone1000", "Tone 1000"), 0);
    startTap (findPlaying ("tavik.test.tone440"));

    EXPECT_EQ (ring->formatGeneration.load(), 1u);
    EXPECT_EQ (ring->sampleRate.load(), 48000u);
    EXPECT_EQ (tap.getFormat().channelCount, 2u);

    // 9600 frames are 0.2 s at 48 kHz, twice what is measured below, so the measured part leaves
    // out the beginning.
    ASSERT_TRUE (waitUntil ([this] { return ring->writeIndex.load() >= 9600; })) << ring->writeIndex.load();
    const auto before = ring->writeIndex.load();
    ASSERT_TRUE (waitUntil ([this, before] { return ring->writeIndex.load() > before; }));

    // 4800 frames are 0.1 s, which holds 44 whole cycles of 440 Hz and 100 of 1000 Hz, so neither
    // tone leaks into the other's measurement.
    const auto left = newestLeft (ring, 4800);
    EXPECT_GT (energyAt (left, 440.0), 1000.0 * energyAt (left, 1000.0));
    EXPECT_TRUE (tap.hasProvenNonSilence());
}

TEST_F (ProcessTapTest, AKilledClientGivesSilence)
{
    const auto player = server.startTonePlayer (440.0, "tavik.test.killed", "Killed");
    ASSERT_GE (player, 0);
    startTap (findPlaying ("tavik.test.killed"));
    ASSERT_TRUE (waitUntil ([this] { return ring->writeIndex.load() >= 4800; }));

    server.stopPlayer (player);
    ASSERT_TRUE (waitUntil ([this] { return tap.getAttachedStreamCount() == 0; }));

    // Nothing more is written: the plug-in's reader hears silence.
    const auto stopped = ring->writeIndex.load();
    // A stream still feeding the ring would add about 9600 frames in this time.
    juce::Thread::sleep (200);
    EXPECT_EQ (ring->writeIndex.load(), stopped);
    EXPECT_TRUE (tap.isRunning());
}

TEST_F (ProcessTapTest, NewStreamsOfTheTargetAreFollowedAndSummed)
{
    InProcessTone low (440.0);
    ASSERT_TRUE (low.isPlaying());
    ASSERT_TRUE (waitUntil ([] { return ownStreams().size() == 1; }));

    // The target is filled in by hand and lists just the first stream. The second can then be
    // attached only if the tap follows the process by itself.
    AudioProcess self;
    self.pid = (int) ::getpid();
    self.displayName = self.identifier = "tavik tests";
    self.audioObjects = ownStreams();
    startTap (self);
    EXPECT_EQ (tap.getAttachedStreamCount(), 1);

    InProcessTone high (1000.0);
    ASSERT_TRUE (waitUntil ([this] { return tap.getAttachedStreamCount() == 2; }));

    // Taken once both streams are attached; after 9600 more frames the newest 4800 contain both
    // tones.
    const auto attached = ring->writeIndex.load();
    ASSERT_TRUE (waitUntil ([this, attached] { return ring->writeIndex.load() - attached >= 9600; }));

    const auto left = newestLeft (ring, 4800);
    // Nothing plays at 700 Hz, so it gives the background level that both tones must exceed by
    // far.
    const auto atLow = energyAt (left, 440.0), atHigh = energyAt (left, 1000.0), between = energyAt (left, 700.0);
    EXPECT_GT (atLow, 100.0 * between);
    EXPECT_GT (atHigh, 100.0 * between);
}

TEST_F (ProcessTapTest, ATargetWithoutStreamsOrServerFailsWithTheReason)
{
    AudioProcess empty;
    empty.pid = 4242;
    // An empty list is refused before the platform is involved, which is why the failure stage
    // stays at none.
    EXPECT_FALSE (tap.start (empty, {}));
    EXPECT_EQ (tap.getLastError(), TapError::noAudioObjects);
    EXPECT_EQ (tap.getLastFailureStage(), TapFailureStage::none);

    // With an index in the list the start gets as far as attaching, and the error and stage of the
    // first attempt are replaced.
    empty.audioObjects = { 999 };   // no such stream
    EXPECT_FALSE (tap.start (empty, {}));
    EXPECT_EQ (tap.getLastError(), TapError::platformCallFailed);
    EXPECT_EQ (tap.getLastFailureStage(), TapFailureStage::streamAttach);
    EXPECT_FALSE (tap.isRunning());
}
}
