// The stem helper program itself, started the way the plug-in starts it: its command line, its
// conversation, its gate between two helpers, its ends when the plug-in lets go, and whole
// separations with a genuine model on the real runtime (and on a stand-in runtime that fails).
#include "StemHelperChild.h"
#include "StemJobRegions.h"

#include "shared/stems/StemHelperProtocol.h"
#include "stem_helper/StemSeparationGate.h"

#include "platform/linux/PrivateFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

using namespace StemSeparation;

namespace
{
const juce::File builtHelper { TAVIK_STEM_HELPER_PATH };
const juce::File realRuntime { TAVIK_OPENVINO_RUNTIME_DIR };
const juce::File standInRuntime { TAVIK_STEM_HELPER_STAND_IN_DIR };
const juce::File testModels { TAVIK_STEM_TEST_MODELS_DIR };

constexpr const char* ended = "<ended>";

// A wait for the helper's next line while it separates guards against a hang only: the helper
// separates at a lower priority than the rest of the machine, and under ThreadSanitizer beside
// three CPU hogs a core one segment of the band-split model took more than a minute.
constexpr int separationLineWaitMs = 300000;

// "tavik-stems " + text.
std::string line (const juce::String& text)
{
    return (StemHelperProtocol::linePrefix + text).toStdString();
}

class StemHelperProgramTest : public ::testing::Test
{
protected:
    StemHelperProgramTest()
    {
        modelXml = folder.getFolder().getChildFile ("ML").getChildFile ("model.xml");
        modelBin = folder.getFolder().getChildFile ("ML").getChildFile ("model.bin");
        modelXml.create();
        modelBin.create();
        runtimeFolder().createDirectory();   // the session's runtime folder is there before any helper
    }

    // The product's folder layout in miniature: the helper copied into a folder of its own (as
    // the run script installs it; a link would lead it to the build's folder) beside the
    // runtime's libraries (each linked from runtimeLibraries, none when that is empty).
    juce::File installHelper (const juce::File& runtimeLibraries)
    {
        const auto openVino = folder.getFolder().getChildFile ("OpenVINO");
        openVino.deleteRecursively();
        EXPECT_TRUE (openVino.createDirectory());
        const auto helper = openVino.getChildFile ("TavikStemSeparation");
        EXPECT_TRUE (builtHelper.copyFileTo (helper));
        helper.setExecutePermission (true);

        if (runtimeLibraries != juce::File())
        {
            for (const auto& library : runtimeLibraries.findChildFiles (juce::File::findFiles, false))
                EXPECT_TRUE (library.createSymbolicLink (openVino.getChildFile (library.getFileName()), true));
        }

        return helper;
    }

    // Every option the plug-in passes, for a job of that shape.
    juce::StringArray jobArguments (const juce::String& jobId, int channels = 2, juce::int64 frames = 1000,
                                    double rate = 44100.0) const
    {
        return { "--protocol", "1",
                 "--parent-pid", juce::String (::getpid()),
                 "--job", jobId,
                 "--model-xml", modelXml.getFullPathName(),
                 "--model-bin", modelBin.getFullPathName(),
                 "--threads", "2",
                 "--source-rate-bits", StemHelperProtocol::sourceRateBitsText (rate),
                 "--source-channels", juce::String (channels),
                 "--source-frames", juce::String (frames) };
    }

    // Each helper finds its gate in this test's own runtime folder. The thread sanitizer's
    // runtime would keep a helper alive for a second after it exits (to catch races at exit),
    // long enough for another line; the helper's exits are immediate.
    juce::StringArray environment (const juce::String& standInFaults = {}) const
    {
        return environmentWith (runtimeFolder(), standInFaults);
    }

    static juce::StringArray environmentWith (const juce::File& runtime, const juce::String& standInFaults = {})
    {
        return { "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
                 "TSAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("TSAN_OPTIONS", {}) + ":atexit_sleep_ms=0",
                 "TAVIK_STAND_IN_FAULTS=" + standInFaults };
    }

    juce::File runtimeFolder() const   { return folder.getFolder().getChildFile ("runtime"); }

    bool start (StemHelperChild& child, const juce::StringArray& arguments, const juce::File& program = builtHelper,
                bool underMiddleProcess = false)
    {
        return child.start (program, arguments, environment(), underMiddleProcess);
    }

    // Holds the gate the way a helper does, from this process.
    std::unique_ptr<StemSeparationGate> holdGate()
    {
        auto gate = std::make_unique<StemSeparationGate> (
            runtimeFolder().getChildFile ("TavikStemSeparation").getChildFile ("TavikStemSeparationGate.lock"));
        EXPECT_EQ (gate->enter (0), StemSeparationGate::Entry::held);
        return gate;
    }

    PrivateTemporaryFolder folder { "stem-helper-test-" };
    juce::File modelXml, modelBin;
};

// Replaces the value after the first occurrence of name.
juce::StringArray withValue (juce::StringArray arguments, const juce::String& name, const juce::String& value)
{
    arguments.set (arguments.indexOf (name) + 1, value);
    return arguments;
}

juce::StringArray without (juce::StringArray arguments, const juce::String& name)
{
    const auto index = arguments.indexOf (name);
    arguments.removeRange (index, 2);
    return arguments;
}

juce::StringArray plus (juce::StringArray arguments, const juce::StringArray& more)
{
    arguments.addArray (more);
    return arguments;
}
}

TEST_F (StemHelperProgramTest, VersionAnywhereAnswersWithTheBuildAndNothingElse)
{
    const auto valid = jobArguments (StemJobRegions::makeJobId());
    const juce::StringArray argumentLists[] = {
        { "--version" },
        plus (valid, { "--version" }),
        { "--job", "--version" },                   // also where a value stands
        { "--protocol", "7", "--version" },
    };

    std::string firstVersion;

    for (const auto& arguments : argumentLists)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        StemHelperChild child;
        ASSERT_TRUE (start (child, arguments));

        const auto version = child.nextLine();
        EXPECT_TRUE (std::regex_match (version, std::regex ("tavik-stems version 1 [0-9a-f]{16}"))) << version;
        EXPECT_EQ (child.nextLine(), ended);
        EXPECT_EQ (child.waitForExit(), 0);

        if (firstVersion.empty())
            firstVersion = version;
        EXPECT_EQ (version, firstVersion);
    }
}

TEST_F (StemHelperProgramTest, TheCommandLineIsCheckedBeforeHello)
{
    const auto valid = jobArguments (StemJobRegions::makeJobId());
    const auto protocolError = line ("error 4 this helper speaks protocol 1");
    const auto argumentError = line ("error 2 missing or unusable arguments");

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        std::string firstLine;
        int exitCode;
    };

    const Case cases[] = {
        { "no protocol", without (valid, "--protocol"), protocolError, 4 },
        { "protocol 2", withValue (valid, "--protocol", "2"), protocolError, 4 },
        { "protocol 2 beside a bad job id", withValue (withValue (valid, "--protocol", "2"), "--job", "short"), protocolError, 4 },
        { "job id of 23", withValue (valid, "--job", juce::String::repeatedString ("a", 23)), argumentError, 2 },
        { "job id of 25", withValue (valid, "--job", juce::String::repeatedString ("a", 25)), argumentError, 2 },
        { "no model xml file", withValue (valid, "--model-xml", modelXml.getSiblingFile ("missing.xml").getFullPathName()), argumentError, 2 },
        { "model bin is a folder", withValue (valid, "--model-bin", modelBin.getParentDirectory().getFullPathName()), argumentError, 2 },
        { "0 threads", withValue (valid, "--threads", "0"), argumentError, 2 },
        { "no threads", without (valid, "--threads"), argumentError, 2 },
        { "rate 0", withValue (valid, "--source-rate-bits", "0"), argumentError, 2 },
        { "rate -44100", withValue (valid, "--source-rate-bits", StemHelperProtocol::sourceRateBitsText (-44100.0)), argumentError, 2 },
        { "rate NaN", withValue (valid, "--source-rate-bits", "7ff8000000000000"), argumentError, 2 },
        { "rate infinite", withValue (valid, "--source-rate-bits", "7ff0000000000000"), argumentError, 2 },
        { "protocol 1junk", withValue (valid, "--protocol", "1junk"), argumentError, 2 },
        { "protocol 1 after a space", withValue (valid, "--protocol", " 1"), argumentError, 2 },
        { "protocol junk beside a bad job id", withValue (withValue (valid, "--protocol", "junk"), "--job", "short"), argumentError, 2 },
        { "protocol -1", withValue (valid, "--protocol", "-1"), protocolError, 4 },
        { "protocol 01", withValue (valid, "--protocol", "01"), line ("hello 1"), 5 },
        { "0 channels", withValue (valid, "--source-channels", "0"), argumentError, 2 },
        { "1 frame", withValue (valid, "--source-frames", "1"), argumentError, 2 },
        { "2147483648 frames", withValue (valid, "--source-frames", "2147483648"), argumentError, 2 },
        { "parent 0", withValue (valid, "--parent-pid", "0"), argumentError, 2 },
        { "the first of two thread counts, 0", plus (withValue (valid, "--threads", "0"), { "--threads", "2" }), argumentError, 2 },
        { "the option's name last", plus (without (valid, "--threads"), { "--threads" }), argumentError, 2 },
        { "stems too long for the backend", withValue (withValue (valid, "--source-frames", "2147483647"), "--source-rate-bits",
                                                       StemHelperProtocol::sourceRateBitsText (44099.0)), argumentError, 2 },
        { "2 frames", withValue (valid, "--source-frames", "2"), line ("hello 1"), 5 },
        { "the first of two thread counts, 2", plus (valid, { "--threads", "0" }), line ("hello 1"), 5 },
        { "2147483647 frames", withValue (valid, "--source-frames", "2147483647"), line ("hello 1"), 5 },
        { "unknown arguments", plus (valid, { "--colour", "blue", "stray" }), line ("hello 1"), 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StemHelperChild child;
        ASSERT_TRUE (start (child, c.arguments));

        EXPECT_EQ (child.nextLine(), c.firstLine);

        if (c.exitCode == 5)
        {
            // Accepted: the job takes the free gate and waits for "map" until the input ends.
            EXPECT_EQ (child.nextLine(), line ("ready"));
            child.closeInput();
        }

        EXPECT_EQ (child.nextLine(), ended);
        EXPECT_EQ (child.waitForExit(), c.exitCode);
    }
}

TEST_F (StemHelperProgramTest, ASecondHelperWaitsQueuedOnceASecondUntilTheFirstEnds)
{
    StemHelperChild first, second;
    ASSERT_TRUE (start (first, jobArguments (StemJobRegions::makeJobId())));
    EXPECT_EQ (first.nextLine(), line ("hello 1"));
    EXPECT_EQ (first.nextLine(), line ("ready"));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (start (second, jobArguments (StemJobRegions::makeJobId())));
    EXPECT_EQ (second.nextLine(), line ("hello 1"));

    std::vector<double> queuedAt;
    std::string next;

    while ((next = second.nextLine (1500)) == line ("queued"))
    {
        queuedAt.push_back (juce::Time::getMillisecondCounterHiRes() - started);

        // The first helper holds the gate for 3.5 seconds, then its plug-in lets it go.
        if (queuedAt.size() == 4)
        {
            juce::Thread::sleep (juce::jmax (0, (int) (3500.0 - (juce::Time::getMillisecondCounterHiRes() - started))));
            first.closeInput();
            EXPECT_EQ (first.waitForExit(), 5);
        }
    }

    // Four while the first held the gate, and more while it was still ending (its exit, under a
    // sanitizer on a loaded machine, can take longer than the second's next look); those read
    // after it ended are not timed.
    EXPECT_EQ (next, line ("ready"));
    ASSERT_GE (queuedAt.size(), 4u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_NEAR (queuedAt[i] - queuedAt[i - 1], 1000.0, 250.0) << "between queued " << i << " and " << i + 1;

    second.closeInput();
    EXPECT_EQ (second.waitForExit(), 5);
}

TEST_F (StemHelperProgramTest, AGateThatCanNeverBeOursEndsWithItsErrorInsteadOfQueuedForEver)
{
    // Each row gives the helper a runtime folder of its own, set up as the row says; nothing in it
    // or elsewhere may be made or changed. Another user's folders are made by handing ours over,
    // which needs root (as the tests run).
    const auto base = folder.getFolder().getChildFile ("gates");
    const auto elsewhere = base.getChildFile ("elsewhere");
    const auto target = base.getChildFile ("target");
    const auto otherUser = (uid_t) 4242;
    const auto giveAway = [otherUser] (const juce::File& file) { return ::chown (file.getFullPathName().toRawUTF8(), otherUser, otherUser) == 0; };

    const auto gateFolderOf = [] (const juce::File& runtime) { return runtime.getChildFile ("TavikStemSeparation"); };
    const auto lockFileOf = [&] (const juce::File& runtime) { return gateFolderOf (runtime).getChildFile ("TavikStemSeparationGate.lock"); };

    struct Row
    {
        const char* name;
        bool needsRoot;
        std::function<bool (const juce::File& runtime)> prepare;
        std::function<juce::String (const juce::File& runtime)> problem;
    };

    const Row rows[] = {
        { "a runtime folder of another user (as after su or sudo -E)", true,
          [&] (const juce::File& runtime) { return runtime.createDirectory() && giveAway (runtime); },
          [] (const juce::File& runtime) { return "the runtime folder " + runtime.getFullPathName() + " belongs to another user"; } },
        { "a runtime folder that is missing, in a folder that is missing too", false,
          [] (const juce::File&) { return true; },
          [] (const juce::File& runtime) { return "the runtime folder " + runtime.getFullPathName() + " cannot be opened (No such file or directory)"; } },
        { "a gate folder that is a link to a folder of ours", false,
          [&] (const juce::File& runtime) { return runtime.createDirectory() && elsewhere.createDirectory()
                                                   && elsewhere.createSymbolicLink (gateFolderOf (runtime), true); },
          [&] (const juce::File& runtime) { return gateFolderOf (runtime).getFullPathName() + " is not a private folder of this user"; } },
        { "a gate folder of another user", true,
          [&] (const juce::File& runtime) { return gateFolderOf (runtime).createDirectory() && giveAway (gateFolderOf (runtime)); },
          [&] (const juce::File& runtime) { return gateFolderOf (runtime).getFullPathName() + " is not a private folder of this user"; } },
        { "a lock file that is a FIFO", false,
          [&] (const juce::File& runtime) { return gateFolderOf (runtime).createDirectory()
                                                   && ::mkfifo (lockFileOf (runtime).getFullPathName().toRawUTF8(), 0600) == 0; },
          [&] (const juce::File& runtime) { return lockFileOf (runtime).getFullPathName() + " is not a private file of this user"; } },
        { "a lock file that is a link to a file of ours", false,
          [&] (const juce::File& runtime) { return gateFolderOf (runtime).createDirectory() && target.replaceWithText ("keep")
                                                   && target.createSymbolicLink (lockFileOf (runtime), true); },
          [&] (const juce::File& runtime) { return lockFileOf (runtime).getFullPathName() + " is not a private file of this user"; } },
        { "a lock file of another user", true,
          [&] (const juce::File& runtime) { return lockFileOf (runtime).create() && giveAway (lockFileOf (runtime)); },
          [&] (const juce::File& runtime) { return lockFileOf (runtime).getFullPathName() + " is not a private file of this user"; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        if (row.needsRoot && ::geteuid() != 0)
        {
            std::cout << "[  SKIPPED ] " << row.name << ": making another user's folder needs root\n";
            continue;
        }

        base.deleteRecursively();
        ASSERT_TRUE (base.createDirectory());
        const auto runtime = base.getChildFile ("run").getChildFile ("user");
        ASSERT_TRUE (row.prepare (runtime));

        const auto before = base.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true).size();

        StemHelperChild child;
        ASSERT_TRUE (child.start (builtHelper, jobArguments (StemJobRegions::makeJobId()), environmentWith (runtime), false));
        EXPECT_EQ (child.nextLine(), line ("hello 1"));
        EXPECT_EQ (child.nextLine(), line ("error 11 " + row.problem (runtime)));
        EXPECT_EQ (child.nextLine(), ended);
        EXPECT_EQ (child.waitForExit(), 11);

        EXPECT_EQ (base.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true).size(), before);
        EXPECT_TRUE (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        EXPECT_TRUE (! target.exists() || target.loadFileAsString() == "keep");
    }
}

TEST_F (StemHelperProgramTest, ClosingTheInputAtEachStepEndsTheHelperWithoutALine)
{
    enum class Step { queued, ready, mapped };

    for (const auto step : { Step::queued, Step::ready, Step::mapped })
    {
        SCOPED_TRACE ((int) step);
        StemJobRegions regions (StemJobRegions::makeJobId());
        ASSERT_TRUE (regions.createAll (2, 1000, 1000));
        auto gate = step == Step::queued ? holdGate() : nullptr;

        StemHelperChild child;
        ASSERT_TRUE (start (child, jobArguments (regions.getJobId())));
        EXPECT_EQ (child.nextLine(), line ("hello 1"));
        EXPECT_EQ (child.nextLine(), line (step == Step::queued ? "queued" : "ready"));

        if (step == Step::mapped)
        {
            ASSERT_TRUE (child.writeLine ("map"));
            EXPECT_EQ (child.nextLine(), line ("mapped"));
        }

        child.closeInput();
        EXPECT_EQ (child.nextLine(), ended);
        EXPECT_EQ (child.waitForExit(), 5);

        // The helper never removes a region's name.
        for (int region = 0; region < numStemHelperRegions; ++region)
            EXPECT_TRUE (regions.nameExists ((StemHelperRegion) region));
    }
}

TEST_F (StemHelperProgramTest, AnOutputNobodyReadsAnyMoreEndsTheHelper)
{
    auto gate = holdGate();
    StemHelperChild child;
    ASSERT_TRUE (start (child, jobArguments (StemJobRegions::makeJobId())));
    EXPECT_EQ (child.nextLine(), line ("hello 1"));
    EXPECT_EQ (child.nextLine(), line ("queued"));

    // The next "queued", a second later, cannot be written.
    child.closeOutput();
    EXPECT_EQ (child.waitForExit (5000), 5);
}

TEST_F (StemHelperProgramTest, TheParentsEndEndsTheHelperWithoutALine)
{
    // A parent that no longer exists (a child of ours, reaped), and one that is not our parent.
    const auto reaped = ::fork();
    ASSERT_GE (reaped, 0);
    if (reaped == 0)
        ::_exit (0);
    ASSERT_EQ (::waitpid (reaped, nullptr, 0), reaped);

    for (const juce::int64 parent : { (juce::int64) reaped, (juce::int64) 1 })
    {
        SCOPED_TRACE (parent);
        StemHelperChild child;
        ASSERT_TRUE (start (child, withValue (jobArguments (StemJobRegions::makeJobId()), "--parent-pid", juce::String (parent))));
        EXPECT_EQ (child.waitForExit(), 5);

        // The watch may end the helper before or after its first lines, never with an error line.
        for (auto next = child.nextLine(); next != ended; next = child.nextLine())
            EXPECT_TRUE (next == line ("hello 1") || next == line ("ready")) << next;
    }

    // A parent that goes while the helper waits for "map"; its input stays open.
    StemHelperChild child;
    ASSERT_TRUE (start (child, withValue (jobArguments (StemJobRegions::makeJobId()), "--parent-pid",
                                          StemHelperChild::middleProcessIdMarker), builtHelper, true));
    EXPECT_EQ (child.nextLine(), line ("hello 1"));
    EXPECT_EQ (child.nextLine(), line ("ready"));

    child.killParent();
    EXPECT_EQ (child.nextLine(), ended);
    EXPECT_EQ (child.waitForExit(), 5);
}

TEST_F (StemHelperProgramTest, OnlyAWholeMapLineMapsAndEarlyRequestsWaitForTheirTurn)
{
    StemJobRegions regions (StemJobRegions::makeJobId());
    ASSERT_TRUE (regions.createAll (2, 1000, 1000));
    auto gate = holdGate();

    StemHelperChild child;
    ASSERT_TRUE (start (child, jobArguments (regions.getJobId())));
    EXPECT_EQ (child.nextLine(), line ("hello 1"));
    EXPECT_EQ (child.nextLine(), line ("queued"));

    // "map" with a carriage return is not "map"; a whole "map" and "run" sent before "ready" are
    // kept for when the job reaches them.
    ASSERT_TRUE (child.writeLine ("map\r"));
    ASSERT_TRUE (child.writeLine ("run"));
    gate.reset();
    EXPECT_EQ (child.nextLine(), line ("ready"));
    std::string next;
    EXPECT_EQ (child.readLine (next, 300), StemHelperChild::Read::timedOut) << next;

    ASSERT_TRUE (child.writeLine ("map"));
    EXPECT_EQ (child.nextLine(), line ("mapped"));
    EXPECT_EQ (child.nextLine(), line ("consumed"));

    // The model files are empty, so the separation cannot load them.
    EXPECT_EQ (child.nextLine(), line ("progress 1"));
    EXPECT_EQ (child.nextLine().rfind (line ("error 8 "), 0), 0u);
    EXPECT_EQ (child.waitForExit(), 8);
}

namespace
{
// Three seconds at 44.1 kHz: four segments of the one-second band-split model. The left channel
// is a tone in the vocals' band, the right one in the bass's.
constexpr int bandJobFrames = 132300;
constexpr double vocalsTone = 1000.0, bassTone = 100.0, toneLevel = 0.5;

juce::AudioBuffer<float> twoTones (int frames)
{
    juce::AudioBuffer<float> source (2, frames);
    for (int frame = 0; frame < frames; ++frame)
    {
        const auto seconds = frame / 44100.0;
        source.setSample (0, frame, (float) (toneLevel * std::sin (juce::MathConstants<double>::twoPi * vocalsTone * seconds)));
        source.setSample (1, frame, (float) (toneLevel * std::sin (juce::MathConstants<double>::twoPi * bassTone * seconds)));
    }
    return source;
}

// The root mean square of a - b (b may be null: of a alone), away from the signal's two ends.
double rmsDifference (const float* a, const float* b, int frames)
{
    const auto margin = 4410;
    double sum = 0.0;
    for (int frame = margin; frame < frames - margin; ++frame)
    {
        const auto difference = (double) a[frame] - (b != nullptr ? (double) b[frame] : 0.0);
        sum += difference * difference;
    }
    return std::sqrt (sum / (frames - 2 * margin));
}
}

TEST_F (StemHelperProgramTest, AWholeJobWithTheBandSplitModelLeavesEachBandInItsStemsRegion)
{
    const auto helper = installHelper (realRuntime);
    modelXml = testModels.getChildFile ("band_split_short.xml");
    modelBin = testModels.getChildFile ("band_split_short.bin");

    StemJobRegions regions (StemJobRegions::makeJobId());
    const auto source = twoTones (bandJobFrames);
    ASSERT_TRUE (regions.createAll (2, bandJobFrames, bandJobFrames));
    regions.writeSource (source);

    StemHelperChild child;
    ASSERT_TRUE (start (child, jobArguments (regions.getJobId(), 2, bandJobFrames), helper));
    EXPECT_EQ (child.nextLine(), line ("hello 1"));
    EXPECT_EQ (child.nextLine(), line ("ready"));
    ASSERT_TRUE (child.writeLine ("map"));
    EXPECT_EQ (child.nextLine(), line ("mapped"));
    regions.unlinkNames();
    ASSERT_TRUE (child.writeLine ("run"));

    juce::StringArray rest;
    for (auto next = child.nextLine (separationLineWaitMs); next != ended && rest.size() < 20; next = child.nextLine (separationLineWaitMs))
        rest.add (next);

    juce::StringArray expected;
    for (const auto* text : { "consumed", "progress 1", "progress 4", "progress 8", "progress 31", "progress 52",
                              "progress 73", "progress 95", "progress 98", "progress 100", "done" })
        expected.add (line (text));
    EXPECT_EQ (rest.joinIntoString (" | "), expected.joinIntoString (" | "));
    EXPECT_EQ (child.waitForExit(), 0);

    // Planar stems in the order vocals, drums, bass, other: each tone in its own band's stem, on
    // its own channel, and nothing anywhere else.
    const auto vocals = regions.readStem (StemHelperRegion::vocals, bandJobFrames);
    const auto bass = regions.readStem (StemHelperRegion::bass, bandJobFrames);
    const auto tolerance = 0.01 * toneLevel;

    EXPECT_LT (rmsDifference (vocals.getReadPointer (0), source.getReadPointer (0), bandJobFrames), tolerance);
    EXPECT_LT (rmsDifference (bass.getReadPointer (1), source.getReadPointer (1), bandJobFrames), tolerance);
    EXPECT_LT (rmsDifference (vocals.getReadPointer (1), nullptr, bandJobFrames), tolerance);
    EXPECT_LT (rmsDifference (bass.getReadPointer (0), nullptr, bandJobFrames), tolerance);

    for (auto silent : { StemHelperRegion::drums, StemHelperRegion::other })
    {
        const auto stem = regions.readStem (silent, bandJobFrames);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_LT (rmsDifference (stem.getReadPointer (channel), nullptr, bandJobFrames), tolerance)
                << "region " << (int) silent << " channel " << channel;
    }
}

TEST_F (StemHelperProgramTest, ClosingTheInputWhileItSeparatesEndsTheHelperWithoutALine)
{
    const auto helper = installHelper (realRuntime);
    modelXml = testModels.getChildFile ("band_split_short.xml");
    modelBin = testModels.getChildFile ("band_split_short.bin");

    // Twenty seconds: 27 segments, so the separation is still running after its first.
    constexpr int frames = 882000;
    StemJobRegions regions (StemJobRegions::makeJobId());
    ASSERT_TRUE (regions.createAll (2, frames, frames));
    regions.writeSource (twoTones (frames));

    StemHelperChild child;
    ASSERT_TRUE (start (child, jobArguments (regions.getJobId(), 2, frames), helper));
    for (const auto* expected : { "hello 1", "ready" })
        EXPECT_EQ (child.nextLine(), line (expected));
    ASSERT_TRUE (child.writeLine ("map"));
    EXPECT_EQ (child.nextLine(), line ("mapped"));
    ASSERT_TRUE (child.writeLine ("run"));
    for (const auto* expected : { "consumed", "progress 1", "progress 4", "progress 8", "progress 13" })
        EXPECT_EQ (child.nextLine (separationLineWaitMs), line (expected));

    child.closeInput();
    EXPECT_EQ (child.nextLine(), ended);
    EXPECT_EQ (child.waitForExit(), 5);
}

TEST_F (StemHelperProgramTest, ARuntimeThatDoesNotLoadEndsWith8AndOneThatFailsToInferWith9)
{
    struct Case
    {
        const char* name;
        juce::File runtime;
        const char* faults;
        std::vector<const char*> progress;
        std::string errorStart;
        int exitCode;
    };

    const Case cases[] = {
        { "no runtime beside the helper", juce::File(), "", { "progress 1" }, line ("error 8 OpenVINO runtime library not found at "), 8 },
        { "an inference that fails", standInRuntime, "infer", { "progress 1", "progress 4", "progress 8" },
          line ("error 9 ov_infer_request_infer failed"), 9 },
    };

    modelXml = testModels.getChildFile ("band_split_short.xml");
    modelBin = testModels.getChildFile ("band_split_short.bin");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto helper = installHelper (c.runtime);
        StemJobRegions regions (StemJobRegions::makeJobId());
        ASSERT_TRUE (regions.createAll (2, bandJobFrames, bandJobFrames));

        StemHelperChild child;
        ASSERT_TRUE (child.start (helper, jobArguments (regions.getJobId(), 2, bandJobFrames), environment (c.faults)));
        for (const auto* expected : { "hello 1", "ready" })
            EXPECT_EQ (child.nextLine(), line (expected));
        ASSERT_TRUE (child.writeLine ("map"));
        ASSERT_TRUE (child.writeLine ("run"));
        for (const auto* expected : { "mapped", "consumed" })
            EXPECT_EQ (child.nextLine(), line (expected));
        for (const auto* expected : c.progress)
            EXPECT_EQ (child.nextLine (separationLineWaitMs), line (expected));

        const auto error = child.nextLine (separationLineWaitMs);
        EXPECT_EQ (error.rfind (c.errorStart, 0), 0u) << error;
        EXPECT_EQ (child.nextLine(), ended);
        EXPECT_EQ (child.waitForExit(), c.exitCode);
    }
}
