/*
 * Checks how saved plugin state is read back, from XML text into a SessionModel and from a host's
 * blob into a running PluginProcessor. The StateReaderTest cases build or hand-write an
 * InternalState tree, run it through PluginStateReader, and inspect the model for round-trip
 * equality, defaults, clamps and repairs. The StateBlobBounds cases stay below that level and give
 * raw text to BoundedXml, which answers with a null element or a depth of -1 for what it refuses.
 * The AppliedStateTest cases write a session with HostStateBlob, hand it to the processor and look
 * at tracks, dialogs and files on disk. The table-driven tests start a fresh session for each row,
 * so rows can be added or reordered freely.
 */
#include "SessionStateSupport.h"

#include "core/ApplicationPaths.h"
#include "processor/PluginProcessor.h"
#include "state/BoundedXml.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateReader.h"
#include "state/PluginStateTree.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "support/EngineParts.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{
// Serves as the comparison form of the round trip: the same text goes to the reader and later
// stands for the whole saved state.
juce::String stateText (const SessionModel& session)
{
    return HostStateBlob::snapshotText (session);
}

// Gives an invalid tree when the text does not parse, so a caller has to check isValid(). It uses
// the framework's own parser and not BoundedXml, which suits the well-formed texts written in
// these tests.
juce::ValueTree parse (const juce::String& xml)
{
    const auto element = juce::parseXML (xml);
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

// A session at its defaults with `internalStateXml` read over it.
std::unique_ptr<SessionModel> restored (const juce::String& internalStateXml)
{
    // Starting from the defaults lets a row tell a value the reader set from one it left alone.
    auto session = SessionStateSupport::makeDefaultSession();
    const auto state = parse (internalStateXml);
    // A non-fatal check: a typing mistake in a row's XML is reported together with its text, and
    // the remaining rows still run.
    EXPECT_TRUE (state.isValid()) << internalStateXml;
    PluginStateReader::restoreInternalState (*session, state);
    return session;
}

class StateReaderTest : public ::testing::Test
{
protected:
    // A fixture member, so it is in place before the test body starts and goes away after every
    // session the body made.
    ScopedTemporaryHome home;
};
}

//==============================================================================
TEST_F (StateReaderTest, NothingIsLostFromWriteToReadToWrite)
{
    // Three seeds give three different sets of values; the trace below names the seed in a
    // failure, which is enough to reproduce it.
    for (const std::uint32_t seed : { 3u, 91u, 5150u })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto original = SessionStateSupport::makeDefaultSession();
        SessionStateSupport::randomise (*original, seed);

        // Made bare and not with the defaults helper, so equality with the original has to come
        // from what the reader stored. The text is taken while the original's metronome still has
        // its random setting; it is switched off only afterwards, for the comparison.
        const auto copy = std::make_unique<SessionModel>();
        PluginStateReader::restoreInternalState (*copy, parse (stateText (*original)));

        // Documented: a restored metronome is off. Combination stamps are renumbered 1, 2, ... in
        // their order of use, which the text keeps.
        original->clickTrack.enabled = false;
        // The two checks cover different mistakes. Equal texts show that a second save changes
        // nothing, but a field the writer omits would be missing from both; the field comparison
        // finds that one. EXPECT_TRUE with == keeps a failure from printing both complete texts.
        EXPECT_TRUE (stateText (*copy) == stateText (*original));
        SessionStateSupport::expectSameSession (*original, *copy);
    }
}

// Puts four sections of one random session over another, then expects each section of the result
// to equal the one from the session it should have come from.
TEST_F (StateReaderTest, APartialStateChangesOnlyItsSections)
{
    const auto before = SessionStateSupport::makeDefaultSession();
    const auto other = SessionStateSupport::makeDefaultSession();
    SessionStateSupport::randomise (*before, 11);
    SessionStateSupport::randomise (*other, 12);
    // Off in both sessions, so the rule that a metronome comes back off cannot show up as a
    // difference between sections.
    before->clickTrack.enabled = other->clickTrack.enabled = false;

    // Both trees are taken before the restore, because the restore writes into `before` itself and
    // its earlier values would be gone.
    const auto beforeTree = PluginStateTree::createInternalStateTree (*before);
    const auto otherTree = PluginStateTree::createInternalStateTree (*other);

    juce::ValueTree partial ("InternalState");

    // A ValueTree node has one parent. Without createCopy() the sections would be moved out of
    // otherTree, which is still needed as the expected side below. Two tracks that are not
    // neighbours are chosen, so a restore that spills into other tracks is noticed.
    for (const auto* name : { "ReelTitleTree", "MidiMappingTree", "TrackState_1", "TrackState_4" })
        partial.appendChild (otherTree.getChildWithName (name).createCopy(), nullptr);

    PluginStateReader::restoreInternalState (*before, partial);
    const auto after = PluginStateTree::createInternalStateTree (*before);

    // Walks the result and not the partial tree, so untouched sections are checked as well:
    // MidiMappingTree is in the partial state and is compared with otherTree, TrackState_2 is not
    // and is compared with beforeTree.
    for (const auto& section : after)
    {
        const auto name = section.getType();
        const auto& expected = partial.getChildWithName (name).isValid() ? otherTree : beforeTree;
        EXPECT_TRUE (section.isEquivalentTo (expected.getChildWithName (name))) << name.toString();
    }
}

TEST_F (StateReaderTest, GlobalSectionsTakeTheirDefaultsAndLimits)
{
    // A row is a trace label, a complete InternalState text and the checks on the session restored
    // from it.
    struct Row { const char* name; const char* xml; std::function<void (const SessionModel&)> check; };

    const Row rows[] = {
        { "metronome restored off", "<InternalState><ClickTrackTree version=\"1\" enabled=\"1\" bpm=\"90\"/></InternalState>",
          [] (const SessionModel& s)
          {
              // The text says enabled="1" and the result is still off. The volume is absent from a
              // section that is present, and reads as 0.6.
              EXPECT_FALSE (s.clickTrack.enabled);
              EXPECT_EQ (s.clickTrack.bpm.load(), 90.0f);
              EXPECT_EQ (s.clickTrack.volume.load(), 0.6f);
              EXPECT_EQ (s.presetName.get(), "Default Preset") << "sections not in the state keep their value";
          } },
        { "preset name needs the dirty flag", "<InternalState><PresetTree version=\"1\" presetName=\"X\"/></InternalState>",
          [] (const SessionModel& s)
          {
              // The name "X" is in the text but is not taken, because the attribute for the dirty
              // flag is missing. The result is "Unnamed Preset", which differs from the "Default
              // Preset" of a session whose preset section was never read.
              EXPECT_FALSE (s.isPresetDirty);
              EXPECT_EQ (s.presetName.get(), "Unnamed Preset");
          } },
        { "fades clamped, absent ones default", "<InternalState><SamplerEngineConfigTree version=\"1\" chopFadeInSeconds=\"2\" "
                                                "chopFadeOutSeconds=\"-1\" declickFadeSeconds=\"nan\" retriggerCrossfadeSeconds=\"0.2\"/></InternalState>",
          [] (const SessionModel& s)
          {
              // A fade of 2 stops at 0.5, one of -1 at 0, and the retrigger crossfade of 0.2 at
              // its own lower limit of 0.05. A NaN cannot be clamped, since it compares false with
              // both limits, and reads as 0.015. The loop crossfade is absent and reads as 0.003.
              EXPECT_EQ (s.samplerEngineConfig.chopFadeInSeconds.load(), 0.5f);
              EXPECT_EQ (s.samplerEngineConfig.chopFadeOutSeconds.load(), 0.0f);
              EXPECT_EQ (s.samplerEngineConfig.declickFadeSeconds.load(), 0.015f);
              EXPECT_EQ (s.samplerEngineConfig.loopCrossfadeSeconds.load(), 0.003f);
              EXPECT_EQ (s.samplerEngineConfig.retriggerCrossfadeSeconds.load(), 0.05f);
          } },
        { "page and stop key limited", "<InternalState><ActivePageTree version=\"1\" activePage=\"12\"/><StopKeyTree version=\"1\" key=\"5\"/>"
                                       "<PerformanceForceMidiHoldTree version=\"1\"/></InternalState>",
          [] (const SessionModel& s)
          {
              // Page 12 ends at 9 and stop key 5 at 1. The hold section carries a version but no
              // enabled attribute, and that reads as on.
              EXPECT_EQ (s.activePage.load(), 9);
              EXPECT_EQ (s.stopKey.key.load(), 1);
              EXPECT_TRUE (s.performanceForceMidiHold.isEnabled);
          } },
        { "drum machine without entries", "<InternalState><DrumMachineTree version=\"1\" stepCount=\"20\" swing=\"1.5\"/></InternalState>",
          [] (const SessionModel& s)
          {
              const auto& machine = s.drumMachine.get();
              // With no entry in the text the machine gets a list of 21 and selects index 1. A
              // step count of 20 is not kept but becomes 32, and a swing of 1.5 stops at 1.
              EXPECT_EQ (machine.entries.size(), 21u);
              EXPECT_EQ (machine.activeIndex, 1);
              EXPECT_EQ (machine.stepCount, 32);
              EXPECT_EQ (machine.swing, 1.0f);
          } },
        { "drum entries clamped, selection within them", "<InternalState><DrumMachineTree version=\"1\" activeIndex=\"40\">"
                                                         "<DrumPresetEntry kind=\"7\" genreIndex=\"25\"/><DrumPresetEntry kind=\"0\" genreIndex=\"-4\"/>"
                                                         "</DrumMachineTree></InternalState>",
          [] (const SessionModel& s)
          {
              const auto& machine = s.drumMachine.get();
              // Fatal, because the lines below index the entries. It leaves only this lambda, so
              // the loop goes on to the next row.
              ASSERT_EQ (machine.entries.size(), 2u);
              EXPECT_EQ (machine.entries[0].kind, 2);
              EXPECT_EQ (machine.entries[0].genreIndex, 19);
              EXPECT_EQ (machine.entries[1].genreIndex, -1);
              // The text asks for index 40; with two entries the last one, index 1, is selected.
              EXPECT_EQ (machine.activeIndex, 1);
          } },
        { "bindings: later wins, source required, ranges", "<InternalState><MidiMappingTree version=\"1\">"
                                                          "<MidiBinding target=\"pitchSemitone\" source=\"1\" cc=\"10\"/>"
                                                          "<MidiBinding target=\"pitchSemitone\" source=\"1\" cc=\"900\" channel=\"40\"/>"
                                                          "<MidiBinding target=\"speedSemitone\" cc=\"5\"/>"
                                                          "</MidiMappingTree></InternalState>",
          [] (const SessionModel& s)
          {
              const auto& mapping = s.midiMapping.get();
              // Both pitch bindings name the same target and the second replaces the first, so cc
              // 10 is gone. The winner is then limited: cc 900 to 127, channel 40 to 16. The speed
              // binding has a cc but no source and therefore stays unbound.
              EXPECT_EQ (mapping.bindings[MidiMapping::pitchTarget].cc, 127);
              EXPECT_EQ (mapping.bindings[MidiMapping::pitchTarget].channel, 16);
              EXPECT_EQ (mapping.bindings[MidiMapping::speedTarget].source, MidiBinding::unbound);
          } },
        { "stem cache outside the session dropped", "<InternalState><SessionTree version=\"1\" sessionNumber=\"12345\"/>"
                                                    "<StemCacheTree version=\"3\"><StemCacheTrack trackIndex=\"2\" stemsSaved=\"1\" folderPath=\"/etc\">"
                                                    "<DrumsFile sampleRate=\"1e9\" peakScale=\"50\"/></StemCacheTrack>"
                                                    "<StemCacheTrack trackIndex=\"9\" identityKey=\"x\"/></StemCacheTree></InternalState>",
          [] (const SessionModel& s)
          {
              // A folder outside the session takes the stemsSaved flag down with it, while the
              // record's file values are still read and limited: 1e9 to 384000 and 50 to 1. The
              // entry for track 9 has no place among the tracks 0 to 8, so the loop checks that
              // its key "x" landed in no record.
              const auto& record = s.stemCacheTable[2];
              EXPECT_TRUE (record.folderPath.isEmpty());
              EXPECT_FALSE (record.stemsSaved);
              EXPECT_EQ (record.DrumsFile.sampleRate, 384000.0);
              EXPECT_EQ (record.DrumsFile.peakScale, 1.0f);
              for (const auto& other : s.stemCacheTable)
                  EXPECT_TRUE (other.identityKey.isEmpty());
          } },
        { "a stem scale that is no written gain reads as 1", "<InternalState><StemCacheTree version=\"3\"><StemCacheTrack trackIndex=\"0\">"
                                                             "<VocalsFile peakScale=\"1e-40\"/><DrumsFile peakScale=\"0.5\"/>"
                                                             "<BassFile peakScale=\"0\"/><OtherFile peakScale=\"1\"/></StemCacheTrack></StemCacheTree></InternalState>",
          [] (const SessionModel& s)
          {
              const auto& record = s.stemCacheTable[0];
              // 1e-40 lies below the smallest normal float, about 1.2e-38, and its reciprocal 1e40
              // is above the largest, about 3.4e38. Zero has no finite reciprocal at all. Both
              // therefore read as 1, while 0.5 and 1 are kept.
              EXPECT_EQ (record.VocalsFile.peakScale, 1.0f) << "a denormal would make every sample infinite";
              EXPECT_EQ (record.DrumsFile.peakScale, 0.5f);
              EXPECT_EQ (record.BassFile.peakScale, 1.0f);
              EXPECT_EQ (record.OtherFile.peakScale, 1.0f);
          } },
        { "stem cache of a session track kept", "<InternalState><SessionTree version=\"1\" sessionNumber=\"12345\"/>"
                                                "<StemCacheTree version=\"3\"><StemCacheTrack trackIndex=\"0\" stemsSaved=\"1\"/></StemCacheTree></InternalState>",
          [] (const SessionModel& s)
          {
              EXPECT_TRUE (s.stemCacheTable[0].stemsSaved) << "no folder yet is no folder to doubt";
          } },
        { "a state without version forgets the stem cache", "<InternalState><StemCacheTree/></InternalState>",
          [] (const SessionModel& s)
          {
              for (const auto& record : s.stemCacheTable)
                  EXPECT_TRUE (record.isEmpty());
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The session is a temporary that lives until the end of this full expression, so the
        // reference stays valid during the check but must not be stored by it.
        row.check (*restored (row.xml));
    }
}

TEST_F (StateReaderTest, TrackSectionsTakeTheirDefaultsAndLimits)
{
    // Here a row holds only the sections of one track; the loop below puts them inside a
    // TrackState_1 element.
    struct Row { const char* name; const char* sections; std::function<void (const TrackRecord&)> check; };

    // The three stem mode rows belong together. 19 (16 + 2 + 1) names two stems and is kept, 31
    // (16 + 15) names all of them and becomes 0, and 20 (16 + 4), with a single low bit set,
    // becomes the plain mode 3.
    const Row rows[] = {
        { "speed, pitch, key and counts clamped", "<SpeedTree version=\"1\" speedSemitone=\"99\"/><PitchTree version=\"1\" pitchSemitone=\"-99\"/>"
                                                  "<KeyTree version=\"1\" originalKey=\"40\"/><ChopCountTree version=\"1\" chopCount=\"1000\"/>"
                                                  "<ChopModeTree version=\"1\" chopMode=\"-3\"/><TempoTree version=\"1\" bpmPlusMinus=\"inf\"/>",
          [] (const TrackRecord& t)
          {
              // Finite values go to the nearest limit: 99 to 24, -99 to -24, key 40 to 11, count
              // 1000 to 64, mode -3 to 0. The infinite tempo offset reads as 0.
              EXPECT_EQ (t.speed.speedSemitone.load(), 24.0f);
              EXPECT_EQ (t.pitch.pitchSemitone.load(), -24.0f);
              EXPECT_EQ (t.key.originalKey.load(), 11);
              EXPECT_EQ (t.chopCount.chopCount.load(), 64);
              EXPECT_EQ (t.chopMode.chopMode.load(), 0);
              EXPECT_EQ (t.tempo.bpmPlusMinus.load(), 0.0f);
          } },
        { "sections without version take defaults", "<TrackTriggerModeTree mode=\"0\"/><TrackVelocityToVolumeTree enabled=\"0\"/>"
                                                     "<OriginalTempoTree originalTempo=\"90\"/>",
          [] (const TrackRecord& t)
          {
              // The values in the text (0, 0 and 90) differ on purpose from the expected ones, so
              // reading them in spite of the missing version would fail here.
              EXPECT_EQ (t.triggerMode.mode.load(), 2);
              EXPECT_TRUE (t.velocityToVolume.enabled);
              EXPECT_EQ (t.originalTempo.originalTempo.load(), 120.0f);
          } },
        { "stem modes normalised", "<StemModeTree version=\"1\" stemMode=\"20\"/>",
          [] (const TrackRecord& t) { EXPECT_EQ (t.stemMode.stemMode.load(), 3); } },
        { "two stems kept", "<StemModeTree version=\"1\" stemMode=\"19\"/>",
          [] (const TrackRecord& t) { EXPECT_EQ (t.stemMode.stemMode.load(), 19); } },
        { "all stems are the full mix", "<StemModeTree version=\"1\" stemMode=\"31\"/>",
          [] (const TrackRecord& t) { EXPECT_EQ (t.stemMode.stemMode.load(), 0); } },
        { "short chop points: analysis invalid, rankings copied, frozen cleared",
          "<ReverseTree version=\"1\" isReversed=\"1\"/><ChopPointsTree version=\"1\" analysisValid=\"1\" numRealTransients=\"500\">"
          "<ChopPoint positionPercent=\"150\" priority=\"1\" frozen=\"1\"/><ChopPoint priority=\"2\"/></ChopPointsTree>",
          [] (const TrackRecord& t)
          {
              // Two points are given and the second has no position, so it is refused and slot 1
              // keeps priority 0 instead of 2. The first is repaired: 150 becomes 100 and its
              // frozen mark is cleared. The text has no rankings, so the transient ranking is
              // filled from the points and starts with the same priority 1.
              const auto& points = t.chopPoints.get();
              EXPECT_FALSE (points.analysisValid);
              EXPECT_EQ (points.numRealTransients, 64);
              EXPECT_EQ (points.points[0].positionPercent, 100.0);
              EXPECT_FALSE (points.points[0].frozen);
              EXPECT_EQ (points.points[1].priority, 0) << "the refused point takes no slot";
              EXPECT_EQ (points.transientRanking[0].priority, 1);
              EXPECT_TRUE (points.mirroredForReverse) << "taken from the track's reverse flag";
          } },
        { "saved chops: ids and names repaired, positions ordered",
          "<SavedChopsTree version=\"1\"><SavedChop id=\"5\" startPercent=\"70\" endPercent=\"30\"/><SavedChop id=\"5\" startPercent=\"0\" endPercent=\"1\" name=\"Chop 1\"/>"
          "<SavedChop id=\"0\" startPercent=\"0\"/><SavedChop id=\"25\" startPercent=\"-4\" endPercent=\"400\"/></SavedChopsTree>",
          [] (const TrackRecord& t)
          {
              // Four chops come in and three remain, as the one without an end is refused; its id
              // 0 is therefore still free. The first keeps id 5, the second repeats it and gets 0,
              // and the fourth's 25 is not kept and becomes 1.
              const auto& pool = t.savedChops.get();
              ASSERT_EQ (pool.count, 3);
              EXPECT_EQ (pool.chops[0].id, 5);
              EXPECT_EQ (pool.chops[1].id, 0);
              EXPECT_EQ (pool.chops[2].id, 1);
              // A start of 70 with an end of 30 is swapped, not refused. The range -4 to 400 is
              // cut to 0 to 100.
              EXPECT_EQ (pool.chops[0].startPercent, 30.0);
              EXPECT_EQ (pool.chops[0].endPercent, 70.0);
              // The chop has no name of its own, and "Chop 1" is already used by the second one,
              // so it gets the next number. EXPECT_STREQ compares the characters and not the
              // addresses.
              EXPECT_STREQ (pool.chops[0].name, "Chop 2");
              EXPECT_EQ (pool.chops[2].startPercent, 0.0);
              EXPECT_EQ (pool.chops[2].endPercent, 100.0);
              EXPECT_EQ (pool.chops[0].playbackMode, 1);
          } },
        { "saved chops without version: empty pool", "<SavedChopsTree><SavedChop startPercent=\"1\" endPercent=\"2\"/></SavedChopsTree>",
          [] (const TrackRecord& t) { EXPECT_EQ (t.savedChops.get().count, 0); } },
        { "frames need a positive span", "<ChopFramesTree version=\"1\"><ChopFrame startPercent=\"90\" spanPercent=\"20\"/>"
                                          "<ChopFrame startPercent=\"1\" spanPercent=\"0\"/><ChopFrame spanPercent=\"5\"/></ChopFramesTree>",
          [] (const TrackRecord& t)
          {
              const auto& frames = t.chopFrames.get();
              // The second frame has no span and the third no start, so both are dropped.
              ASSERT_EQ (frames.count, 1);
              // A start of 90 with a span of 20 would end at 110. The start moves back to 80, so
              // the frame ends at 100.
              EXPECT_EQ (frames.frames[0].startPercent, 80.0);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The track numbers in the text count from 1 and the array from 0, so TrackState_1 is read
        // into tracks[0]. The leading juce::String makes the + signs join text instead of adding
        // pointers.
        const auto session = restored (juce::String ("<InternalState><TrackState_1>") + row.sections + "</TrackState_1></InternalState>");
        row.check (session->tracks[0]);
    }

    // A preset: the sections stand directly under the root and go to the shown page's track.
    const auto preset = restored ("<InternalState><ActivePageTree version=\"1\" activePage=\"3\"/>"
                                  "<SpeedTree version=\"1\" speedSemitone=\"5\"/><TrackState_2/></InternalState>");
    // Page 3 means tracks[2]. Track 1 has to stay at 0, which shows that the speed was not simply
    // given to the first track.
    EXPECT_EQ (preset->tracks[2].speed.speedSemitone.load(), 5.0f);
    EXPECT_EQ (preset->tracks[0].speed.speedSemitone.load(), 0.0f);
}

//==============================================================================
TEST (StateBlobBounds, DeepOrEndlessTextIsRefusedBeforeParsing)
{
    struct Row { const char* name; std::string text; int depth; };

    // Tags that open and never close, 100000 deep. A parser that calls itself for each child
    // element would need as many nested calls, so the depth has to be measured without parsing.
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";

    // The depth counts nested elements, and -1 means refused. Tags inside comments and CDATA do
    // not count, a "/>" inside quotes closes nothing, and the declaration and instructions before
    // the root add no level. The last row looks only one element deep, but its entity carries an
    // instruction into the content.
    const Row rows[] = {
        { "flat", "<a x=\"1\"/>", 1 },
        { "nested", "<?xml version=\"1.0\"?><a><b><c/></b><!-- <x><y><z> --></a>", 3 },
        { "quoted close hides nothing", "<a x=\"/>\"><b/></a>", 2 },
        { "cdata skipped", "<a><![CDATA[</a></a></a>]]><b/></a>", 2 },
        { "too deep", deep, -1 },
        { "cut inside a tag", "<a><b x=\"", -1 },
        { "processing instruction before the root", "<?xml version=\"1.0\"?><?style x?><a/>", 1 },
        { "document type whose entity brings one in", "<!DOCTYPE a [<!ENTITY e \"<b><?x?>c</b>\">]><a>&e;</a>", -1 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (BoundedXml::measureDepth (row.text.data(), row.text.size()), row.depth) << row.name;

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("a"), blob);
    // The first 8 bytes are the header that copyXmlToBinary puts before the text. They are kept
    // and the text after them is exchanged for the deep one, so the refusal is also checked
    // through the entry point for blobs.
    blob.removeSection (8, blob.getSize() - 8);
    blob.append (deep.data(), deep.size());
    EXPECT_FALSE (HostStateBlob::read (blob.getData(), (int) blob.getSize()).isValid());

}

TEST (StateBlobBounds, ProcessingInstructionsPastTheRootAreRefused)
{
    // The framework's parser never returns from the first two (a coverage-guided fuzzer's finding:
    // a damaged attribute let an instruction into the content).
    const std::string endless[] = {
        "<a><?x?>b</a>",
        "<a><b x=\"0\" 1 e<?v?>=\"1\">c</b></a>",
        "<a x=\"<?y?>\"/>",
    };

    for (const auto& text : endless)
        EXPECT_EQ (BoundedXml::parse (text.data(), text.size()), nullptr) << text;

    // The counterpart of the rows above: a declaration, a comment and even an instruction are
    // accepted as long as they stand before the root.
    const std::string ours = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- saved --><?style x?><a x=\"1\"><b/></a>";
    EXPECT_NE (BoundedXml::parse (ours.data(), ours.size()), nullptr);
}

// A reference has to be closed by a semicolon, have at least one valid digit, stay within a short
// number of digits, and use a known name if it is not numeric. Each row breaks one of these rules,
// in content or in an attribute value.
TEST (StateBlobBounds, ReferencesOurWriterDoesNotMakeAreRefused)
{
    // The framework's parser reads past the text's end after the first two and the tenth (findings
    // of a coverage-guided fuzzer, in damaged project files): it steps past a hexadecimal reference
    // that stops early, and it parses an entity it does not know as markup when the name starts
    // with '<'.
    const std::string broken[] = {
        "<a>&#x",
        "<a>x&#x12",
        "<a b=\"&#x",
        "<a>&#x;</a>",
        "<a>&#xg;</a>",
        "<a>&#123456789012345;</a>",
        "<a>&#x123456789;</a>",
        "<a>&#;</a>",
        "<a>&#12</a>",
        "<a>&<b>&#x12;</a>",
        "<a>&<b/>;</a>",
        "<a>&nbsp;</a>",
        "<a>&amp</a>",
        "<a>fish & chips</a>",
        "<a b=\"&\"/>",
    };

    for (const auto& text : broken)
        EXPECT_EQ (BoundedXml::parse (text.data(), text.size()), nullptr) << text;

    // Covers the accepted forms: decimal and hexadecimal references and the five names XML defines
    // itself. &#10; is a line feed, &#x263A; is e2 98 ba in UTF-8, &#8364; is 0x20AC or e2 82 ac,
    // and &#x41; and &#65; are both "A".
    const std::string ours = "<a name=\"line&#10;two &#x263A; &amp; &#8364;\" marks=\"&lt;&gt;&quot;&apos;\">&#x41;&#65; &amp; B&#59;</a>";
    const auto element = BoundedXml::parse (ours.data(), ours.size());
    // Fatal, because the checks below dereference the element.
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("name"), juce::String::fromUTF8 ("line\ntwo \xe2\x98\xba & \xe2\x82\xac"));
    EXPECT_EQ (element->getStringAttribute ("marks"), "<>\"'");
    EXPECT_EQ (element->getAllSubText(), "AA & B;");
}

// The rows are refused for an unknown or unfinished reference, for a tag that does not close
// within the text, for a document type, or because there is no element at all.
TEST (StateBlobBounds, TheStartTagAloneIsParsedFromADocumentsHead)
{
    // The project listing reads a file's first bytes; the first row is a coverage-guided fuzzer's
    // finding there (an unknown entity in an attribute made the framework's parser read past the
    // head's end).
    const std::string refused[] = {
        "<a md5=\"c1&amp;&gt;&gt\"a ;x=\"1\">",
        "<a b=\"&<c>&#x12;\">",
        "<a b=\"&nbsp;\">",
        "<a b=\"1\"",
        "<?xml version=\"1.0\"?>",
        "<!DOCTYPE a><a>",
        "",
    };

    for (const auto& text : refused)
        EXPECT_EQ (BoundedXml::parseStartTag (text.data(), text.size()), nullptr) << text;

    // A reference and a character cut by the head's end after the tag do not matter.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->"
                             "<a name=\"caf\xc3\xa9 &amp; co\" n=\"1\"><b>&am\xc3";
    // The head stops inside "&am" and after 0xc3, the first byte of a two-byte character. Both lie
    // behind the start tag, so they play no part in the result.
    const auto element = BoundedXml::parseStartTag (head.data(), head.size());
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "a");
    EXPECT_EQ (element->getStringAttribute ("name"), juce::String::fromUTF8 ("caf\xc3\xa9 & co"));
    // The <b> that follows is not attached, although <a> is still open where the head ends: the
    // element carries its name and attributes only.
    EXPECT_EQ (element->getNumChildElements(), 0);
}

// A comma is 0x2c and with its top bit set 0xac, a UTF-8 continuation byte with no lead byte
// before it. The literal is split after \xac because a hexadecimal escape takes every hex digit
// that follows and would swallow the "f" of "freqshift". In the accented text c3 a9 is a complete
// pair.
TEST (StateBlobBounds, TextThatIsNotUtf8IsRefused)
{
    // A comma with its top bit flipped in a list of effect keys, as a damaged blob holds it.
    const std::string damaged = "<a OrderKeys=\"chorus\xac" "freqshift,delay\"/>";
    const std::string accented = "<a name=\"caf\xc3\xa9\"/>";

    EXPECT_EQ (BoundedXml::parse (damaged.data(), damaged.size()), nullptr);
    EXPECT_NE (BoundedXml::parse (accented.data(), accented.size()), nullptr) << "valid UTF-8 beyond ASCII is read";
}

//==============================================================================
namespace
{
class AppliedStateTest : public ::testing::Test
{
protected:
    // Created here and not in the test bodies, at a point where the temporary home already exists.
    void SetUp() override { processor = std::make_unique<PluginProcessor>(); }

    // A state whose tracks 0..2 point at `paths` (empty texts leave the track empty).
    juce::MemoryBlock stateWith (std::initializer_list<juce::String> paths)
    {
        const auto session = SessionStateSupport::makeDefaultSession();
        int t = 0;

        // Paths are assigned by position, starting at track 0, so the list must not be longer than
        // the number of tracks.
        for (const auto& path : paths)
            session->tracks[(size_t) t++].lastImportPath.set (path);

        juce::MemoryBlock blob;
        HostStateBlob::write (*session, blob);
        return blob;
    }

    // Declared before the processor on purpose: members are destroyed in reverse order, so the
    // processor is gone before the home is.
    ScopedTemporaryHome home;
    std::unique_ptr<PluginProcessor> processor;
};
}

// Three paths that cannot be imported, for different reasons: nothing is there, a named pipe, and
// a directory with a .wav name.
TEST_F (AppliedStateTest, MissingAndIrregularFilesKeepTheirPathsAndAreNamed)
{
    const auto fifo = home.getHome().getChildFile ("pipe.wav");
    // A pipe exists as a path, but opening it for reading waits until someone writes to it. A
    // restore that simply opened it would hang this test.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = home.getHome().getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const juce::String gone ("/nowhere/gone.wav");

    const auto blob = stateWith ({ gone, fifo.getFullPathName(), folder.getFullPathName() });
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (processor->tracks[0].lastImportPath.get(), gone) << "a later save keeps the path";
    EXPECT_EQ (processor->tracks[1].lastImportPath.get(), fifo.getFullPathName());
    EXPECT_TRUE (processor->dialogs.autoImportFileNotFound);
    // All three are named in the order of their tracks, joined by a comma and a space.
    EXPECT_EQ (processor->dialogs.missingFiles.get(),
               gone + ", " + fifo.getFullPathName() + ", " + folder.getFullPathName());
    EXPECT_FALSE (processor->importStatus.autoReimportOnRestore) << "only the first state re-imports everything";
}

TEST_F (AppliedStateTest, HostileStemFoldersAreNeitherKeptNorDeleted)
{
    const auto outside = home.getHome().getChildFile ("precious");
    // create() also makes the missing parent folder. The file is the witness: it has to be there
    // after every round.
    ASSERT_TRUE (outside.getChildFile ("keep.txt").create().wasOk());

    const auto session = SessionStateSupport::makeDefaultSession();
    session->sessionNumber = 12345;
    const auto root = session->getSessionChildFile (ApplicationPaths::getStemsFolderName());

    // The first path lies outside the stems folder. The second begins with the folder's own text,
    // but the first of its four ".." steps only returns to the root and the other three climb
    // above it, so comparing prefixes is not enough. The third lies below the root and is still
    // not accepted for record 1.
    for (const auto& path : { outside.getFullPathName(), root.getFullPathName() + "/Track 1/../../../../precious",
                              root.getFullPathName() + "/Track 1/x" })
    {
        SCOPED_TRACE (path);
        session->stemCacheTable[1].folderPath = path;
        session->stemCacheTable[1].stemsSaved = true;

        juce::MemoryBlock blob;
        HostStateBlob::write (*session, blob);
        // The same processor takes all three states in turn, each replacing the one before.
        processor->setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_TRUE (processor->stemCacheTable[1].folderPath.isEmpty());
        // The path is already empty after the restore. Clearing the record afterwards checks that
        // no trace of the folder is left that would lead the clean-up to it.
        EngineParts (*processor->engine).jobs().audioSwaps.clearStemCacheRecord (1);
        EXPECT_TRUE (outside.getChildFile ("keep.txt").existsAsFile());
    }
}
