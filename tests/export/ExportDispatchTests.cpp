/*
 * Drives ExportDispatch against a stub host that records launches, so the choice of dialog and the
 * export it starts can be checked as plain values. plan() turns a request into an optional chooser
 * plan, and accept() takes such a plan with the chosen file, starts one export on the host and
 * stores the folder in the settings. The dispatch works on the fixture's own session, status, hint
 * and host, so a test steers the next call by changing these members. A refused plan leaves a
 * hint, while a refused answer leaves both the host and the settings untouched.
 */
#include "StubExportHost.h"

#include "commands/EditingCommands.h"
#include "commands/ExportDispatch.h"
#include "core/SettingsManager.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

// The export dispatch without a window: which chooser a request needs, and what the chooser's
// answer starts and remembers.
namespace
{
    // Each operation answers with false or an empty result and drops its callbacks uncalled, so no
    // test here can depend on engine work being done.
    struct NoEngine : CommandHost
    {
        bool isStandaloneApplication() const override { return false; }
        std::vector<WaveformPeak> computeTrackRangePeaks (int, int, float, float) override { return {}; }
        bool duplicateTrackAudio (int, int, std::function<void()>, std::function<void()>) override { return false; }
        bool deleteTrackAudio (int, std::function<void()>) override { return false; }
        bool queueImport (const juce::String&, int) override { return false; }
    };

    class ExportDispatchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Looked up once home has been constructed, so the tests and the dispatch ask for this
            // folder under the same environment.
            documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        }

        // Track `track` with audio and one saved chop over its first half.
        void loadWithSavedChop (int track, const juce::String& importPath = {})
        {
            // The third and fourth values are the source rate and bit depth.
            host.facts.tracks[(size_t) track] = { true, 1000, 44100.0, 24, false, 0, 0 };
            session.getTrack (track).lastImportPath.set (importPath);
            Model::SavedChops pool;
            // Just the end is set; the rest of the chop keeps its defaults.
            pool.chops[0].endPercent = 50.0;
            pool.count = 1;
            session.getTrack (track).savedChops.store (pool);
        }

        ExportRequest request (const juce::String& source, const juce::String& destination = "zip", const juce::String& format = "wav")
        {
            // All three switches are on, so the options made from this request carry 48000 and 24
            // with both skip flags false.
            return { source, format, destination, 48000, 24, true, true, true };
        }

        // Members are built from top to bottom, so the order counts: the temporary home comes
        // before anything that may read settings, and commands and dispatch come after the objects
        // they are given. Destruction runs the other way round, so the dispatch goes before what
        // it refers to.
        ScopedTemporaryHome home;
        SessionModel session;
        SessionStatus status;
        juce::UndoManager undo;
        HintText hint;
        NoEngine engine;
        EngineRequests requests;
        EditingCommands commands { session, status, undo, hint, engine, requests };
        StubExportHost host;
        ExportDispatch dispatch { session, status, commands.tuning, hint, host };
        juce::File documents;
    };
}

// Track numbers in a source word count from one, so the chop on index 1 would be reached by
// "chops2". The list avoids that word: 0 and 10 name no track, "chops" has no number, "everything"
// and "pool2" have no accepted form, and "chops3" means index 2, which holds nothing.
TEST_F (ExportDispatchTest, SourcesWithoutChopsOpenNoChooserAndSaySo)
{
    loadWithSavedChop (1);
    const char* sources[] = { "chops0", "chops10", "chops", "everything", "full0", "full10", "pool2", "chops3" };

    for (const auto* source : sources)
    {
        // Cleared for each source, so the message found afterwards comes from this call and not
        // from the one before.
        hint.set ({});
        EXPECT_FALSE (dispatch.plan (request (source)).has_value()) << source;
        EXPECT_EQ (hint.get(), ExportDispatch::nothingToExport) << source;
    }

    // The empty pool removes the saved chop while the track keeps its audio, so this refusal
    // depends on saved chops and not on loaded audio.
    session.getTrack (1).savedChops.store ({});
    EXPECT_FALSE (dispatch.plan (request ("pool")).has_value()) << "no saved chops anywhere";
    EXPECT_TRUE (host.calls.empty());
}

TEST_F (ExportDispatchTest, ChoosersFollowTheSourceAndTheDestination)
{
    using Kind = ExportChooserPlan::Kind;
    struct Case { const char* source; const char* destination; bool stems; Kind kind; const char* title; juce::String initial; const char* wildcard; };

    // The import path supplies the name: "/music/Loop.wav" becomes "Loop" in the suggested files
    // below.
    loadWithSavedChop (1, "/music/Loop.wav");
    Model::ChopPoints layout;
    layout.analysisValid = true;
    // Every point first goes to the end, sample 1000 at 100 percent; the first is then moved to 0
    // percent, which leaves one stretch over the whole track.
    for (auto& point : layout.points)
        point = { 100.0, 1000, 100.0, false, false };
    layout.points[0] = { 0.0, 1, 0.0, false, false };
    session.getTrack (1).chopPoints.store (layout);

    // The tempo 120.00 has its point spelled "[d]", so the only real dot in the suggested name is
    // the one before the extension.
    const auto trackName = juce::String ("Loop (120[d]00 BPM, key C)");
    // The destination decides the kind for chops, but for a whole track it counts only when the
    // stem engine is available. Without it "full2" gives a single file for both zip and folder;
    // with it the same two requests give trackZip and trackFolder.
    const Case cases[] = {
        { "pool", "zip", false, Kind::chopZip, "Save Chops Zip", "Performance Pool Chops.zip", "*.zip" },
        { "chops2", "zip", false, Kind::chopZip, "Save Chops Zip", "Loop Chops.zip", "*.zip" },
        { "pool", "folder", false, Kind::chopFolder, "Choose Export Folder", {}, "" },
        { "full2", "zip", false, Kind::singleFile, "Save Audio File", trackName + ".wav", "*.wav" },
        { "full2", "folder", false, Kind::singleFile, "Save Audio File", trackName + ".wav", "*.wav" },
        { "full2", "zip", true, Kind::trackZip, "Save Export Archive", trackName + ".zip", "*.zip" },
        { "full2", "folder", true, Kind::trackFolder, "Choose Export Folder", {}, "" },
    };

    for (const auto& c : cases)
    {
        // Set for each row because plan() reads the status when called; otherwise the value of the
        // row before would still apply.
        status.stemEngineAvailable = c.stems;
        const auto plan = dispatch.plan (request (c.source, c.destination));

        // An assert and not an expect, since the lines below dereference the optional.
        ASSERT_TRUE (plan.has_value()) << c.source << " " << c.destination;
        EXPECT_EQ (plan->kind, c.kind) << c.source << " " << c.destination;
        EXPECT_EQ (plan->title, c.title) << c.source;
        // No last folder is stored here, so suggestions start in the documents folder. An empty
        // initial stands for that folder itself, as a folder chooser has no file name to suggest.
        EXPECT_EQ (plan->initialFileOrFolder, c.initial.isEmpty() ? documents : documents.getChildFile (c.initial)) << c.source;
        EXPECT_EQ (plan->wildcard, c.wildcard) << c.source;
    }
}

TEST_F (ExportDispatchTest, AcceptedChoosersStartTheirExportAndRememberTheFolder)
{
    using Kind = ExportChooserPlan::Kind;
    const auto root = home.getHome().getChildFile ("out");
    // Only "c" is created: a folder answer must exist to be accepted, while the file answers in
    // "b" are taken although their parent is missing.
    root.getChildFile ("c").createDirectory();

    // A file answer remembers its parent and a folder answer remembers itself: "out/b/Song.zip"
    // stores "out/b", and "out/c" stores "out/c".
    struct Case { Kind kind; juce::String chosen; const char* starter; int mode; juce::String remembered; };
    const Case cases[] = {
        { Kind::chopZip, root.getChildFile ("b/Song.zip").getFullPathName(), "chops", 0, root.getChildFile ("b").getFullPathName() },
        { Kind::chopFolder, root.getChildFile ("c").getFullPathName(), "chops", 1, root.getChildFile ("c").getFullPathName() },
        { Kind::singleFile, root.getChildFile ("b/Song.wav").getFullPathName(), "file", 0, root.getChildFile ("b").getFullPathName() },
        { Kind::trackZip, root.getChildFile ("b/Song.zip").getFullPathName(), "full", 0, root.getChildFile ("b").getFullPathName() },
        { Kind::trackFolder, root.getChildFile ("c").getFullPathName(), "full", 1, root.getChildFile ("c").getFullPathName() },
    };

    for (const auto& c : cases)
    {
        host.calls.clear();
        // Neighbouring rows share a folder, so without this reset a row that stored nothing could
        // pass on the value left by the previous one.
        SettingsManager::setValue (SettingsKeys::lastExportFolder, "/before");
        ExportChooserPlan plan;
        plan.kind = c.kind;
        plan.track = 4;
        plan.format = "flac";
        plan.trackExportName = "Name";
        plan.trackExportComment = "Comment";
        plan.options = request ("pool").options();
        // Each kind gets the same filled plan, jobs and track alike, so the recorded call shows
        // which of the fields that kind passes on.
        plan.jobs.resize (2);

        ASSERT_TRUE (dispatch.accept (plan, juce::File (c.chosen))) << c.chosen;
        ASSERT_EQ (host.calls.size(), 1u);
        const auto& call = host.calls[0];
        EXPECT_EQ (call.starter, c.starter) << c.chosen;
        EXPECT_EQ (call.mode, c.mode) << c.chosen;
        EXPECT_EQ (call.destination, c.chosen);
        EXPECT_EQ (call.format, "flac");
        EXPECT_EQ (call.jobs.size(), juce::String (c.starter) == "chops" ? 2u : 0u);
        // A chop launch carries its jobs and is recorded with track -1; a track launch carries
        // track 4 and no jobs.
        EXPECT_EQ (call.track, juce::String (c.starter) == "chops" ? -1 : 4);
        // Only trackFolder passes the export name on: a bare folder has no file name in it,
        // whereas the chosen zip or audio path already does.
        EXPECT_EQ (call.baseName, c.kind == Kind::trackFolder ? "Name" : "");
        EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFolder), c.remembered) << c.chosen;
    }
}

TEST_F (ExportDispatchTest, ANameTypedWithoutExtensionGetsTheOneTheChooserOffers)
{
    using Kind = ExportChooserPlan::Kind;
    const auto folder = home.getHome().getChildFile ("out");

    struct Case { Kind kind; const char* wildcard; const char* typed; const char* saved; };
    // The first pattern of the wildcard supplies the extension, so "*.wav;*.WAV" turns "Track A"
    // into "Track A.wav". A typed extension stays even when it differs from the pattern, an empty
    // wildcard adds nothing, and a folder's name is left alone whatever the wildcard says.
    const Case cases[] = {
        { Kind::chopZip,    "*.zip",       "Session Pool",  "Session Pool.zip" },
        { Kind::singleFile, "*.wav;*.WAV", "Track A",       "Track A.wav" },
        { Kind::singleFile, "*.wav",       "Take.flac",     "Take.flac" },
        { Kind::trackZip,   "",            "Bundle",        "Bundle" },
        { Kind::chopFolder, "*.zip",       "Folder",        "Folder" },
    };

    for (const auto& c : cases)
    {
        host.calls.clear();
        const auto typed = folder.getChildFile (c.typed);

        if (c.kind == Kind::chopFolder)
        {
            ASSERT_TRUE (typed.createDirectory());   // a folder chooser's answer is a folder
        }

        ExportChooserPlan plan;
        plan.kind = c.kind;
        plan.wildcard = c.wildcard;
        plan.jobs.resize (1);

        ASSERT_TRUE (dispatch.accept (plan, typed)) << c.typed;
        ASSERT_EQ (host.calls.size(), 1u);
        EXPECT_EQ (host.calls[0].destination, folder.getChildFile (c.saved).getFullPathName()) << c.typed;
    }
}

TEST_F (ExportDispatchTest, ACancelledOrUnusableAnswerChangesNothing)
{
    SettingsManager::setValue (SettingsKeys::lastExportFolder, "/before");
    const auto missing = home.getHome().getChildFile ("missing");
    const auto file = home.getHome().getChildFile ("file.txt");
    // This path exists but is no directory, so its refusal tests something other than the missing
    // folder does.
    file.replaceWithText ("x");

    // A default juce::File is what a cancelled file chooser returns.
    const std::pair<ExportChooserPlan::Kind, juce::File> cases[] = {
        { ExportChooserPlan::Kind::chopZip, juce::File() },
        { ExportChooserPlan::Kind::singleFile, juce::File() },
        { ExportChooserPlan::Kind::chopFolder, missing },
        { ExportChooserPlan::Kind::trackFolder, file },
    };

    for (const auto& [kind, chosen] : cases)
    {
        ExportChooserPlan plan;
        plan.kind = kind;
        EXPECT_FALSE (dispatch.accept (plan, chosen)) << chosen.getFullPathName();
    }

    EXPECT_TRUE (host.calls.empty());
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFolder), "/before");
}

// A request says what to apply and the options say what to skip, so each switch must be inverted
// exactly once on the way. The mixed row, gain stage on and limiter off, must give false and true,
// which also catches the two being swapped. "pool" and "full1" cover the chop and the track route.
TEST_F (ExportDispatchTest, TheSwitchesReachEveryStarterNegatedOnce)
{
    struct Case { bool gainStage, hardLimiter, skipGainStage, skipLimiter; };
    const Case cases[] = { { true, true, false, false }, { false, false, true, true }, { true, false, false, true } };

    loadWithSavedChop (0);

    for (const auto& c : cases)
        for (const auto* source : { "pool", "full1" })
        {
            auto r = request (source, "zip");
            r.gainStage = c.gainStage;
            r.hardLimiter = c.hardLimiter;
            const auto plan = dispatch.plan (r);
            ASSERT_TRUE (plan.has_value());
            EXPECT_EQ (plan->options, (ExportOptions { 48000, 24, true, c.skipGainStage, c.skipLimiter })) << source;
        }
}

TEST_F (ExportDispatchTest, TheStartFolderIsTheLastExportsElseTheDocumentsFolder)
{
    EXPECT_EQ (ExportDispatch::startFolder(), documents);
    SettingsManager::setValue (SettingsKeys::lastExportFolder, "/a/b");
    // The stored path is returned as it stands, though nothing here creates that folder.
    EXPECT_EQ (ExportDispatch::startFolder(), juce::File ("/a/b"));
}
