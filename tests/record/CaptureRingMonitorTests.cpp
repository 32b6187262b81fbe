/*
 * Runs CaptureRingMonitor on its own, without a manager, against a ring the test fills and a sink
 * that only counts. The monitor reads on its own schedule, so the tests push frames, then wait for
 * counters in the status, the sink and the monitor. They pin down where it starts reading, when it
 * realigns and which rings it leaves alone.
 */
#include "RecordTestKit.h"

#include "support/JuceTestEnvironment.h"

#include "record/CaptureRingMonitor.h"

#include <gtest/gtest.h>

using namespace TavikCaptureIpc;
using RecordTestKit::TestRing;

namespace
{
// Builds by hand what the check would otherwise supply, so a test can claim a channel count that
// differs from the header's.
CaptureRingMonitor::Ring ringOf (const TestRing& ring, std::uint32_t channels = pcmRingChannelCount)
{
    return { ring.header(), pcmRingCapacityFrames, channels, pcmRingDataOffset };
}

bool waitUntil (const std::function<bool()>& condition)
{
    return pumpMessagesUntil (condition, 10000);
}
}

TEST (CaptureRingMonitorTest, DeliversFromSixtyMillisecondsBehindAndRealignsOnANewRate)
{
    TestRing ring (RecordTestKit::uniqueRingName ("mon"));   // outlives the monitor that reads it
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor (status, sink);
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    ring.push (48000);

    monitor.start (ringOf (ring));
    ASSERT_TRUE (waitUntil ([&] { return status.captureMonitorActive.load() && sink.written.load() >= 2880; }));
    // 48000 * 0.06 = 2880. The exact count holds because nothing is pushed between the start and
    // this line.
    EXPECT_EQ (sink.written.load(), 2880);   // 60 ms at 48 kHz, nothing older
    EXPECT_EQ (sink.lastRate.load(), 48000);

    const auto resyncs = monitor.getResyncCount();
    pcmRingAnnounceFormat (ring.header(), 44100.0);
    ring.push (4410);
    ASSERT_TRUE (waitUntil ([&] { return monitor.getResyncCount() == resyncs + 1 && sink.lastRate.load() == 44100; }));
    EXPECT_TRUE (monitor.isSynced());

    monitor.stop();
    EXPECT_FALSE (status.captureMonitorActive.load());
    EXPECT_FALSE (monitor.isSynced());
}

TEST (CaptureRingMonitorTest, AFullFifoMakesTheMonitorJumpAheadInsteadOfWaiting)
{
    TestRing ring (RecordTestKit::uniqueRingName ("mon"));   // outlives the monitor that reads it
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor (status, sink);
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    // Set before the start, so the monitor can deliver nothing from the outset.
    sink.freeFrames = 0;

    monitor.start (ringOf (ring));
    // The monitor must hold its place in the empty ring first. Started after the pushes, it would
    // simply begin 60 ms behind the newest frame and count no overrun.
    ASSERT_TRUE (waitUntil ([&] { return monitor.isSynced(); }));

    // Nobody drains the FIFO: the helper goes on, and past half a ring the monitor realigns.
    for (int block = 0; block < 6; ++block)
        ASSERT_TRUE (ring.push (pcmRingCapacityFrames / 8));

    sink.freeFrames = 96000;
    ASSERT_TRUE (waitUntil ([&] { return status.captureMonitorOverruns.load() == 1 && sink.written.load() > 0; }));
    // Six pushes of an eighth make three quarters of a ring, yet only the last 60 ms arrive; the
    // backlog is skipped.
    EXPECT_EQ (sink.written.load(), 2880);
    EXPECT_EQ (ring.header()->writeIndex.load() - ring.header()->monitorIndex.load(), 0u);
}

TEST (CaptureRingMonitorTest, RingsOfMoreThanTwoChannelsAreNotMonitored)
{
    TestRing ring (RecordTestKit::uniqueRingName ("mon"));   // outlives the monitor that reads it
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor (status, sink);
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    // 100 ms of sound, more than the 60 ms a stereo ring would deliver, so a count of 0 cannot
    // come from a lack of frames.
    ring.push (4800);

    monitor.start (ringOf (ring, 3));
    // There is no event to wait for when nothing should happen, so this just gives the monitor 50
    // ms in which it could wrongly deliver.
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_FALSE (status.captureMonitorActive.load());
    EXPECT_EQ (sink.written.load(), 0);
}
