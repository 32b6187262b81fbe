#include "ConformanceSession.h"

#include <gtest/gtest.h>

// The calls a strict validator makes at the edges of the audio callback: blocks longer than the
// prepared size, empty blocks, events on a block's last sample and past its end, and a note that
// starts and ends on the same sample.

namespace
{
constexpr double edgeRate = 48000.0;
constexpr int prepared = 256;
constexpr int edgeLength = 48000;
constexpr int shortBlock = 128;
}

// A host that passes more than it announced, or empty blocks between real ones, gets the output it
// would get from blocks of the announced size, whichever block a note falls in.
TEST (BlockEdgeConformance, LongerAndEmptyBlocksRenderWhatAnnouncedBlocksRender)
{
    const ConformanceSession::Score score { { 300, 60, true }, { 9000, 61, true }, { 20000, 60, false } };

    const auto renderWith = [&] (const ConformanceSession::BlockSizes& sizes)
    {
        ConformanceSession session;
        session.prepare (edgeRate, prepared);
        session.loadTrack (edgeRate);
        session.setPolyphonic (true);
        session.enableFullRack();
        return session.render (score, edgeLength, sizes);
    };

    const auto reference = renderWith ([] { return prepared; });
    ASSERT_GT (ConformanceSession::rms (reference), 0.05);

    struct Case
    {
        const char* name;
        std::vector<int> pattern;   // block sizes, repeated
    };

    const Case cases[] = {
        { "four times the prepared size", { 4 * prepared } },
        { "one sample more than prepared", { prepared + 1 } },
        { "empty blocks between announced ones", { 0, prepared, 0, 0, 100 } },
        { "one long block, then short ones", { 3000, 1, 7 } },
    };

    for (const auto& c : cases)
    {
        size_t next = 0;
        const auto output = renderWith ([&] { return c.pattern[next++ % c.pattern.size()]; });
        EXPECT_LE (ConformanceSession::largestDifference (reference, output), 1.0e-6f) << c.name;
    }
}

// An event on the last sample of a block plays there; one that a host places past the end of the
// block is not lost but plays on that last sample; a note-off that arrives in an empty block still
// releases its note.
TEST (BlockEdgeConformance, EventsAtAndPastTheEndOfABlockAreKept)
{
    const auto firstSound = [] (const juce::AudioBuffer<float>& audio)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (audio.getSample (0, i) != 0.0f)
                return i;

        return -1;
    };

    const auto play = [&] (int eventOffset)
    {
        ConformanceSession session;
        session.prepare (edgeRate, shortBlock);
        session.loadTrack (edgeRate);
        session.setPolyphonic (true);
        session.render ({}, 4 * shortBlock, [] { return shortBlock; });

        // One block whose MIDI buffer holds the event where the host put it.
        juce::AudioBuffer<float> audio (2, shortBlock);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), eventOffset);
        session.processor->processBlock (audio, midi);
        const auto after = session.render ({}, 12000, [] { return shortBlock; });

        juce::AudioBuffer<float> whole (2, shortBlock + after.getNumSamples());
        for (int c = 0; c < 2; ++c)
        {
            whole.copyFrom (c, 0, audio, c, 0, shortBlock);
            whole.copyFrom (c, shortBlock, after, c, 0, after.getNumSamples());
        }

        return whole;
    };

    const auto onLastSample = play (shortBlock - 1);
    const auto pastTheEnd = play (shortBlock + 40);
    const auto atStart = play (0);

    ASSERT_GE (firstSound (atStart), 0) << "the chop plays";
    EXPECT_EQ (firstSound (onLastSample) - firstSound (atStart), shortBlock - 1);
    EXPECT_EQ (ConformanceSession::largestDifference (onLastSample, pastTheEnd), 0.0f);
}

TEST (BlockEdgeConformance, ANoteOffInAnEmptyBlockReleasesItsNote)
{
    ConformanceSession session;
    session.prepare (edgeRate, prepared);
    session.loadTrack (edgeRate);
    session.setPolyphonic (true);
    session.processor->tracks[0].triggerMode.mode = 1;   // gate: the key's release ends the chop

    session.render ({ { 100, 60, true } }, 8 * prepared, [] { return prepared; });
    ASSERT_TRUE (session.processor->heldNotes[60].load());

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    session.processor->processBlock (empty, midi);
    EXPECT_FALSE (session.processor->heldNotes[60].load());

    const auto after = session.render ({}, 12000, [] { return prepared; });
    EXPECT_EQ (ConformanceSession::rms (after, 0, 9000), 0.0) << "released, the gated chop is silent";
}

// Note-on and note-off on the same sample: a gated chop opens and closes at once, a one-shot plays
// on; either way nothing sticks and nothing breaks.
TEST (BlockEdgeConformance, NoteOnAndOffOnTheSameSample)
{
    struct Case
    {
        const char* name;
        int triggerMode;
        bool poly;
        bool plays;
    };

    const Case cases[] = {
        { "one-shot, track voice", 0, false, true },
        { "one-shot, polyphonic", 0, true, true },
        { "gated, track voice", 1, false, false },
        { "gated, polyphonic", 1, true, false },
    };

    for (const auto& c : cases)
    {
        ConformanceSession session;
        session.prepare (edgeRate, prepared);
        session.loadTrack (edgeRate);
        session.setPolyphonic (c.poly);
        session.processor->tracks[0].triggerMode.mode = c.triggerMode;

        const auto output = session.render ({ { 1000, 60, true }, { 1000, 60, false } }, edgeLength, [] { return prepared; });
        const auto later = ConformanceSession::rms (output, 0, 12000);

        EXPECT_FALSE (session.processor->heldNotes[60].load()) << c.name;
        EXPECT_EQ (later > 0.01, c.plays) << c.name << ": RMS " << later << " a quarter second on";
    }
}
