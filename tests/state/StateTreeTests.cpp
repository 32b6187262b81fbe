/*
 * Checks how a session is turned into saved state and read back: the trees built by the
 * PluginStateTree, TrackStateTree, StateItemTrees and EffectsRackStateTree functions, the text
 * written directly by StateXmlTextWriter, and the binary blob of HostStateBlob. Most tests start
 * from makeDefaultSession, change a few fields, build the tree again and compare names, order,
 * counts or attribute text. The reader tests go the other way, from short XML literals to model
 * records, and pin what is clamped, repaired or refused. Expected numbers and attribute orders are
 * part of the saved format, so a failure here usually means that existing sessions would load or
 * compare differently.
 */
#include "RackFieldTable.h"
#include "SessionStateSupport.h"

#include "core/ApplicationPaths.h"
#include "state/EffectsRackStateTree.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateTree.h"
#include "state/StateItemTrees.h"
#include "state/StateValueTreeWriter.h"
#include "state/StateTreeValues.h"
#include "state/StateXmlTextWriter.h"
#include "state/TrackStateTree.h"
#include "support/JucePrinters.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The tree has to be valid, since createXml() gives a null pointer for an invalid one and the
// result is dereferenced unchecked. The text starts with the XML declaration, so a caller that
// wants just the element has to cut that off.
juce::String xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString();
}

// Names come back in the order the properties were added, so comparing the array with a literal
// checks the attribute order as well as the set.
juce::StringArray attributeNames (const juce::ValueTree& tree)
{
    juce::StringArray names;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());

    return names;
}

// Attributes parsed from XML arrive as strings, as they do on a real load, so the readers under
// test have to do the number conversion. Malformed text gives an invalid tree rather than an
// error.
juce::ValueTree parse (const char* xml)
{
    return juce::ValueTree::fromXml (xml);
}

// Builds the whole track's tree again on each call, so the result shows the session as it is at
// that moment. `track` counts from 0. A section that is absent comes back as an invalid tree with
// no children and no properties, which makes a misspelt name look like an empty section.
juce::ValueTree trackSection (const SessionModel& session, int track, const char* section)
{
    return TrackStateTree::createTrackStateTree (session, track).getChildWithName (section);
}
}

//==============================================================================
TEST (StateTree, DefaultSessionMatchesTheGoldenFile)
{
    const auto golden = getSourceFolder().getChildFile ("tests/state/data/DefaultSession.xml");
    // Written straight to text, as saves write it, in the framework's default layout.
    juce::MemoryBlock text;
    StateXmlTextWriter out (StateXmlTextWriter::Layout::indented, text);
    PluginStateTree::writePluginState (out, *SessionStateSupport::makeDefaultSession());
    const auto actual = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) out.finish());
    const auto expected = golden.loadFileAsString();

    // The comparison is on the whole text, line ends included. The line-by-line work below just
    // finds a place to report.
    if (actual == expected)
        return;

    const auto written = getTestOutputFolder().getChildFile ("DefaultSession.actual.xml");
    written.getParentDirectory().createDirectory();
    // The null line-ending argument leaves the line ends as they were written. With the default
    // argument they would be converted, and the file could not replace the golden one byte for
    // byte.
    written.replaceWithText (actual, false, false, nullptr);

    const auto expectedLines = juce::StringArray::fromLines (expected);
    const auto actualLines = juce::StringArray::fromLines (actual);
    int line = 0;

    // Stops at the first differing line or at the end of the shorter text. If the texts differ in
    // their line ends alone, each line matches and `line` ends up one past the last.
    while (line < expectedLines.size() && line < actualLines.size() && expectedLines[line] == actualLines[line])
        ++line;

    // Indexing a StringArray past its end gives an empty string, so the message can be built even
    // when one text is a prefix of the other. `line` counts from 0, hence the + 1.
    FAIL() << "The default session's state differs from " << golden.getFullPathName() << " at line " << line + 1
           << "\n  expected: " << expectedLines[line] << "\n  written:  " << actualLines[line]
           << "\nThe whole text written is in " << written.getFullPathName()
           << "; replace the golden file with it only for an intended change of the format.";
}

// A full round trip through the binary form: randomised model, blob, tree, fresh model. A field
// that is written but not read, or read but not written, shows up as a difference from its random
// value.
TEST (StateTree, RandomSessionsComeBackFieldByFieldThroughTheBlob)
{
    for (const std::uint32_t seed : { 1u, 77u, 4242u })
    {
        // The trace puts the seed into each failure message, including those raised inside
        // expectSameSession, so the failing session can be built again.
        SCOPED_TRACE ("seed " + std::to_string (seed));
        const auto original = SessionStateSupport::makeDefaultSession();
        SessionStateSupport::randomise (*original, seed);

        juce::MemoryBlock blob;
        HostStateBlob::write (*original, blob);

        const auto copy = std::make_unique<SessionModel>();
        // An ASSERT, because comparing fields after a refused read would bury the real cause under
        // a long list of differences.
        ASSERT_TRUE (SessionStateSupport::readSession (HostStateBlob::read (blob.getData(), (int) blob.getSize()), *copy));
        SessionStateSupport::expectSameSession (*original, *copy);
    }
}

// Saves write text straight from the session; the framework's own conversion of the same tree is
// the reference, for the blob, the snapshot and a blob rebuilt from the snapshot.
TEST (StateTree, SavedTextIsWhatTheFrameworkWritesOfTheTree)
{
    // One session to save: the seed is applied first, then the preset name. The name is the free
    // text that carries the awkward characters through the writer's escaping and line wrapping.
    struct Case
    {
        const char* name;
        std::uint32_t seed;   // 0: the defaults
        juce::String presetName;
    };

    const Case cases[] = {
        { "defaults", 0, {} },
        { "random session 1", 1, {} },
        { "random session 77", 77, {} },
        { "control characters and line ends", 0, juce::String::fromUTF8 ("tab\there\r\nnext \x01 end") },
        { "characters beyond ASCII", 0, juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 \xe6\x97\xa5") },
        { "markup and a binary-looking prefix", 0, "base64:AAAA <a href=\"x\">&amp;</a> 'q' `b` ^c" },
        { "a name long enough to wrap its tag", 0, juce::String::repeatedString ("long name ", 12) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto session = SessionStateSupport::makeDefaultSession();

        // Seed 0 is not passed on to randomise; it marks the cases that keep the default session.
        if (c.seed != 0)
            SessionStateSupport::randomise (*session, c.seed);

        // An empty name means the case has no name of its own, so the random sessions keep
        // whatever name they already hold.
        if (c.presetName.isNotEmpty())
            session->presetName.set (c.presetName);

        juce::MemoryBlock expectedBlob;
        // copyXmlToBinary is the framework's own packing: a short header with the length, then the
        // XML on a single line. Comparing whole blocks therefore checks the header and the
        // terminator along with the text.
        juce::AudioProcessor::copyXmlToBinary (*PluginStateTree::createPluginStateTree (*session).createXml(), expectedBlob);
        juce::MemoryBlock blob;
        HostStateBlob::write (*session, blob);
        EXPECT_TRUE (blob == expectedBlob) << "blob";

        // The snapshot is compared with createInternalStateTree in the default, indented layout,
        // while the blob holds the whole plugin state on one line. The two writers therefore have
        // to agree with the framework in both layouts.
        const auto snapshot = HostStateBlob::snapshotText (*session);
        EXPECT_EQ (snapshot, xmlOf (PluginStateTree::createInternalStateTree (*session))) << "snapshot";

        juce::MemoryBlock fromSnapshot;
        // The snapshot lacks the outer element and ParameterState, so writeFromSnapshot has to
        // supply them and change the layout before its blob can equal the one made from the full
        // tree.
        ASSERT_TRUE (HostStateBlob::writeFromSnapshot (snapshot, fromSnapshot));
        EXPECT_TRUE (fromSnapshot == expectedBlob) << "blob from the snapshot";
    }
}

// Pins the order of the sections and not just their presence. Adding, removing or moving a section
// means changing these lists, the index 16 used below and the golden file together.
TEST (StateTree, SectionsComeInTheirFixedOrderWithTheirVersions)
{
    const auto session = SessionStateSupport::makeDefaultSession();
    const auto root = PluginStateTree::createPluginStateTree (*session);
    const auto internal = root.getChildWithName ("InternalState");

    EXPECT_EQ (SessionStateSupport::childTypes (root), juce::StringArray ({ "ParameterState", "InternalState" }));
    EXPECT_EQ (attributeNames (root.getChild (0)), juce::StringArray ("version"));
    EXPECT_EQ (SessionStateSupport::childTypes (internal), juce::StringArray ({ "PresetTree", "PlaybackModeTree", "ProcessingEffectsTree",
                                                           "SamplerEngineConfigTree", "ClickTrackTree", "DrumMachineTree",
                                                           "MidiMappingTree", "ActivePageTree", "PerformancePolyphonyTree",
                                                           "PerformanceForceMidiHoldTree", "PerformancePlayWithDawTree",
                                                           "PerformanceBypassSpacebarTree", "StopKeyTree", "ReelTitleTree",
                                                           "SessionTree", "StemCacheTree", "TrackState_1", "TrackState_2",
                                                           "TrackState_3", "TrackState_4", "TrackState_5", "TrackState_6",
                                                           "TrackState_7", "TrackState_8", "TrackState_9" }));
    // Sixteen sections come before the tracks, from PresetTree at index 0 to StemCacheTree at 15,
    // so index 16 is TrackState_1.
    EXPECT_EQ (SessionStateSupport::childTypes (internal.getChild (16)), juce::StringArray ({ "SpeedTree", "PitchTree", "TempoTree", "ReverbTree", "KeyTree",
                                                                         "OriginalTempoTree", "LastImportTree", "TrackDisplayNameTree",
                                                                         "ReverseTree", "StemModeTree", "ChopPointsTree", "ChopCountTree",
                                                                         "ChopModeTree", "TrackPolyphonyTree", "TrackTriggerModeTree",
                                                                         "TrackVelocityToVolumeTree", "TrackAutoRoundTempoTree",
                                                                         "SavedChopsTree", "ChopFramesTree", "EffectsRackTree" }));

    for (const auto& section : internal)
    {
        if (section.getType().toString().startsWith ("TrackState_"))
        {
            // A TrackState element has no version of its own; each section inside it carries one,
            // so a single section's format can move on without the others.
            EXPECT_EQ (section.getNumProperties(), 0);

            // An absent version would convert to 0 and fail here too, so this also proves that
            // each track section has one.
            for (const auto& trackSectionTree : section)
                EXPECT_EQ ((int) trackSectionTree.getProperty ("version"), trackSectionTree.hasType ("ChopPointsTree") ? 2 : 1)
                    << trackSectionTree.getType().toString();

            continue;
        }

        const auto expected = section.hasType ("DrumMachineTree") || section.hasType ("StemCacheTree") ? 3 : 1;
        // The version has to be the first attribute, not merely present.
        EXPECT_EQ (section.getPropertyName (0).toString(), "version");
        EXPECT_EQ ((int) section.getProperty ("version"), expected) << section.getType().toString();
    }
}

//==============================================================================
TEST (StateTree, NumbersAreWrittenSoTheyReadBackBitForBit)
{
    // `text` is the exact attribute text wanted for `value`, and `fallback` is what gets written
    // in its place when `value` is NaN or infinite. The float row shows the widened value: 2.91f
    // as a double is 2.9100000858306885, and those digits are needed to get the same bits back.
    struct Row { double value; double fallback; const char* text; };
    const Row rows[] = {
        { 0.1, 0.0, "0.1" },
        { 1.0e-7, 0.0, "1e-07" },
        { 123456789.125, 0.0, "123456789.125" },
        { (double) 2.91f, 0.0, "2.9100000858306885" },
        { -0.0, 1.0, "-0" },
        { std::numeric_limits<double>::quiet_NaN(), 0.005, "0.005" },
        { std::numeric_limits<double>::infinity(), 120.0, "120" },
        { -std::numeric_limits<double>::infinity(), 0.0, "0" },
        { std::numeric_limits<double>::denorm_min(), 0.0, "5e-324" },
    };

    for (const auto& row : rows)
    {
        const auto text = StateTreeValues::doubleText (row.value, row.fallback);
        EXPECT_EQ (text, row.text);

        // The value goes through real XML and back so that the reader sees a string attribute, as
        // it would in a loaded session.
        juce::ValueTree tree ("T");
        tree.setProperty ("v", text, nullptr);
        const auto back = StateTreeValues::readFinite (juce::ValueTree::fromXml (*tree.createXml()), "v");
        ASSERT_TRUE (back.has_value()) << row.text;
        // Compares bits, because == would treat -0.0 and 0.0 as equal and so miss a lost sign. For
        // a non-finite value the bits to expect are those of the fallback: infinity with fallback
        // 120 reads back as 120.
        EXPECT_EQ (std::memcmp (&*back, std::isfinite (row.value) ? &row.value : &row.fallback, sizeof (double)), 0) << row.text;
    }

    // The whole text has to be one finite number. Trailing letters as in 12abc are refused, and so
    // is 1e999, which is well formed but too large for a double.
    for (const auto* unreadable : { "nan", "inf", "-inf", "12abc", "", "1e999" })
    {
        juce::ValueTree tree ("T");
        tree.setProperty ("v", unreadable, nullptr);
        EXPECT_FALSE (StateTreeValues::readFinite (tree, "v").has_value()) << unreadable;
    }
}

// Covers plain session fields, a track record and the rack, including its nested tail part. The
// value written has to be that field's own default, such as 3000 for the cutoff, and not a common
// zero.
TEST (StateTree, ANonFiniteModelValueIsWrittenAsItsFieldsDefault)
{
    auto session = SessionStateSupport::makeDefaultSession();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    session->clickTrack.bpm = nan;
    session->tracks[0].originalTempo.originalTempo = std::numeric_limits<float>::infinity();

    // The rack is changed as a local copy and handed back with store; without the store the
    // session would keep its old rack.
    auto rack = session->tracks[0].effectsRack.get();
    rack.FilterCutoffHz = nan;
    rack.tail.TailReleaseMs = -std::numeric_limits<float>::infinity();
    session->tracks[0].effectsRack.store (rack);

    const auto xml = xmlOf (PluginStateTree::createPluginStateTree (*session));
    // The search includes the equals sign and the opening quote, so it matches values that begin
    // with these words and not attribute names that happen to contain them.
    for (const auto* text : { "=\"nan", "=\"-nan", "=\"inf", "=\"-inf" })
        EXPECT_FALSE (xml.containsIgnoreCase (text)) << text;

    const auto internal = PluginStateTree::createInternalStateTree (*session);
    EXPECT_EQ (internal.getChildWithName ("ClickTrackTree").getProperty ("bpm").toString(), "120");
    EXPECT_EQ (trackSection (*session, 0, "OriginalTempoTree").getProperty ("originalTempo").toString(), "120");
    EXPECT_EQ (trackSection (*session, 0, "EffectsRackTree").getProperty ("FilterCutoffHz").toString(), "3000");
    EXPECT_EQ (trackSection (*session, 0, "EffectsRackTree").getProperty ("TailReleaseMs").toString(), "250");
}

//==============================================================================
TEST (StateTree, ProcessorSectionsWriteOnlyWhatIsThere)
{
    auto session = SessionStateSupport::makeDefaultSession();

    // Builds a new tree on each call and captures the session by reference, so every later use
    // sees the changes made just before it.
    const auto internal = [&] { return PluginStateTree::createInternalStateTree (*session); };

    // Defaults: no binding, no stem cache.
    EXPECT_EQ (internal().getChildWithName ("MidiMappingTree").getNumChildren(), 0);
    EXPECT_EQ (attributeNames (internal().getChildWithName ("MidiMappingTree")), juce::StringArray ("version"));
    EXPECT_EQ (attributeNames (internal().getChildWithName ("StemCacheTree")), juce::StringArray ("version"));
    EXPECT_EQ (internal().getChildWithName ("StemCacheTree").getNumChildren(), 0);

    MidiMapping mapping;
    // The braces fill source, cc, channel and flags in that order. The expected element below
    // shows how they are stored: pitchBend is written as source 2, and the target is written by
    // name, so the saved text does not depend on the slot number.
    mapping.bindings[MidiMapping::pitchTarget] = { MidiBinding::pitchBend, 5, 3, 1 };
    session->midiMapping.store (mapping);
    const auto bindings = internal().getChildWithName ("MidiMappingTree");
    ASSERT_EQ (bindings.getNumChildren(), 1);
    // Cuts off the XML declaration that toString puts in front, and the line end after the
    // element.
    EXPECT_EQ (xmlOf (bindings.getChild (0)).fromFirstOccurrenceOf ("<MidiBinding", true, false).trim(),
               "<MidiBinding target=\"pitchSemitone\" source=\"2\" cc=\"5\" channel=\"3\" flags=\"1\"/>");

    session->stemCacheTable[4].identityKey = "k";
    session->stemCacheTable[7].OriginalFile.peakScale = 2.0f;
    // Slot 7 was changed and then reset, so whether a record is written has to follow from its
    // present content and not from its having been touched. Just slot 4, which still has a key, is
    // left.
    session->stemCacheTable[7] = {};   // cleared back to the empty record
    const auto caches = internal().getChildWithName ("StemCacheTree");
    ASSERT_EQ (caches.getNumChildren(), 1);
    // The index is stored because empty slots are skipped: the first child here belongs to slot 4,
    // so position in the list says nothing about the track.
    EXPECT_EQ ((int) caches.getChild (0).getProperty ("trackIndex"), 4);
    EXPECT_EQ (SessionStateSupport::childTypes (caches.getChild (0)), juce::StringArray ({ "OriginalFile", "VocalsFile", "DrumsFile", "BassFile", "OtherFile" }));

    Model::DrumMachine none;
    session->drumMachine.store (none);
    const auto drums = internal().getChildWithName ("DrumMachineTree");
    EXPECT_EQ (drums.getNumChildren(), 0);
    // With no entries the section still writes all of its scalar settings, so a machine that is
    // empty keeps its swing and step count.
    EXPECT_EQ (attributeNames (drums), juce::StringArray ({ "version", "activeIndex", "selectionRevision", "swing",
                                                            "snareIsClap", "stepCount", "syncToDaw" }));
}

TEST (StateTree, TrackSectionsFollowTheirCountsAndPresence)
{
    auto session = SessionStateSupport::makeDefaultSession();
    auto& record = session->tracks[5];

    // A track without audio: 64 working points and two rankings, nothing else.
    const auto empty = trackSection (*session, 5, "ChopPointsTree");
    EXPECT_EQ (empty.getNumChildren(), 66);
    EXPECT_EQ (attributeNames (empty), juce::StringArray ({ "version", "numRealTransients", "numRealSpaceyPoints", "analysisValid", "mirroredForReverse" }));

    auto points = record.chopPoints.get();
    // The arrays count from 0 while the attribute and element names count from 1, so entry 1
    // becomes the suffix 2 in the checks below.
    points.stemRankingValid[1] = true;
    // Two combinations are stored out of order of use, with slot 1 between them left alone. Just
    // the two filled slots may be written, sorted by lastUse: mask 6 (use 3) before mask 3 (use
    // 7).
    points.stemCombos[0].mask = 3;
    points.stemCombos[0].lastUse = 7;
    points.stemCombos[2].mask = 6;
    points.stemCombos[2].lastUse = 3;
    record.chopPoints.store (points);

    const auto stems = trackSection (*session, 5, "ChopPointsTree");
    EXPECT_TRUE (stems.hasProperty ("stemNumRealTransients2"));
    EXPECT_TRUE (stems.hasProperty ("stemNumRealSpacey2"));
    EXPECT_FALSE (stems.hasProperty ("stemNumRealTransients1"));
    // Skips everything up to the plain SpaceyRanking, the last of the 66 children that a track
    // without audio already has, and leaves the ones added for the stems.
    EXPECT_EQ (SessionStateSupport::childTypes (stems).joinIntoString (",").fromFirstOccurrenceOf ("SpaceyRanking,", false, false),
               "StemTransientRanking2,StemSpaceyRanking2,StemComboRanking,StemComboRanking");
    // Children 0 to 65 are the points and the two plain rankings, 66 and 67 the two stem rankings,
    // so the combinations start at 68.
    EXPECT_EQ ((int) stems.getChild (68).getProperty ("mask"), 6) << "the older use (3) first";
    EXPECT_EQ ((int) stems.getChild (69).getProperty ("mask"), 3);

    // Each count goes into both records. The writers hold it between 0 and the size of the table:
    // 20 for saved chops and 128 for frames. So 200 gives 20 and 128 children, and -3 gives none
    // instead of a bad loop bound.
    struct Row { int count; int savedWritten; int framesWritten; };

    for (const auto& row : { Row { 25, 20, 25 }, Row { 0, 0, 0 }, Row { -3, 0, 0 }, Row { 200, 20, 128 } })
    {
        Model::SavedChops saved;
        saved.count = row.count;
        record.savedChops.store (saved);
        Model::ChopFrames frames;
        frames.count = row.count;
        record.chopFrames.store (frames);

        EXPECT_EQ (trackSection (*session, 5, "SavedChopsTree").getNumChildren(), row.savedWritten) << row.count;
        EXPECT_EQ (trackSection (*session, 5, "ChopFramesTree").getNumChildren(), row.framesWritten) << row.count;
    }

    // The track index is clamped to 0 to 8 before 1 is added, so any index yields the name of an
    // existing section: -4 gives TrackState_1 and 12 gives TrackState_9.
    EXPECT_EQ (TrackStateTree::getTrackStateTreeName (-4).toString(), "TrackState_1");
    EXPECT_EQ (TrackStateTree::getTrackStateTreeName (12).toString(), "TrackState_9");
}

// Checks the element writers on single records, without a session around them, including counts
// and text that lie outside what a well-formed record holds.
TEST (StateTree, ItemElementsCarryTheirRecords)
{
    SavedChop chop;
    EXPECT_EQ (StateItemTrees::createSavedChopTree (chop).getNumChildren(), 0) << "untouched lanes are left out";
    EXPECT_EQ (StateItemTrees::createSavedChopTree (chop).getNumProperties(), 22);

    // Moving one point makes the lane differ from its default, and then the whole lane is written,
    // the unmoved point included. The other lanes stay out.
    chop.volumeLane.points[1].positionNormalized = 99.0f;
    const auto moved = StateItemTrees::createSavedChopTree (chop);
    EXPECT_EQ (SessionStateSupport::childTypes (moved), juce::StringArray ("VolumeLane"));
    EXPECT_EQ (moved.getChild (0).getNumChildren(), 2);

    AutomationLane crowded;
    // The count claims more points than a lane can hold; the writer stops at 16 instead of reading
    // past the array.
    crowded.count = 20;
    EXPECT_EQ (StateItemTrees::createAutomationLaneTree ("SpeedLane", crowded).getNumChildren(), 16);
    crowded.count = -1;
    EXPECT_EQ (StateItemTrees::createAutomationLaneTree ("SpeedLane", crowded).getNumChildren(), 0);

    // A full 64-byte name buffer without a terminator is written whole and never past its end.
    std::memset (chop.name, 'a', sizeof (chop.name));
    EXPECT_EQ (StateItemTrees::createSavedChopTree (chop).getProperty ("name").toString().length(), 64);

    DrumPresetEntry entry;
    // A row of 32 steps is split into two 16-bit numbers, one per bar, with step 0 in the lowest
    // bit. Steps 0 and 15 give 1 + 32768 = 32769 in row0, and step 16 of row 3 is bit 0 of
    // bar2Row3, which gives 1.
    entry.steps[0][0] = entry.steps[0][15] = true;
    entry.steps[3][16] = true;
    const auto drum = StateItemTrees::createDrumPresetEntryTree (entry);
    EXPECT_EQ (attributeNames (drum), juce::StringArray ({ "kind", "genreIndex", "name", "row0", "bar2Row0", "row1", "bar2Row1",
                                                           "row2", "bar2Row2", "row3", "bar2Row3" }));
    EXPECT_EQ ((int) drum.getProperty ("row0"), 32769);
    EXPECT_EQ ((int) drum.getProperty ("bar2Row3"), 1);
}

//==============================================================================
TEST (StateTree, ItemReadersKeepTheirLimits)
{
    // One XML fragment and the checks on what its reader makes of it. The checks are functions
    // because each reader returns a different type. An ASSERT inside one leaves just that
    // function, and the loop goes on with the next row.
    struct Row { const char* name; const char* xml; std::function<void (const juce::ValueTree&)> check; };

    const Row rows[] = {
        { "session fade-in kept", "<SavedChop startPercent=\"0\" endPercent=\"10\" chopFadeInSeconds=\"-1\" chopFadeOutSeconds=\"-0.2\"/>", [] (const auto& t)
          {
              // value() throws if the reader refuses the element, which the test reports as a
              // failure. Any negative fade is stored as exactly -1, so -0.2 becomes -1 and is not
              // clamped to 0.
              const auto chop = StateItemTrees::readSavedChop (t).value();
              EXPECT_EQ (chop.chopFadeInSeconds, -1.0f);
              EXPECT_EQ (chop.chopFadeOutSeconds, -1.0f);
          } },
        { "fade capped", "<SavedChop startPercent=\"0\" endPercent=\"10\" chopFadeInSeconds=\"0.8\" volumeDbOffset=\"40\" envelopeSustainLevel=\"-1\" playbackMode=\"9\"/>", [] (const auto& t)
          {
              // Each value is pulled to the nearest end of its own range: 0.8 to 0.5, 40 to 12, -1
              // to 0 and mode 9 to 2.
              const auto chop = StateItemTrees::readSavedChop (t).value();
              EXPECT_EQ (chop.chopFadeInSeconds, 0.5f);
              EXPECT_EQ (chop.volumeDbOffset, 12.0f);
              EXPECT_EQ (chop.envelopeSustainLevel, 0.0f);
              EXPECT_EQ (chop.playbackMode, 2);
          } },
        { "non-finite offsets ignored", "<SavedChop startPercent=\"nan\" endPercent=\"120\" speedSemitoneOffset=\"inf\"/>", [] (const auto& t)
          {
              const auto chop = StateItemTrees::readSavedChop (t).value();
              EXPECT_EQ (chop.startPercent, 0.0);
              EXPECT_EQ (chop.speedSemitoneOffset, 0.0f);
          } },
        { "lane clamped and sorted", "<SavedChop startPercent=\"0\" endPercent=\"10\"><VolumeLane><AutomationPoint positionNormalized=\"80\" value=\"50\" tension=\"3\"/>"
                                     "<AutomationPoint positionNormalized=\"-5\" value=\"-50\"/></VolumeLane></SavedChop>", [] (const auto& t)
          {
              // The points are given as 80 then -5 and have to come back sorted, so the one
              // clamped from -5 to 0 is first. Volume limits are not symmetric: -50 becomes -12
              // but 50 becomes 6.
              const auto lane = StateItemTrees::readSavedChop (t)->volumeLane;
              ASSERT_EQ (lane.count, 2);
              EXPECT_EQ (lane.points[0].positionNormalized, 0.0f);
              EXPECT_EQ (lane.points[0].value, -12.0f);
              EXPECT_EQ (lane.points[1].value, 6.0f);
              EXPECT_EQ (lane.points[1].tension, 1.0f);
          } },
        { "full-range lane", "<SavedChop startPercent=\"0\" endPercent=\"10\" fullRangeAutomation=\"1\"><TempoLane><AutomationPoint positionNormalized=\"30\" value=\"200\"/>"
                             "<AutomationPoint positionNormalized=\"80\" value=\"0\"/></TempoLane></SavedChop>", [] (const auto& t)
          {
              // The two end points are pinned to the chop's edges whatever was saved: 30 becomes 0
              // and 80 becomes 100. The tempo value is still capped, 200 to 120, with full-range
              // automation on.
              EXPECT_EQ (StateItemTrees::readSavedChop (t)->tempoLane.points[0].value, 120.0f);
              EXPECT_EQ (StateItemTrees::readSavedChop (t)->tempoLane.points[0].positionNormalized, 0.0f) << "a lane starts at the chop's start";
              EXPECT_EQ (StateItemTrees::readSavedChop (t)->tempoLane.points[1].positionNormalized, 100.0f);
          } },
        { "frame span and start", "<ChopFrame spanPercent=\"150\" startPercent=\"20\" targetBpm=\"nan\"/>", [] (const auto& t)
          {
              // A span cut from 150 to 100 fills the whole range and leaves no room for an offset,
              // so the start falls from 20 to 0. A missing lengthId reads as -1.
              const auto frame = StateItemTrees::readChopFrame (t).value();
              EXPECT_EQ (frame.spanPercent, 100.0);
              EXPECT_EQ (frame.startPercent, 0.0);
              EXPECT_EQ (frame.targetBpm, 0.0f);
              EXPECT_EQ (frame.lengthId, -1);
          } },
        { "ranking of few points", "<TransientRanking><ChopPoint positionPercent=\"12.5\" priority=\"2\" locked=\"1\"/><Other/><ChopPoint priority=\"4\"/></TransientRanking>", [] (const auto& t)
          {
              // Slot 1 gets a marker value first. The refused second point has priority 4, so
              // finding 9 there afterwards proves that nothing of it was copied. The return value
              // counts the accepted points, not the child elements.
              ChopPointList ranking {};
              ranking[1].priority = 9;
              EXPECT_EQ (StateItemTrees::readChopRanking (t, ranking), 1) << "a point without a position is refused";
              EXPECT_EQ (ranking[0].positionPercent, 12.5);
              EXPECT_EQ (ranking[0].originalPositionPercent, 12.5) << "a point never moved is where it was found";
              EXPECT_TRUE (ranking[0].locked);
              EXPECT_EQ (ranking[1].priority, 9) << "slots past the points read keep what they held";
          } },
        { "binding to an unknown target", "<MidiBinding target=\"volume\" source=\"1\" cc=\"7\"/>", [] (const auto& t)
          {
              // A refused binding has to leave the mapping untouched, so every slot is checked and
              // not just the return value.
              MidiMapping mapping;
              EXPECT_FALSE (StateItemTrees::readMidiBinding (t, mapping));
              for (const auto& b : mapping.bindings)
                  EXPECT_EQ (b.source, MidiBinding::unbound);
          } },
        { "binding to tempo", "<MidiBinding target=\"tempoAdjustment\" source=\"1\" cc=\"7\" channel=\"2\"/>", [] (const auto& t)
          {
              MidiMapping mapping;
              EXPECT_TRUE (StateItemTrees::readMidiBinding (t, mapping));
              EXPECT_EQ (mapping.bindings[MidiMapping::tempoTarget].cc, 7);
          } },
        { "drum rows keep their low 16 bits", "<DrumPresetEntry kind=\"1\" row0=\"98305\" bar2Row2=\"2\"/>", [] (const auto& t)
          {
              // 98305 is 65536 + 32768 + 1, which sets bits 16, 15 and 0. Bit 16 is dropped and
              // must not spill into step 16, the first of the second bar. In bar2Row2 the value 2
              // is bit 1, so it sets step 16 + 1 = 17.
              const auto entry = StateItemTrees::readDrumPresetEntry (t);
              EXPECT_TRUE (entry.steps[0][0]);
              EXPECT_TRUE (entry.steps[0][15]);
              EXPECT_FALSE (entry.steps[0][16]) << "bit 16 belongs to no step";
              EXPECT_TRUE (entry.steps[2][17]);
              EXPECT_FALSE (entry.steps[1][0]);
          } },
        { "stem cache of track 9", "<StemCacheTrack trackIndex=\"9\"/>", [] (const auto& t)
          {
              // Tracks are numbered 0 to 8 in the saved state, so 9 is the first index past the
              // table and has to be refused before it is used to address a slot.
              StemCacheTable table;
              EXPECT_FALSE (StateItemTrees::readStemCacheTrack (t, table));
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto tree = parse (row.xml);
        // A mistake in a row's XML would give an invalid tree, and the rows that expect a refusal
        // would then pass for the wrong reason.
        ASSERT_TRUE (tree.isValid());
        row.check (tree);
    }

    // 62 bytes and two 2-byte characters: the name stops before the first that does not fit in 63.
    juce::ValueTree named ("SavedChop");
    // The text is 62 + 2 + 2 = 66 bytes. The first two-byte character would end at byte 64, one
    // more than the 63 that fit beside the terminator, so it is dropped whole and no half
    // character is left at the end.
    named.setProperty ("name", juce::String::repeatedString ("a", 62) + juce::String::fromUTF8 ("\xc3\xa9\xc3\xa9"), nullptr);
    named.setProperty ("startPercent", 0, nullptr).setProperty ("endPercent", 1, nullptr);
    EXPECT_EQ (std::strlen (StateItemTrees::readSavedChop (named)->name), 62u);

    struct Combo { int mask; bool accepted; };

    // A mask is accepted with two or three of its low four bits set, as in 3, 5 and 7. A single
    // bit (1), all four (15) and a bit above the four (16 + 3) are refused.
    for (const auto& combo : { Combo { 15, false }, Combo { 1, false }, Combo { 16 + 3, false }, Combo { 3, true }, Combo { 5, true }, Combo { 7, true } })
    {
        StemComboRanking ranking;
        ranking.mask = combo.mask;
        // The element is made by the real writer, which writes refused masks too; the check on the
        // mask is the reader's.
        const auto tree = StateValueTreeWriter::build ([&] (StateWriter& out) { StateItemTrees::writeStemComboRanking (out, ranking); });
        EXPECT_EQ (StateItemTrees::readStemComboRanking (tree).has_value(), combo.accepted) << combo.mask;
    }
}

//==============================================================================
TEST (StateTree, EveryRackFieldHasItsOwnAttributeAndComesBack)
{
    // Walks the shared field table, so a field added there is tested here without new code. Each
    // pass starts from a default rack and changes one field.
    for (const auto& field : rackFields())
    {
        SCOPED_TRACE (field.name);
        Model::EffectsRack rack;
        juce::String expected;

        switch (field.kind)
        {
            case RackField::flag:     field.flagOf (rack) = ! field.flagOf (rack); expected = field.flagOf (rack) ? "1" : "0"; break;
            // The field takes its high limit, or its low one if it already stood at the high, so
            // the value always changes and stays within the range the reader accepts.
            case RackField::integer:  field.intOf (rack) = field.intOf (rack) == (int) field.high ? (int) field.low : (int) field.high;
                                      expected = juce::String (field.intOf (rack)); break;
            // Lands about 30 percent into the range: for limits of 20 and 20000 that is 20 + 5994
            // + 0.001, about 6014.001. Staying inside the limits matters, since the reader would
            // clamp anything else and the round trip below would fail.
            case RackField::fraction: field.floatOf (rack) = (float) (field.low + 0.3 * (field.high - field.low)) + 1.0e-3f;
                                      expected = StateTreeValues::doubleText (field.floatOf (rack), 0.0); break;
        }

        const auto tree = EffectsRackStateTree::createEffectsRackTree (rack);
        EXPECT_EQ (tree.getProperty (field.name).toString(), expected);

        // Only this attribute differs from the default rack's.
        const auto defaults = EffectsRackStateTree::createEffectsRackTree ({});

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            if (const auto name = tree.getPropertyName (i); name.toString() != field.name)
            {
                // Catches a field that is written under a second name as well, or a table entry
                // whose accessor reaches into another field.
                EXPECT_EQ (tree.getProperty (name), defaults.getProperty (name)) << name.toString();
            }
        }

        Model::EffectsRack back;
        EffectsRackStateTree::restoreEffectsRack (juce::ValueTree::fromXml (*tree.createXml()), back);
        // Writing the restored rack again and comparing the text checks all fields at once, so a
        // reader that puts the value into the wrong field fails here.
        EXPECT_EQ (xmlOf (EffectsRackStateTree::createEffectsRackTree (back)), xmlOf (tree));
    }

    // Four attributes lie outside the field table. The total ties table and writer together: a
    // rack field that gains an attribute but no table entry would fail here instead of going
    // untested.
    EXPECT_EQ (EffectsRackStateTree::createEffectsRackTree ({}).getNumProperties(), 4 + (int) rackFields().size());
}

// Covers the text lists of effects, missing attributes and values out of range, where the reader
// has to end up with a usable rack instead of refusing the section.
TEST (StateTree, RackReaderRepairsAndClamps)
{
    const Model::EffectsRack defaults;
    const auto read = [] (const char* xml)
    {
        Model::EffectsRack rack;
        rack.FilterCutoffHz = 123.0f;   // shows whether the reader started from the defaults
        EffectsRackStateTree::restoreEffectsRack (parse (xml), rack);
        return rack;
    };

    // Turns the order back into the ids used in the XML, so expected and actual orders can be
    // compared as one string.
    const auto orderOf = [] (const Model::EffectsRack& rack)
    {
        juce::StringArray ids;
        for (const auto type : rack.OrderKeys)
            ids.add (ApplicationPaths::getEffectId (type));
        return ids.joinIntoString (",");
    };

    // An effect missing from `keys` is put right after the one that precedes it in the default
    // order. For noise,formant, delay follows noise, reverb follows delay, and eq to autopan
    // follow formant. In the second row Reverb is not recognised because of its capital, so reverb
    // counts as missing and lands after delay; spaces are trimmed, and unknown or repeated names
    // are dropped.
    struct OrderRow { const char* keys; const char* order; };
    const OrderRow orders[] = {
        { "reverb,delay", "formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,filter,phaser,flanger,chorus,freqshift,tremolo,autopan,noise,reverb,delay" },
        { "Reverb, bogus ,delay,delay, filter", "formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,delay,reverb,filter,phaser,flanger,chorus,freqshift,tremolo,autopan,noise" },
        { "noise,formant", "noise,delay,reverb,formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,filter,phaser,flanger,chorus,freqshift,tremolo,autopan" },
        { "", "formant,eq,air,compressor,lofi,bitcrush,tapesat,distortion,filter,phaser,flanger,chorus,freqshift,tremolo,autopan,noise,delay,reverb" },
    };

    for (const auto& row : orders)
    {
        const auto xml = juce::String ("<EffectsRackTree version=\"1\" OrderKeys=\"") + row.keys + "\"/>";
        EXPECT_EQ (orderOf (read (xml.toRawUTF8())), row.order) << row.keys;
    }

    // Without a version the rack passed in is left as it was, so the marker 123 survives. With a
    // version the reader starts from the defaults, as the next case shows.
    const auto noVersion = read ("<EffectsRackTree FilterCutoffHz=\"500\"/>");
    EXPECT_EQ (noVersion.FilterCutoffHz, 123.0f) << "a section without version is not read";

    const auto bare = read ("<EffectsRackTree version=\"1\"/>");
    EXPECT_EQ (bare.FilterCutoffHz, defaults.FilterCutoffHz);
    EXPECT_EQ (bare.ShownKeys, defaults.ShownKeys) << "missing ShownKeys keeps the default set";
    // Missing cut frequencies read as the ends of the range, 20 and 20000.
    EXPECT_EQ (bare.DelayLowCutHz, 20.0f);
    EXPECT_EQ (bare.DelayHighCutHz, 20000.0f);
    EXPECT_EQ (bare.ReverbLowCutHz, 20.0f);
    EXPECT_EQ (bare.ReverbHighCutHz, 20000.0f);

    const auto hidden = read ("<EffectsRackTree version=\"1\" ShownKeys=\"\" SelectedEffectKey=\"Reverb\"/>");
    EXPECT_EQ (std::count (hidden.ShownKeys.begin(), hidden.ShownKeys.end(), true), 0);
    EXPECT_EQ (hidden.SelectedEffectKey, 0);

    // The list may hold spaces and repeats; each effect has one flag, so eq and EQ together can
    // set no more than one. Exactly two flags may be on.
    const auto some = read ("<EffectsRackTree version=\"1\" ShownKeys=\" eq ,noise,EQ\" SelectedEffectKey=\"noise\"/>");
    EXPECT_TRUE (some.ShownKeys[Model::effectEq]);
    EXPECT_TRUE (some.ShownKeys[Model::effectNoise]);
    EXPECT_EQ (std::count (some.ShownKeys.begin(), some.ShownKeys.end(), true), 2);
    EXPECT_EQ (some.SelectedEffectKey, Model::effectNoise);

    // Puts values beyond both ends of several ranges into one element, along with one that is in
    // range and has to pass unchanged (EqBand3FreqHz at 15000). Integers are clamped like
    // fractions, so TailMode 7 becomes 1 and DistortionType -3 becomes 0.
    const auto clamped = read ("<EffectsRackTree version=\"1\" FilterCutoffHz=\"25000\" TailAttackMs=\"0\" ReverbSpringCount=\"0\""
                               " ReverbShimmerShift=\"-20\" TailMode=\"7\" DistortionType=\"-3\" EqBand3FreqHz=\"15000\""
                               " EqBand0Q=\"99\" ChorusRate=\"nan\" DelayLowCutHz=\"5\"/>");
    EXPECT_EQ (clamped.FilterCutoffHz, 20000.0f);
    EXPECT_EQ (clamped.tail.TailAttackMs, 1.0f);
    EXPECT_EQ (clamped.ReverbSpringCount, 1);
    EXPECT_EQ (clamped.ReverbShimmerShift, -12);
    EXPECT_EQ (clamped.tail.TailMode, 1);
    EXPECT_EQ (clamped.DistortionType, 0);
    EXPECT_EQ (clamped.EqBand3FreqHz, 15000.0f);
    EXPECT_EQ (clamped.EqBand0Q, 10.0f);
    EXPECT_EQ (clamped.ChorusRate, defaults.ChorusRate) << "a non-finite value is ignored";
    EXPECT_EQ (clamped.DelayLowCutHz, 20.0f);
}
