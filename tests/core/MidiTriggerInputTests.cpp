/*
 * Drives the engine's MIDI step with hand-made messages and checks the triggers it queues, the
 * keys it marks as held, and the values it writes for explore, mapped controllers and MIDI learn.
 * The helpers edit the processor's model, a block without MIDI lets the engine pick the edit up,
 * and play() then runs the MIDI step alone, so the triggers can be read before a block entry
 * consumes them. A test that changes chops or the page therefore has to run a block before it
 * plays a key. The last two tests go through processBlock() instead, because what they check
 * surrounds the MIDI step.
 */
#include "engine/trigger/MidiTriggerInput.h"
#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"

#include <gtest/gtest.h>

#if defined (__x86_64__) || defined (__i386__)
 #include <xmmintrin.h>
#endif

namespace
{
using Message = juce::MidiMessage;

class MidiInputTest : public ProcessorEngineTest
{
protected:
    void SetUp() override
    {
        processor->prepareToPlay (48000.0, 256);
    }

    // The session model the key map reads; the next block entry picks it up.
    void showPage (int page) { processor->activePage = page; runBlock(); }

    // One whole audio callback without MIDI: the block entry picks up the model.
    void runBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);
    }

    // Reads the whole saved-chop record, changes only its count and stores it back. The key map
    // sees the new count only once a block has run, so callers follow this with showPage() or
    // runBlock().
    void setSavedChops (int track, int count)
    {
        auto saved = processor->tracks[(size_t) track].savedChops.get();
        saved.count = count;
        processor->tracks[(size_t) track].savedChops.store (saved);
    }

    // `count` chop points, the first at firstPercent, the rest after it.
    void setChopPoints (int track, int count, double firstPercent)
    {
        auto& record = processor->tracks[(size_t) track];
        auto points = record.chopPoints.get();
        points.analysisValid = true;

        // Every slot up to the capacity is written, so no point of an earlier case survives. The
        // points lie half a percent apart: with firstPercent 12 and count 5, the ones in use are
        // at 12, 12.5, 13, 13.5 and 14.
        for (int i = 0; i < Model::ChopPoints::capacity; ++i)
            points.points[(size_t) i] = { firstPercent + i * 0.5, i < count ? 1 : 1000, 0.0, false, false };

        record.chopPoints.store (points);
        // The count is kept apart from the points, so both have to be set together.
        record.chopCount.chopCount = count;
    }

    void setFlags (int track, bool polyphonic, bool velocityToVolume)
    {
        processor->tracks[(size_t) track].polyphony.isPolyphonic = polyphonic;
        processor->tracks[(size_t) track].velocityToVolume.enabled = velocityToVolume;
    }

    // The audio callback's MIDI step for one block with these messages (each at its sample
    // offset), on inputs that start empty; what it leaves is what the block entry then consumes.
    void play (std::initializer_list<std::pair<Message, int>> messages)
    {
        // Both routes a note can take start empty: the single pending slot and the note-on list.
        // Without this, a key that plays nothing would read back the code of the case before it.
        // The offset and gain of the pending slot are not reset, so they mean something only when
        // a code was queued.
        auto& triggers = parts().trigger().triggers;
        triggers.pending.code = TriggerCodes::none;
        triggers.pending.key = -1;
        triggers.noteOns.clear();
        triggers.noteOffs.clear();
        triggers.releases = {};

        juce::MidiBuffer midi;
        for (const auto& [message, offset] : messages)
            midi.addEvent (message, offset);

        // The mark lasts until the function returns and so covers the whole MIDI step.
        const auto mark = engine().markAudioThread();
        engine().midiInput (processor->midiMapping.take()).handleBlock (midi);
    }

    TriggerCode pendingCode() { return parts().trigger().triggers.pending.code.load(); }
};

constexpr auto none = TriggerCodes::none;
}

// On a track page, key 60 is the first saved chop and the chops follow without a gap. With 3 saved
// chops, keys 60 to 62 play those and keys 63 to 67 play chops 0 to 4. Key 68 is chop 68 - 60 - 3
// = 5, which exists only when the first point lies past the start, because the region before it
// then counts as a chop too.
TEST_F (MidiInputTest, TrackPageKeysPlaySavedChopsThenChops)
{
    struct Case { double firstPoint; int key; TriggerCode expected; const char* name; };
    const Case cases[] = {
        { 0.0, 60, TriggerCodes::savedChop (0, 0), "first saved chop" },
        { 0.0, 62, TriggerCodes::savedChop (0, 2), "last saved chop" },
        { 0.0, 63, TriggerCodes::chop (0, 0), "first chop after the saved chops" },
        { 0.0, 67, TriggerCodes::chop (0, 4), "last chop" },
        { 0.0, 68, none, "past the chops" },
        { 12.0, 68, TriggerCodes::chop (0, 5), "a first point past the start adds the region before it" },
        { 0.0, 59, none, "below the keyboard" },
    };

    setSavedChops (0, 3);
    showPage (1);

    for (const auto& c : cases)
    {
        setChopPoints (0, 5, c.firstPoint);
        // The key map must pick up this case's points before the key is played.
        runBlock();
        play ({ { Message::noteOn (1, c.key, (juce::uint8) 100), 7 } });

        EXPECT_EQ (pendingCode(), c.expected) << c.name;
        // A key counts as held even when it plays nothing, as 59 does here.
        EXPECT_TRUE (processor->heldNotes[(size_t) c.key]) << c.name;

        if (c.expected != none)
        {
            EXPECT_EQ (parts().trigger().triggers.pending.key, c.key) << c.name;
            EXPECT_EQ (parts().trigger().triggers.pending.offset, 7) << c.name;
            EXPECT_FLOAT_EQ (parts().trigger().triggers.pending.gain, 100.0f / 127.0f) << c.name;
        }
    }
}

// The keys end before the chops do. With 10 saved chops, key 123 is chop 123 - 60 - 10 = 53. Key
// 124 would be chop 54, which is among the 64 set here but still plays nothing.
TEST_F (MidiInputTest, TheHighestKeysOfATrackPagePlayNothing)
{
    setSavedChops (2, 10);
    setChopPoints (2, 64, 0.0);
    showPage (3);

    play ({ { Message::noteOn (1, 123, 1.0f), 0 } });
    EXPECT_EQ (pendingCode(), TriggerCodes::chop (2, 53));

    play ({ { Message::noteOn (1, 124, 1.0f), 0 } });
    EXPECT_EQ (pendingCode(), none);
}

// The performance page numbers the saved chops of the tracks in one run, here 4 * 20 = 80 of them,
// and bank 1 starts at index 64. Key 75 is therefore index 79, the last one, and key 76 is index
// 80, past the end.
TEST_F (MidiInputTest, ThePerformancePageWalksTheTracksInBanks)
{
    for (int t = 0; t < 4; ++t)
        setSavedChops (t, 20);

    processor->performanceKeyBank = 1;   // the block entry hands it to the key map
    showPage (0);

    struct Case { int key; TriggerCode expected; };
    const Case cases[] = {
        { 60, TriggerCodes::savedChop (3, 4) },    // 64 - 3 * 20
        { 75, TriggerCodes::savedChop (3, 19) },
        { 76, none },                               // past the last saved chop of every track
    };

    for (const auto& c : cases)
    {
        play ({ { Message::noteOn (1, c.key, 1.0f), 0 } });
        EXPECT_EQ (pendingCode(), c.expected) << c.key;
    }
}

// Polyphonic notes go to a list of 32 entries and leave the pending slot alone. The 33 keys run
// from 60 to 92 and each offset equals the note's place in the list, so entry 31 is key 91 and the
// note of key 92 is the one dropped.
TEST_F (MidiInputTest, PolyphonyFillsTheNoteOnListAndDropsThe33rd)
{
    setSavedChops (0, 20);
    setChopPoints (0, 20, 0.0);
    setFlags (0, true, false);
    showPage (1);

    // play() takes a fixed list of messages, so the run of keys built in a loop repeats its steps
    // here.
    juce::MidiBuffer midi;
    auto& triggers = parts().trigger().triggers;
    triggers.noteOns.clear();

    for (int key = 60; key < 60 + 33; ++key)
        midi.addEvent (Message::noteOn (1, key, 0.5f), key - 60);

    {
        const auto mark = engine().markAudioThread();
        engine().midiInput (processor->midiMapping.take()).handleBlock (midi);
    }

    ASSERT_EQ (triggers.noteOns.count, 32);
    EXPECT_EQ (triggers.noteOns.entries[19].code, TriggerCodes::savedChop (0, 19));
    // Entries 0 to 19 are the saved chops, which makes entry 31 chop 31 - 20 = 11.
    EXPECT_EQ (triggers.noteOns.entries[31].code, TriggerCodes::chop (0, 11));
    EXPECT_EQ (triggers.noteOns.entries[31].offset, 31);
    EXPECT_EQ (triggers.noteOns.entries[0].gain, 1.0f) << "velocity to volume is off";
    EXPECT_EQ (triggers.pending.code.load(), TriggerCodes::none);
}

// Without polyphony a block keeps one pending note. A note-off in the same block does not take
// back the start before it: both are left for the block entry, the note-off with its own offset.
TEST_F (MidiInputTest, NoteOrderWithinABlock)
{
    setSavedChops (0, 5);
    showPage (1);

    play ({ { Message::noteOn (1, 60, 1.0f), 0 }, { Message::noteOff (1, 60), 10 } });
    EXPECT_EQ (pendingCode(), TriggerCodes::savedChop (0, 0));
    ASSERT_EQ (parts().trigger().triggers.noteOffs.count, 1);
    EXPECT_EQ (parts().trigger().triggers.noteOffs.entries[0].key, 60);
    EXPECT_EQ (parts().trigger().triggers.noteOffs.entries[0].offset, 10);
    EXPECT_FALSE (processor->heldNotes[60]);

    play ({ { Message::noteOn (1, 60, 1.0f), 0 }, { Message::noteOn (1, 61, 1.0f), 5 } });
    EXPECT_EQ (pendingCode(), TriggerCodes::savedChop (0, 1)) << "the later note wins";

    play ({ { Message::noteOn (1, 62, (juce::uint8) 0), 3 } });
    EXPECT_EQ (pendingCode(), none) << "velocity 0 is a note-off";
    // play() emptied the list first, so this one entry comes from the velocity 0 message.
    EXPECT_EQ (parts().trigger().triggers.noteOffs.count, 1);
}

// While explore is active on the shown track, a key sets a value instead of choosing a chop: its
// distance from key 60. Parameter 1 takes only -24 to 24, so keys 35 and 85 are refused and
// trigger nothing. Parameter 2 takes the whole keyboard, -60 to 67. Parameter 7 accepts key 40 but
// stores 0, not -20.
TEST_F (MidiInputTest, ExploreSetsTheExploredValueAndRestartsTheSavedChop)
{
    showPage (3);
    auto& explore = processor->explore;
    explore.track = 2;
    explore.savedChopIndex = 4;
    explore.active = true;

    struct Case { int parameter; int key; bool accepted; float value; };
    const Case cases[] = {
        { 1, 36, true, -24.0f }, { 1, 84, true, 24.0f }, { 1, 35, false, 0.0f }, { 1, 85, false, 0.0f },
        { 0, 60, true, 0.0f }, { 2, 0, true, -60.0f }, { 2, 127, true, 67.0f }, { 7, 40, true, 0.0f },
    };

    for (const auto& c : cases)
    {
        explore.parameter = c.parameter;
        // No accepted case gives 99, so a value left untouched can be told from one set to 0.
        explore.value = 99.0f;
        // The counter keeps rising over the cases, so each one compares with its own start.
        const auto counter = explore.changeCounter.load();

        play ({ { Message::noteOn (1, c.key, 1.0f), 2 } });

        const auto label = "parameter " + std::to_string (c.parameter) + " key " + std::to_string (c.key);
        EXPECT_EQ (pendingCode(), c.accepted ? TriggerCodes::savedChop (2, 4) : none) << label;
        EXPECT_EQ (explore.value.load(), c.accepted ? c.value : 99.0f) << label;
        EXPECT_EQ (explore.changeCounter.load(), counter + (c.accepted ? 1 : 0)) << label;
        EXPECT_EQ (parts().trigger().triggers.noteOns.count, 0) << label;
    }

    // Explore stays active on track 2; only the shown track changes.
    setSavedChops (0, 1);
    showPage (1);   // another page: notes play as usual
    play ({ { Message::noteOn (1, 60, 1.0f), 0 } });
    EXPECT_EQ (pendingCode(), TriggerCodes::savedChop (0, 0));
}

// One processor goes through all the rows, so each row also states what the earlier ones left
// behind, and their order matters. The bend has to be exact at its centre: 8192 gives 0 while 0
// and 16383 give -24 and 24, although there are 8192 steps below the centre and 8191 above it.
TEST_F (MidiInputTest, MappedControllersAndPitchBendSetTheShownTrack)
{
    // No block runs after this: the mapped controllers have to follow the page without one, unlike
    // the key map.
    processor->activePage = 2;
    auto mapping = processor->midiMapping.get();
    mapping.bindings[MidiMapping::speedTarget] = { MidiBinding::controlChange, 1, 1, 0 };
    mapping.bindings[MidiMapping::tempoTarget] = { MidiBinding::controlChange, 7, 1, 0 };
    mapping.bindings[MidiMapping::pitchTarget] = { MidiBinding::pitchBend, -1, 1, 0 };
    processor->midiMapping.store (mapping);

    auto& shown = processor->tracks[1];

    struct Case { Message message; float speed; float pitch; float tempo; const char* name; };
    const Case cases[] = {
        { Message::controllerEvent (1, 1, 127), 24.0f, 0.0f, 0.0f, "speed up" },
        { Message::controllerEvent (3, 1, 0), -24.0f, 0.0f, 0.0f, "speed down on any channel" },
        { Message::controllerEvent (1, 1, 64), 64.0f / 127.0f * 48.0f - 24.0f, 0.0f, 0.0f, "speed middle" },
        { Message::controllerEvent (1, 7, 127), 64.0f / 127.0f * 48.0f - 24.0f, 0.0f, 120.0f, "tempo up" },
        { Message::pitchWheel (1, 8192), 64.0f / 127.0f * 48.0f - 24.0f, 0.0f, 120.0f, "bend centre" },
        { Message::pitchWheel (1, 0), 64.0f / 127.0f * 48.0f - 24.0f, -24.0f, 120.0f, "bend down" },
        { Message::pitchWheel (1, 16383), 64.0f / 127.0f * 48.0f - 24.0f, 24.0f, 120.0f, "bend up" },
        { Message::controllerEvent (1, 2, 127), 64.0f / 127.0f * 48.0f - 24.0f, 24.0f, 120.0f, "unmapped controller" },
    };

    for (const auto& c : cases)
    {
        play ({ { c.message, 0 } });
        EXPECT_FLOAT_EQ (shown.speed.speedSemitone.load(), c.speed) << c.name;
        EXPECT_FLOAT_EQ (shown.pitch.pitchSemitone.load(), c.pitch) << c.name;
        EXPECT_FLOAT_EQ (shown.tempo.bpmPlusMinus.load(), c.tempo) << c.name;
    }

    // The range 0 to 127 has no middle value, so controller value 64 lands slightly above 0.
    EXPECT_NEAR (64.0f / 127.0f * 48.0f - 24.0f, 0.189f, 0.001f);
    EXPECT_EQ (processor->tracks[0].speed.speedSemitone.load(), 0.0f);
}

// Two changes in one block and a third in the next share one queued job: the posted flag stays set
// until the refresh has run on the message thread, and no second job is queued meanwhile.
TEST_F (MidiInputTest, MappedChangesReachTheSavedStateThroughOneRefresh)
{
    auto mapping = processor->midiMapping.get();
    mapping.bindings[MidiMapping::speedTarget] = { MidiBinding::controlChange, 1, 1, 0 };
    processor->midiMapping.store (mapping);
    parts().voice().messageThreadQueue.drain();   // the engine's own jobs from the preparation

    play ({ { Message::controllerEvent (1, 1, 10), 0 }, { Message::controllerEvent (1, 1, 20), 1 } });
    EXPECT_TRUE (parts().trigger().mappedValueRefreshPosted);
    EXPECT_EQ (parts().voice().messageThreadQueue.getNumPending(), 1);

    play ({ { Message::controllerEvent (1, 1, 30), 0 } });
    EXPECT_EQ (parts().voice().messageThreadQueue.getNumPending(), 1) << "one refresh waits at a time";

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! parts().trigger().mappedValueRefreshPosted.load(); }, 2000));
}

// Controller 123 is the MIDI all-notes-off message. It releases the keys and, as the first
// controller of the block, is also what learn catches. The catch sets the target back to -1, so
// controller 5 after it finds no learn waiting.
TEST_F (MidiInputTest, AllNotesOffReleasesEverythingAndIsCaughtByLearn)
{
    processor->heldNotes[64] = true;
    processor->midiLearn.target = 1;

    play ({ { Message::controllerEvent (4, 123, 0), 0 }, { Message::controllerEvent (1, 5, 0), 1 } });

    EXPECT_TRUE (parts().trigger().triggers.releases.allKeys);
    EXPECT_FALSE (processor->heldNotes[64]);
    EXPECT_EQ (processor->midiLearn.target, -1);
    EXPECT_EQ (processor->midiLearn.learnedTarget, 1);
    EXPECT_EQ (processor->midiLearn.learnedSource, MidiBinding::controlChange);
    EXPECT_EQ (processor->midiLearn.learnedCc, 123) << "only the first controller of a learn is caught";
    EXPECT_EQ (processor->midiLearn.learnedChannel, 4);

    processor->midiLearn.target = 2;
    play ({ { Message::pitchWheel (16, 9000), 0 } });
    EXPECT_EQ (processor->midiLearn.learnedTarget, 2);
    EXPECT_EQ (processor->midiLearn.learnedSource, MidiBinding::pitchBend);
    // A pitch bend has no controller number, which -1 stands for.
    EXPECT_EQ (processor->midiLearn.learnedCc, -1);
    EXPECT_EQ (processor->midiLearn.learnedChannel, 16);
}

TEST_F (MidiInputTest, BeforeBootCompletesMidiIsIgnoredAndTheOutputCleared)
{
    setSavedChops (0, 2);
    showPage (1);
    // Set only after showPage(), whose block has to run with boot complete to pick up the page.
    processor->bootComplete = false;

    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 64);

    juce::MidiBuffer midi;
    midi.addEvent (Message::noteOn (1, 60, 1.0f), 0);
    parts().trigger().triggers.pending.code = none;
    processor->processBlock (buffer, midi);

    EXPECT_EQ (pendingCode(), none);
    EXPECT_FALSE (processor->heldNotes[60]);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

#if defined (__x86_64__) || defined (__i386__)
// The block has to hand the thread back as it found it. Both bits are cleared first, because with
// them already set the check inside the block would prove nothing. The whole register is compared
// afterwards, so its sticky exception flags count too.
TEST_F (MidiInputTest, TheFloatingPointModeIsRestoredAfterTheBlock)
{
    const auto before = _mm_getcsr();
    _mm_setcsr (before & ~0x8040u);   // flush-to-zero and denormals-are-zero off
    const auto modeOutside = _mm_getcsr();

    // A queued command runs inside the block entry, so it sees the mode of the whole block.
    unsigned int modeInside = 0;
    // The task writes to a local through a reference, so it has to run before the test returns;
    // the first block below runs it.
    engine().queueTask ([&modeInside] (RealtimeManager&) { modeInside = _mm_getcsr(); });

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (Message::noteOn (1, 60, 1.0f), 0);
    processor->processBlock (buffer, midi);

    EXPECT_EQ (modeInside & 0x8040u, 0x8040u) << "flush-to-zero and denormals-are-zero during the block";
    EXPECT_EQ (_mm_getcsr(), modeOutside);

    // The early return of a block without samples restores it too.
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    EXPECT_EQ (_mm_getcsr(), modeOutside);

    // Later tests on this thread need the mode it started with.
    _mm_setcsr (before);
}
#endif
