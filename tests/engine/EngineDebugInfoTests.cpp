/*
 * Checks the text that getDebugInfo() returns, from a freshly prepared engine to one whose state a
 * test has written by hand. Each test prepares the rig first, then sets voices, counters or track
 * buffers through parts() and reads the text back. One test compares the whole text; the others
 * match only the lines they are about, so a change of wording or order shows up first in the whole
 * comparison.
 */
#include "support/EngineRig.h"

// The engine's diagnostics text.

namespace
{
class EngineDebugInfoTest : public EngineRigTest
{
};
}

TEST_F (EngineDebugInfoTest, AFreshEngineDescribesItsEmptyState)
{
    rig.prepare (48000.0, 512);
    // Jobs still waiting would be counted in the "Message Thread Queue Pending" line, which is
    // expected to be 0.
    parts().voice().messageThreadQueue.drain();   // the engine's own jobs from the preparation

    // The recorded buffer already has its initial ten seconds, 10 * 48000 = 480000 samples, while
    // the original buffer stays empty until something is loaded.
    EXPECT_EQ (engine().getDebugInfo(),
               "-- Manager --\n"
               "Sample Rate: 48000\n"
               "Message Thread Queue Pending: 0\n"
               "Num Channels (Input): 2\n"
               "Num Channels (Recorded): 2\n"
               "Num Channels (Sounding Track Render): 2\n"
               "Recorded Buffer Read Position: 0\n"
               "Initial Recorded Buffer Size (seconds): 10\n"
               "Recorded Position: 0\n"
               "Original Buffer:\n"
               "  Number of Channels: 0\n"
               "  Number of Samples: 0\n"
               "  Number of Seconds: 0.00s\n"
               "Recorded Buffer:\n"
               "  Number of Channels: 2\n"
               "  Number of Samples: 480000\n"
               "  Number of Seconds: 10.00s\n"
               "Mono Chop Slice Active: no\n"
               "Active Poly Voices: none\n"
               "\n"
               "-- Debug Log --\n"
               "No log data available.\n"
               "\n"
               "Primed States: Held 0, Hits 0, Misses 0, Saves 0, Built 0, Settled false, Mismatches 0, Bypass false, "
               "LoadWhole false, SpreadLoads 0");
}

TEST_F (EngineDebugInfoTest, ListsThePlayingVoiceSlotsInOrder)
{
    rig.prepare (44100.0, 512);
    struct Case { std::vector<int> playing; std::vector<int> releasing; const char* line; };
    // Only playing slots are listed: slot 1 releasing alone gives "none", and slot 0 releasing is
    // left out beside slot 2 playing.
    const Case cases[] = {
        { {}, { 1 }, "Active Poly Voices: none" },
        { { 2 }, { 0 }, "Active Poly Voices: slot2 (track 4)" },
        { { 0, 1, 2, 3, 4, 5, 6, 7 }, {},
          "Active Poly Voices: slot0 (track 0), slot1 (track 1), slot2 (track 4), slot3 (track 3), slot4 (track 4), "
          "slot5 (track 5), slot6 (track 6), slot7 (track 7)" },
    };

    for (const auto& c : cases)
    {
        for (int s = 0; s < 8; ++s)
        {
            // One engine serves all the cases, so every slot is reset first. Slot 2 gets track 4,
            // so a text that printed the slot number as the track would fail.
            auto& voice = parts().voice().polyVoices[(size_t) s];
            voice.state = PolyVoice::free;
            voice.track = s == 2 ? 4 : s;
        }

        for (auto s : c.playing)
            parts().voice().polyVoices[(size_t) s].state = PolyVoice::playing;

        for (auto s : c.releasing)
            parts().voice().polyVoices[(size_t) s].state = PolyVoice::releasing;

        const auto text = engine().getDebugInfo();
        // The line breaks on both sides pin the whole line; without them a list with extra slots
        // at its end could still match.
        EXPECT_TRUE (text.contains (juce::String ("\n") + c.line + "\n\n-- Debug Log --")) << text;
        EXPECT_TRUE (text.contains ("Sample Rate: 44100\n"));
    }
}

TEST_F (EngineDebugInfoTest, EndsWithThePrimedStateCounters)
{
    rig.prepare (48000.0, 512);
    auto& counters = parts().voice().primedStates.counters;
    counters.held = 3;
    counters.hits = 12;
    counters.misses = 4;
    counters.saves = 2;
    counters.built = 7;
    counters.settled = true;
    counters.spreadLoads = 11;

    // The values set above all differ, so two swapped counters would show. Mismatches and the two
    // flags keep their defaults.
    EXPECT_TRUE (engine().getDebugInfo().endsWith ("No log data available.\n\n"
                                                   "Primed States: Held 3, Hits 12, Misses 4, Saves 2, Built 7, Settled true, "
                                                   "Mismatches 0, Bypass false, LoadWhole false, SpreadLoads 11"))
        << engine().getDebugInfo();
}

TEST_F (EngineDebugInfoTest, EachBufferIsTimedAtTheRateItHolds)
{
    // A 20 s file at 44.1 kHz in a 48 kHz session: the original stays at the file's rate, the
    // playable audio is at the session's.
    rig.prepare (48000.0, 512);
    // Both buffers last 20 s only at their own rates: 882000 / 44100 and 960000 / 48000. Timed at
    // the session's rate, the original would come out at about 18.4 s.
    auto& track = parts().voice().tracks[0];
    track.originalBuffer.setSize (2, 882000);
    track.fileSampleRate = 44100.0f;
    track.recordedBuffer.setSize (2, 960000);
    track.audioSampleRate = 48000.0f;

    const auto text = engine().getDebugInfo();
    EXPECT_TRUE (text.contains ("Original Buffer:\n  Number of Channels: 2\n  Number of Samples: 882000\n  Number of Seconds: 20.00s\n")) << text;
    EXPECT_TRUE (text.contains ("Recorded Buffer:\n  Number of Channels: 2\n  Number of Samples: 960000\n  Number of Seconds: 20.00s\n")) << text;
}
