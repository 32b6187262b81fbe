#include "engine/block/CaptureMonitor.h"
#include "engine/block/CaptureMonitorReader.h"

#include "core/ExternalRecordStatus.h"

#include "support/SoakRounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// The captured input's monitor: a simulated capture writes the FIFO every 3 ms on a clock of its
// own, the reader converts it block by block on the host's clock. Time is simulated, so ten
// minutes take seconds.

namespace
{
class CaptureMonitorReaderTest : public ::testing::Test
{
protected:
    // The host at `rate` with blocks of `block`; a source announced at `source` Hz whose clock
    // actually runs `clockError` fast (0.001 = 0.1 %).
    void start (double rate, int block, int source, double clockError = 0.0)
    {
        hostRate = rate;
        blockSize = block;
        sourceRate = source;
        writerFramesPerSecond = source * (1.0 + clockError);
        monitor.prepare (hostRate, blockSize);
        reader.attach (&monitor);
        reader.monitoring = true;
        output.setSize (2, blockSize);
        monitor.announceFormat (source);
    }

    // Advances simulated time by `seconds`: the writer's 3 ms chunks and the host's blocks in the
    // order their clocks bring them. `afterBlock` sees each block's output.
    void advance (double seconds, const std::function<void()>& afterBlock = {})
    {
        const auto end = now + seconds;

        while (now < end)
        {
            const auto nextBlock = blocksRun * blockSize / hostRate;

            if (writing && nextWrite <= nextBlock)
            {
                write();
                nextWrite += 0.003;
                now = nextWrite;
                continue;
            }

            output.clear();
            reader.render (output, blockSize, hostRate);
            ++blocksRun;
            now = nextBlock;

            if (afterBlock)
                afterBlock();
        }
    }

    // A 3 ms chunk of the writer's clock: a 440 Hz sine, or `level` as a constant when set.
    void write()
    {
        framesOwed += writerFramesPerSecond * 0.003;
        const auto frames = (int) framesOwed;
        framesOwed -= frames;
        std::vector<float> left ((size_t) frames), right ((size_t) frames);

        for (int i = 0; i < frames; ++i, ++framesWritten)
        {
            left[(size_t) i] = constantLevel != 0.0f ? constantLevel : (float) std::sin (framesWritten * 440.0 * 6.283185307 / sourceRate);
            right[(size_t) i] = -left[(size_t) i];
        }

        const float* channels[] = { left.data(), right.data() };
        ASSERT_EQ (monitor.writeInput (channels, 2, frames), frames) << "the FIFO overflowed";
    }

    float peak (int channel) const { return output.getMagnitude (channel, 0, blockSize); }

    CaptureMonitor monitor;
    ExternalRecordStatus statistics;
    CaptureMonitorReader reader { statistics };
    juce::AudioBuffer<float> output;

    double hostRate = 48000.0;
    int blockSize = 512;
    double sourceRate = 48000.0;
    double writerFramesPerSecond = 48000.0;
    bool writing = true;
    float constantLevel = 0.0f;

    double now = 0.0;
    double nextWrite = 0.0;
    long long blocksRun = 0;
    double framesOwed = 0.0;
    long long framesWritten = 0;
};
}

TEST_F (CaptureMonitorReaderTest, LocksOnceSixtyMillisecondsHaveArrived)
{
    start (48000.0, 256, 48000);
    int firstSoundingBlock = -1;

    advance (0.2, [&]
    {
        if (firstSoundingBlock < 0 && peak (0) > 0.0f)
            firstSoundingBlock = (int) blocksRun - 1;
    });

    // 2,880 frames arrive by 60 ms: the block that starts at or after it locks and plays.
    EXPECT_TRUE (reader.isLocked());
    EXPECT_EQ (firstSoundingBlock, (int) std::ceil (0.06 * 48000.0 / 256.0));
    EXPECT_EQ (statistics.monitorUnderruns.load(), 0);
}

TEST_F (CaptureMonitorReaderTest, ConvertsAtTheRatioOfTheTwoRates)
{
    // Once the fill has settled the reader takes what the source delivers.
    struct Case { double host; int source; double step; };
    const Case cases[] = { { 44100.0, 48000, 1.08844 }, { 48000.0, 44100, 0.91875 }, { 48000.0, 96000, 2.0 } };

    for (const auto& c : cases)
    {
        framesWritten = 0;
        now = nextWrite = 0.0;
        blocksRun = 0;
        start (c.host, 512, c.source);
        advance (30.0);
        const auto consumedBefore = framesWritten - monitor.getInputFill() - monitor.fillFrames.load();
        const auto blocksBefore = blocksRun;
        advance (60.0);
        const auto consumed = framesWritten - monitor.getInputFill() - monitor.fillFrames.load() - consumedBefore;

        EXPECT_NEAR ((double) consumed / (double) ((blocksRun - blocksBefore) * 512), c.step, 0.00005) << c.source << " -> " << c.host;
        EXPECT_EQ (statistics.monitorUnderruns.load(), 0);
    }
}

TEST_F (CaptureMonitorReaderTest, AFormatChangeDropsWhatWaitsAndLocksAgain)
{
    struct Case { const char* name; std::function<void()> change; };
    const Case cases[] = {
        { "the source's format", [this] { monitor.announceFormat (48000); } },
        { "the host's rate", [this] { hostRate = 44100.0; } },
    };

    for (const auto& c : cases)
    {
        start (48000.0, 256, 48000);
        advance (0.5);
        ASSERT_TRUE (reader.isLocked()) << c.name;
        ASSERT_GT (monitor.getInputFill(), 0) << c.name;

        c.change();
        output.clear();
        reader.render (output, blockSize, hostRate);

        EXPECT_FALSE (reader.isLocked()) << c.name;
        EXPECT_EQ (monitor.getInputFill(), 0) << c.name;
        EXPECT_EQ (monitor.fillFrames.load(), 0) << c.name;
        EXPECT_EQ (peak (0), 0.0f) << c.name;
        EXPECT_EQ (reader.getGain(), 0.0f) << c.name;

        advance (0.2);
        EXPECT_TRUE (reader.isLocked()) << c.name;
    }
}

TEST_F (CaptureMonitorReaderTest, TheGainIsClampedAndMovesAtMostAUnitInTenMilliseconds)
{
    struct Case { float set; float plays; };
    const Case cases[] = { { 3.0f, 2.0f }, { 0.5f, 0.5f }, { -1.0f, 0.0f } };
    constantLevel = 0.25f;

    for (const auto& c : cases)
    {
        start (48000.0, 64, 48000);
        reader.monitorGain = c.set;
        float largestStep = 0.0f;
        float previous = 0.0f;

        advance (0.5, [&]
        {
            largestStep = std::max (largestStep, std::abs (reader.getGain() - previous));
            previous = reader.getGain();
        });

        EXPECT_FLOAT_EQ (reader.getGain(), c.plays) << c.set;
        EXPECT_NEAR (output.getSample (0, 10), 0.25f * c.plays, 1e-5f) << c.set;
        EXPECT_NEAR (output.getSample (1, 10), -0.25f * c.plays, 1e-5f) << c.set;
        EXPECT_LE (largestStep, 64.0f / 480.0f + 1e-6f) << c.set;
    }
}

TEST_F (CaptureMonitorReaderTest, AStoppedCaptureFadesOutWithinTenMillisecondsWithoutUnderruns)
{
    start (48000.0, 64, 48000);
    advance (0.5);
    ASSERT_FLOAT_EQ (reader.getGain(), 1.0f);

    writing = false;
    monitor.active = false;
    advance (0.0101);

    EXPECT_EQ (reader.getGain(), 0.0f);
    EXPECT_EQ (statistics.monitorUnderruns.load(), 0);
    advance (0.1);
    EXPECT_FALSE (reader.isLocked());
}

TEST_F (CaptureMonitorReaderTest, AStalledCapturePlaysSilenceAndCountsUnderruns)
{
    start (48000.0, 512, 48000);
    advance (0.5);
    writing = false;   // still active: the source went quiet without saying so
    advance (0.5);

    EXPECT_GT (statistics.monitorUnderruns.load(), 0);
    EXPECT_EQ (peak (0), 0.0f);
}

TEST_F (CaptureMonitorReaderTest, TenMinutesOfDriftingClocksKeepTheFillInItsBand)
{
    struct Case { const char* name; int source; double clockError; };
    const Case cases[] = {
        { "0.1 % fast", 48000, 0.001 },
        { "0.1 % slow", 48000, -0.001 },
        { "0.1 % fast at 44.1 kHz", 44100, 0.001 },
    };

    for (const auto& c : cases)
    {
        framesWritten = 0;
        now = nextWrite = 0.0;
        blocksRun = 0;
        statistics.monitorUnderruns = 0;
        start (48000.0, 512, c.source, c.clockError);
        int lowest = 1000, highest = 0;

        // Ten minutes in the Release build; one under a sanitizer, which finds in the first minute
        // what it can find (the trim has settled well within it) at a tenth of the time.
        advance (soakRounds (600, 60), [&]
        {
            if (! reader.isLocked())
                return;

            lowest = std::min (lowest, statistics.monitorFillMs.load());
            highest = std::max (highest, statistics.monitorFillMs.load());
        });

        RecordProperty (std::string (c.name) + " fill ms", std::to_string (lowest) + ".." + std::to_string (highest));
        EXPECT_EQ (statistics.monitorUnderruns.load(), 0) << c.name;
        EXPECT_GE (lowest, 48) << c.name;
        EXPECT_LE (highest, 72) << c.name;
        // Settled, the trim matches the clocks' difference.
        EXPECT_NEAR (statistics.monitorDriftPpm.load(), c.clockError * 1e6, 100.0) << c.name;
    }
}
