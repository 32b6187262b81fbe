#include "ConformanceSession.h"
#include "support/JuceTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

// Host sample rates from 22.05 to 192 kHz, switched while notes sound: nothing breaks, nothing
// goes non-finite, and afterwards a chop of a 440 Hz tone plays at 440 Hz for as long as it lasts.

namespace
{
constexpr int block = 512;
}

TEST (SampleRateConformance, RateSwitchedWhileNotesSoundThenChopsPlayAtTheirPitchAndSpeed)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };

    for (const auto newRate : rates)
    {
        const auto name = juce::String (newRate / 1000.0, 2) + " kHz";
        ConformanceSession session;
        session.prepare (48000.0, block);
        session.loadTrack (48000.0);
        session.setPolyphonic (true);

        // Two chops sounding when the host stops, changes the rate and starts again.
        const auto before = session.render ({ { 100, 60, true }, { 2000, 61, true } }, 12000, [] { return block; });
        ASSERT_GT (ConformanceSession::rms (before), 0.05) << name;

        session.processor->releaseResources();
        session.prepare (newRate, block);
        // A second at the new rate: what sounded before has ended by the time the next chop plays.
        const auto during = session.render ({}, (int) newRate, [] { return block; });
        EXPECT_TRUE (ConformanceSession::isFinite (during)) << name;

        // The track is converted to the new rate in the background while the host plays on.
        auto& track = EngineParts (*session.processor->engine).voice().tracks[0];
        const auto converted = stepUntil ([&] { session.render ({}, block, [] { return block; }); },
                                          [&] { return track.audioSampleRate == (float) newRate
                                                    && ! session.processor->jobs.resampleRunning.load(); });
        ASSERT_TRUE (converted) << name;

        const auto played = session.render ({ { session.position + 10, 60, true } }, (int) newRate, [] { return block; });
        ASSERT_TRUE (ConformanceSession::isFinite (played)) << name;

        const auto tenth = (int) (newRate / 10);
        EXPECT_NEAR (ConformanceSession::frequency (played, tenth, 4 * tenth, newRate), 440.0, 2.0) << name;

        // A quarter of the two-second track, at any rate.
        EXPECT_NEAR (ConformanceSession::soundingSeconds (played, newRate), 0.5, 0.03) << name;
    }
}
