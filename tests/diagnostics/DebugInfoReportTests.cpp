/*
 * Tests the debug report both as a whole text and through the small functions that format its
 * parts. The fixture tests change fields of a processor, build the report with fixed machine facts
 * and look for whole lines in it. One of them compares the processor part with a golden file and
 * the rest with the engine's own text. The plain tests call the formatting functions directly,
 * mostly with tables of inputs and expected texts. The last test builds reports while a second
 * thread renders audio.
 */
#include "ReportSession.h"

#include "processor/DebugInfoReport.h"
#include "processor/ReportFormats.h"
#include "processor/ReportStatusLines.h"
#include "processor/ReportTrackBlocks.h"
#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Constant values in place of those ReportMachineFacts::current() reads from the system, so the
// golden text matches on any machine and at any time.
ReportMachineFacts fixedMachine()
{
    ReportMachineFacts facts;
    facts.built = "2 hours ago";
    facts.operatingSystem = "Linux 6.1.0-28-amd64 (Debian GNU/Linux 12 (bookworm))";
    facts.hostDescription = "Unknown";
    facts.cpuVendor = "GenuineIntel";
    facts.architecture = "x86_64";
    facts.ramMegabytes = 16384;
    facts.juceVersion = "v7.0.5";
    facts.buildDate = "Dec 17 2026";
    facts.buildTime = "22:05:00";
    return facts;
}

// If the file is missing it loads as empty text, which the golden test treats as a failure.
juce::File goldenFile()
{
    return getSourceFolder().getChildFile ("tests/diagnostics/golden/DebugInfoReport.txt");
}

class DebugInfoReportTest : public ProcessorEngineTest
{
protected:
    // Builds a new report from the processor's present state on each call, so a test can change a
    // field and call it again.
    juce::String build()   { return buildDebugInfoReport (*processor, fixedMachine()); }
};
}

// The whole processor part of the report, line by line, for a session of nine tracks in different
// states. The golden text names the build's version and language standard by placeholders.
TEST_F (DebugInfoReportTest, ASessionOfNineTracksGivesTheExpectedTextLineByLine)
{
    // The session must be set up before the report is built, since the text shows the state at
    // that moment.
    ReportSession::build (*processor, home.getHome());
    const auto text = build();
    // The search text includes the line feed before the heading. The processor part therefore ends
    // without it, and the engine's section starts one character further on. A missing heading
    // gives -1, which the assertion catches before the text is cut.
    const auto managerStart = text.indexOf ("\n-- Manager --");
    ASSERT_GT (managerStart, 0);

    const auto processorPart = text.substring (0, managerStart);
    // The version and language standard are filled in from this build, so changing either does not
    // need a new golden text. Line feeds at the end are trimmed because the processor part was cut
    // before its own.
    auto expected = goldenFile().loadFileAsString()
                        .replace ("@VERSION@", ApplicationPaths::getRunningVersion())
                        .replace ("@CPLUSPLUS@", juce::String ((juce::int64) __cplusplus))
                        .trimCharactersAtEnd ("\n");

    // Without a golden text the test saves what this run produced, for comparison or as a starting
    // point, and still fails, so a missing file cannot pass unnoticed.
    if (expected.isEmpty())
    {
        const auto output = getTestOutputFolder().getChildFile ("DebugInfoReport.txt");
        output.replaceWithText (processorPart);
        FAIL() << "no golden text; this run's text is in " << output.getFullPathName();
    }

    const auto actualLines = juce::StringArray::fromLines (processorPart);
    const auto expectedLines = juce::StringArray::fromLines (expected);

    // Runs to the end of the longer text. Reading past the end of a StringArray gives an empty
    // string, so an extra line with text shows up as a difference. It stops at the first mismatch,
    // because one inserted line would shift all those after it.
    for (int i = 0; i < std::max (actualLines.size(), expectedLines.size()); ++i)
        ASSERT_EQ (actualLines[i], expectedLines[i]) << "line " << (i + 1);

    // The engine's own section closes the text.
    EXPECT_EQ (text.substring (managerStart + 1), processor->engine->getDebugInfo());
}

TEST_F (DebugInfoReportTest, TheTextHasOnlyLineFeedsAndClosesWithTheEnginesSection)
{
    const auto text = build();

    EXPECT_TRUE (text.startsWith ("Debug Info: \n\n-- Processor --\n"));
    // The engine's section follows the last processor line directly, with nothing after it.
    EXPECT_TRUE (text.endsWith ("\nIs Standalone: No\n" + processor->engine->getDebugInfo()));
    EXPECT_TRUE (text.contains ("\n-- Debug Log --\nNo log data available."));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.endsWithChar ('\n'));
}

TEST_F (DebugInfoReportTest, AFreshSessionHasNoSessionFolderImportOrHostPosition)
{
    const auto text = build();

    // The line feeds on both sides make each match a whole line. "Imported File Path: " followed
    // by any text would not match, nor would a label that merely ends in the same words.
    for (const auto* line : { "\nSession Number: (unclaimed)\n", "\nSession Folder: (none)\n", "\nProject File: (none)\n",
                              "\nProject Name: (none)\n", "\nSession Folder Exists: No\n", "\nProject File Exists: No\n",
                              "\nImported File Name: \n", "\nImported File Path: \n", "\nHost Transport: Unknown\n", "\nCapture PCM Ring Attached: No\n",
                              "\nCapture Error Detail: none\n", "\nReel Title: Song Name\n",
                              "\nCompressor Meter (column 5.00 ms):\n",
                              "\nStretcher Frames: MostStepsInOneBlock=0 ForcedSteps=0 Bypass=No\n",
                              "\nPrimed States: Held=0 Hits=0 Misses=0 Saves=0 Built=0 Settled=No Mismatches=0 Bypass=No LoadWhole=No SpreadLoads=0\n" })
        EXPECT_TRUE (text.contains (line)) << line;

    // The text numbers tracks from 1, while the tracks array counts from 0.
    for (int n = 1; n <= numTracks; ++n)
    {
        const auto number = juce::String (n);
        EXPECT_TRUE (text.contains ("\nStem Track " + number + " State: Idle (0%), spec=No, used=No, selection=Full (0), layerRankings=(none)\n"));
        EXPECT_TRUE (text.contains ("\nStem Track " + number + " Cache: saved=No, folder=(none), folderExists=No, identity=(none)\n"));
    }
}

TEST_F (DebugInfoReportTest, TheCurrentTrackFollowsTheActivePage)
{
    // The first and last tracks get different counts, so each result shows which one was read.
    // Page 1 is tracks[0] and page 9 is tracks[8]; page 0 falls back to the first track and page
    // 12 to the last.
    processor->tracks[0].chopCount.chopCount = 3;
    processor->tracks[8].chopCount.chopCount = 9;

    const struct { int page; const char* count; } cases[] { { 0, "3" }, { 1, "3" }, { 9, "9" }, { 12, "9" } };

    for (const auto& c : cases)
    {
        processor->activePage = c.page;
        EXPECT_TRUE (build().contains ("\nChop Count: " + juce::String (c.count) + "\n")) << "page " << c.page;
    }
}

TEST_F (DebugInfoReportTest, TheLastImportIsTakenFromItsMailbox)
{
    LastImportedFile imported;
    // The path lies under the temporary home, so the report has to shorten it. The file is never
    // created: the report shows the stored path whether or not it exists.
    imported.set ("kick.wav", home.getHome().getChildFile ("Drums/kick.wav").getFullPathName());
    processor->lastImportedFile.store (imported);

    const auto text = build();

    EXPECT_TRUE (text.contains ("\nImported File Name: kick.wav\n"));
    EXPECT_TRUE (text.contains ("\nImported File Path: ~/Drums/kick.wav\n")) << "the home folder is never named";
}

TEST (ReportFormats, SharedFormats)
{
    using namespace ReportFormats;
    // plain keeps six significant digits, so 1234567 becomes 1.23457e+06. milliseconds takes
    // seconds: 0.005 gives "5.0 ms". truncatedPercent cuts instead of rounding, so 0.999 gives 99
    // and 0.005 gives 0. oneBased turns index 8 into 9 and -1 into "none". Stem status codes
    // outside the known ones, such as -1, read as "Idle".
    const struct { juce::String actual, expected; } cases[] {
        { yesNo (true), "Yes" }, { yesNo (false), "No" },
        { onOff (true), "On" }, { onOff (false), "Off" },
        { integer (-42), "-42" }, { integer (1234567), "1234567" },
        { plain (44100.0), "44100" }, { plain (0.5), "0.5" }, { plain (120.0), "120" }, { plain (1234567.0), "1.23457e+06" },
        { plain (12.25), "12.25" }, { plain (0.005 * 1000.0), "5" },
        { fixed (0.5, 1), "0.5" }, { fixed (0.6, 2), "0.60" }, { fixed (0.0, 3), "0.000" }, { fixed (0.7, 2), "0.70" },
        { milliseconds (0.005), "5.0 ms" }, { milliseconds (0.0), "0.0 ms" },
        { oneBased (0), "1" }, { oneBased (8), "9" }, { oneBased (-1), "none" },
        { truncatedPercent (0.257f), "25" }, { truncatedPercent (0.999f), "99" }, { truncatedPercent (0.005f), "0" },
        { signedFixed (0.0, 1, true), "+0.0" }, { signedFixed (12.0, 1, true), "+12.0" }, { signedFixed (-1.5, 1, false), "-1.5" },
        { stemStatusText (5), "Complete (On Disk)" }, { stemStatusText (6), "Idle" }, { stemStatusText (-1), "Idle" },
        { juce::File::descriptionOfSizeInBytes (1536), "1.5 KB" }, { juce::File::descriptionOfSizeInBytes (1), "1 byte" },
        { juce::File::descriptionOfSizeInBytes (0), "0 bytes" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);
}

TEST (ReportFormats, PathsUnderTheHomeFolderAreShownFromTilde)
{
    // This test has no temporary home, so the expected paths are built from the home folder JUCE
    // reports at run time.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    EXPECT_EQ (ReportFormats::privatePath (home + "/Music/a.wav"), "~/Music/a.wav");
    EXPECT_EQ (ReportFormats::privatePath (home), "~");
    // Comparing only the leading characters would turn this into "~x/a.wav". The home path must be
    // followed by a separator or be the whole path.
    EXPECT_EQ (ReportFormats::privatePath (home + "x/a.wav"), home + "x/a.wav") << "a sibling whose name starts alike";
    EXPECT_EQ (ReportFormats::privatePath ("/media/a.wav"), "/media/a.wav");
    EXPECT_EQ (ReportFormats::privatePath ({}), "");
}

TEST (StemNames, CodesAndSelectionTexts)
{
    // Codes 1 to 4 name a single stem. From 17 to 30 the code is 16 plus a sum of 1 for Vocals, 2
    // for Drums, 4 for Other and 8 for Bass: 19 is 16+1+2, and 28 is 16+4+8. So 4 means Bass as a
    // plain code but Other within a sum. A sum with one stem, 17, gives no names but still a
    // selection text. All four together, 31, and codes outside both groups read as "Full".
    const struct { int code; const char* names; const char* selection; } cases[] {
        { 0, "", "Full (0)" }, { 1, "Vocals", "Vocals (1)" }, { 2, "Drums", "Drums (2)" }, { 3, "Other", "Other (3)" },
        { 4, "Bass", "Bass (4)" }, { 5, "", "Full (5)" }, { 15, "", "Full (15)" },
        { 17, "", "Vocals (17)" }, { 19, "Vocals+Drums", "Vocals+Drums (19)" }, { 28, "Bass+Other", "Bass+Other (28)" },
        { 23, "Vocals+Drums+Other", "Vocals+Drums+Other (23)" }, { 31, "", "Full (31)" }, { 16, "", "Full (16)" },
        { 32, "", "Full (32)" }, { -1, "", "Full (-1)" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (getStemNamesForMode (c.code).joinIntoString ("+"), c.names) << c.code;
        EXPECT_EQ (ReportSessionValues::stemSelectionText (c.code), c.selection) << c.code;
    }
}

TEST (SavedChopSummary, OnlyChangedChopsGetAnItem)
{
    const float globalIn = 0.0f, globalOut = 0.005f;
    // Each call starts from a default SavedChop, so whatever appears in the text comes from the
    // one change made. The 2 is the number printed at the start of the item.
    const auto summary = [&] (auto&& change)
    {
        SavedChop chop;
        change (chop);
        return ReportTrackBlocks::savedChopSummary (chop, 2, globalIn, globalOut);
    };

    EXPECT_EQ (summary ([] (SavedChop&) {}), "");
    EXPECT_EQ (summary ([] (SavedChop& c) { c.pitchSemitoneOffset = 2.0f; c.isReversed = true; }),
               " [2: spd+0.0 pit+2.0 bpm+0.0 vol+0.0 rev simple]");
    // Changing an envelope value adds the part in braces, with times in milliseconds: 0.2 s
    // becomes d200. "foinh" stands there while the chop has no fade-out of its own; the next case
    // sets 0.01 s and gets fo10.0.
    EXPECT_EQ (summary ([] (SavedChop& c) { c.envelopeDecaySeconds = 0.2f; }),
               " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple {a0 d200 s100 r0 foinh}]");
    EXPECT_EQ (summary ([] (SavedChop& c) { c.envelopeDecaySeconds = 0.2f; c.chopFadeOutSeconds = 0.01f; }),
               " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple {a0 d200 s100 r0 fo10.0}]");
    EXPECT_EQ (summary ([&] (SavedChop& c) { c.chopFadeInSeconds = globalIn; }), "") << "a fade-in equal to the global one";
    // A fade-in that differs from the global one brings up the braces, although its own value is
    // not printed in them.
    EXPECT_EQ (summary ([] (SavedChop& c) { c.chopFadeInSeconds = 0.02f; }),
               " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple {a0 d0 s100 r0 foinh}]");
    // One lane with a point count other than 2 is enough to list the counts of all four lanes.
    EXPECT_EQ (summary ([] (SavedChop& c) { c.volumeLane.count = 3; }),
               " [2: spd+0.0 pit+0.0 bpm+0.0 vol+0.0 simple(s2 p2 t2 v3)]");
    // Several changes at once fix the order of the parts. The lane counts are listed here even
    // though all of them are still 2.
    EXPECT_EQ (summary ([] (SavedChop& c) { c.playbackMode = 2; c.volumeDbOffset = -1.5f; c.holdToSustain = true; c.fullRangeAutomation = true; }),
               " [2: spd+0.0 pit+0.0 bpm+0.0 vol-1.5 hold full auto(s2 p2 t2 v2)]");
}

TEST (EffectParameters, ExamplesOfEachKindOfValue)
{
    // Fields not set here keep the rack's defaults, and some expected texts contain them, such as
    // the delay's 250ms. Changing a default therefore changes this table.
    Model::EffectsRack rack;
    rack.FilterCutoffHz = 1200.0f;
    rack.FilterResonance = 0.7f;
    rack.DelayFeedback = 0.35f;
    rack.DelayMix = 0.3f;
    rack.EqLowBandSlope = 1;
    rack.EqBand0FreqHz = 80.0f;
    rack.EqBand3GainDb = 3.0f;
    rack.EqHighBandType = 1;
    rack.BitCrushAmount = 0.5f;
    rack.AirEnhancerMidAmount = 0.3f;
    rack.AirEnhancerHighAmount = 0.5f;
    rack.AirEnhancerLink = true;

    const struct { int type; const char* expected; } cases[] {
        { 0, "*(LP 1200Hz Q0.70)" }, { 3, "*(250ms fb0.35 mix0.30)" }, { 5, "*(2 active bands, loC24 hiS)" },
        { 15, "*(crush50%)" }, { 14, "*(mid0.30 high0.50 link trim0.0dB)" }, { 10, "*(+0Hz mix1.00)" }, { 16, "*(0.0st)" },
        { 18, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReportTrackBlocks::effectParameters (rack, c.type), c.expected) << c.type;
}

TEST_F (DebugInfoReportTest, CapturePermissionAndHeldTake)
{
    auto& record = processor->externalRecord;
    // Either value is enough to report a block: authorization 5 without an error, or error 12 with
    // authorization 4, which alone is not blocked.
    const struct { int authorization, error; const char* blocked; } cases[] { { 5, 0, "Yes" }, { 4, 12, "Yes" }, { 4, 0, "No" } };

    for (const auto& c : cases)
    {
        record.lastCaptureAuthorization = c.authorization;
        record.captureErrorCode = c.error;
        EXPECT_TRUE (build().contains ("\nCapture Permission Blocked: " + juce::String (c.blocked) + "\n"));
    }

    // Only the flag is set and no file is given, so the line has to report both facts.
    record.captureTakeHeld = true;
    EXPECT_TRUE (build().contains ("\nCapture Held Take: flagged, no file\n"));
    EXPECT_EQ (ReportStatusLines::authorizationText (9), "Unknown");
}

TEST_F (DebugInfoReportTest, DrumMachineOutOfRangeAndMetronome)
{
    // auto makes a local copy, so these edits do not reach the processor, and the formatting
    // functions are called on the copy directly.
    auto drums = processor->drumMachine.get();
    // Valid indexes run from 0 to the number of entries minus one. -1 and the size itself are the
    // nearest values outside, and both must be reported without reading an entry.
    drums.activeIndex = -1;
    EXPECT_EQ (ReportSessionValues::drumActivePreset (drums), "-1 (out of range)");
    drums.activeIndex = (int) drums.entries.size();
    EXPECT_EQ (ReportSessionValues::drumActivePreset (drums), juce::String (drums.activeIndex) + " (out of range)");

    drums.isMetronome = true;
    // A bar has 16 steps here, so 32 steps are 2 bars.
    drums.stepCount = 32;
    EXPECT_EQ (ReportSessionValues::drumIsMetronome (drums), "Yes (locked)");
    EXPECT_EQ (ReportSessionValues::drumStepCount (drums), "32 (2 bars)");
    // The first character is dropped before splitting, so that a line feed at the start does not
    // count as an empty row. A metronome then leaves two rows.
    const auto rows = juce::StringArray::fromLines (ReportSessionValues::drumPatternBlock (drums).substring (1));
    ASSERT_EQ (rows.size(), 2);
    EXPECT_TRUE (rows[0].startsWith ("    ACC "));
    EXPECT_TRUE (rows[1].startsWith ("    BEAT "));
}

TEST (ReportStatusBlocks, MeterCursorPolySlotsAndHeldNotes)
{
    auto status = std::make_unique<SessionStatus>();
    // The "none" results below rely on this reset leaving all slots free and all notes released.
    status->resetForBoot();

    EXPECT_EQ (ReportTrackBlocks::polySlotList (*status), "none");
    EXPECT_EQ (ReportTrackBlocks::heldNoteList (*status), "none");

    // The text starts with the number of slots in use. Slots keep their index from 0, but tracks
    // are shown from 1, so track 3 prints as t4. isSaved selects which index is shown: savedIndex
    // as "pool", otherwise chopIndex as "visible".
    auto& slots = status->voiceDisplay.slots;
    slots[0].track = 0;
    slots[0].isSaved = true;
    slots[0].savedIndex = 3;
    slots[5].track = 3;
    slots[5].chopIndex = 11;
    EXPECT_EQ (ReportTrackBlocks::polySlotList (*status), "2 [0: t1 pool 3] [5: t4 visible 11]");

    // 0 and 127 are the lowest and highest MIDI notes, so a loop that misses either end fails
    // here.
    status->heldNotes[0] = true;
    status->heldNotes[127] = true;
    EXPECT_EQ (ReportTrackBlocks::heldNoteList (*status), "0 127");

    // The newest entry sits just before the cursor; a cursor of 0 names the ring's last entry.
    auto& meter = status->compressorMeterRings.tracks[0];
    // Stepping back from cursor 0 has to wrap to 511, not reach -1. The level is shown with one
    // decimal, so -12.04 prints as -12.0.
    meter.levelDb[511] = -12.04f;
    meter.gainDb[511] = -3.0f;
    meter.writeIndex = 0;
    EXPECT_TRUE (ReportTrackBlocks::compressorMeterBlock (*status).startsWith ("\n  Track 1: In=-12.0 dB, GR=-3.0 dB, Cursor=0\n  Track 2: "));
}

TEST (ReportMachineFacts, ReadFromTheRunningSystem)
{
    // These values depend on the machine, so mostly their form is checked: a prefix, some text or
    // a positive number.
    const auto facts = ReportMachineFacts::current();

    EXPECT_TRUE (facts.operatingSystem.startsWith ("Linux ")) << facts.operatingSystem;
    EXPECT_TRUE (facts.architecture.isNotEmpty());
    EXPECT_GT (facts.ramMegabytes, 0);
    EXPECT_TRUE (facts.juceVersion.startsWith ("v")) << facts.juceVersion;
    EXPECT_EQ (facts.hostDescription, "Unknown") << "no host around a test";
    // The standard __DATE__ form, as in "Dec 17 2026", has 11 characters even for single-digit
    // days, which are padded with a space. The time form has 8.
    EXPECT_EQ (facts.buildDate.length(), 11);
    EXPECT_EQ (facts.buildTime.length(), 8);
}

// The report is built while the audio thread renders: it reads what the engine publishes and
// takes no lock the audio thread waits on (run under ThreadSanitizer too).
TEST_F (DebugInfoReportTest, BuildsWhileTheAudioThreadRenders)
{
    // The session is complete before the thread starts, so its setup never overlaps with
    // rendering.
    ReportSession::build (*processor, home.getHome());
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        // The buffers belong to the audio thread alone; the processor is what both threads share.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            processor->processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Goes on until there are at least 20 reports and at least 20 rendered blocks. If the thread
    // starts slowly and has rendered 3 blocks after 20 reports, more reports follow, so the two
    // really overlap. The check must not leave the function early: destroying a std::thread that
    // has not been joined ends the program.
    for (int i = 0; i < 20 || blocks.load() < 20; ++i)
        EXPECT_TRUE (build().contains ("\nIs Standalone: No\n"));

    // The flag must be set before the join, or the join would wait forever. Joining here also ends
    // the rendering before the fixture takes down the processor.
    stop = true;
    audio.join();
}
