/*
 * Checks the projects card with real project commands and a real project library over files in a
 * temporary data root; only the plug-in behind the commands is faked. Cases write project files,
 * raise the list revision and refresh the card, which then rereads its entries. Clicks go to the
 * list or the OPEN button, and their effect is read from the card, the session number, the shared
 * status and the count of applied states.
 */
#include "FakeShellHost.h"

#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewEvents.h"
#include "core/ApplicationPaths.h"
#include "state/ProjectCommands.h"
#include "ui/cards/ProjectsOverlay.h"

#include <gtest/gtest.h>

namespace
{
// The plug-in behind the project commands: the engine always accepts, and applying a state is
// only counted.
struct CountingProjectHost : ProjectSessionHost
{
    // The callback runs inside the call, so work that waits for the engine's acceptance is
    // finished when this returns and a case can check it right after a click.
    bool clearAllTrackAudio (std::function<void()> onAccepted) override   { onAccepted(); return true; }
    void cleanUpSessionStemCache() override {}
    void applyState (const juce::ValueTree&) override                     { ++applies; }

    int applies = 0;
};

class ProjectsCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The card is made only after the host counts as standalone and has its project commands,
        // so it finds both in the context it is given.
        host.status->isStandalone = true;
        host.projectCommands = &commands;
        card = std::make_unique<ProjectsOverlay> (host.context);
        card->setSize (700, 560);
    }

    // A saved project in the temporary data root.
    void writeProject (int number, const juce::String& name, const juce::String& savedAt, const juce::String& tracks)
    {
        const auto file = ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (number));
        // A failed assertion in this helper ends only the helper; the calling case goes on with
        // the failure recorded.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        juce::XmlElement root ("PLUGINSTATE");
        root.setAttribute ("projectName", name);
        root.setAttribute ("projectSavedAt", savedAt);
        root.setAttribute ("projectTracks", tracks);
        ASSERT_TRUE (root.writeTo (file));
    }

    void show()
    {
        card->setVisible (true);
        card->refresh();
    }

    // A card that is not on a desktop counts as showing once it and its parents are visible.
    void tick()   { card->refresh(); }

    // A row is 44 pixels high and 22 is half of it, so row 1 gives y = 44 + 22 = 66.
    juce::Point<float> rowCentre (int row) const   { return { 100.0f, (float) (ProjectsOverlay::rowHeight * row + 22) }; }

    ScopedTemporaryHome home;
    FakeShellHost host;
    CountingProjectHost projectHost;
    // The library takes its root folder here, so the home has to be declared earlier. The commands
    // are built from the host and projectHost and come after both, while the card comes last and
    // is destroyed first.
    ProjectCommands commands { *host.session, *host.status, projectHost, host.undo, host.hint,
                               std::make_unique<ProjectLibrary> (ApplicationPaths::getDataRootFolder(), ApplicationPaths::getSessionFolderPrefix()) };
    std::unique_ptr<ProjectsOverlay> card;
};
}

TEST_F (ProjectsCardTest, StatusLineCountsTheSavedProjects)
{
    struct Case { const char* name; int projects; juce::String expected; };
    const Case cases[] = {
        { "none", 0, "No saved projects yet. Save the current project with the disk icon in the top bar." },
        { "one", 1, "1 saved project. The gold row is the project you are working in." },
        { "two", 2, "2 saved projects. The gold row is the project you are working in." },
    };

    for (const auto& c : cases)
    {
        // Projects add up over the cases: the case "two" writes only 10002, and 10001 is still
        // there from the case before.
        if (c.projects > 0)
            writeProject (10000 + c.projects, "Song " + juce::String (c.projects), "2026-11-0" + juce::String (c.projects) + "T10:00:00", {});

        // The changed revision tells the card that its list is out of date; the refresh inside
        // show() then reads the folder again.
        ++host.status->projects.listRevision;
        show();
        EXPECT_EQ (card->getStatusText(), c.expected) << c.name;
        EXPECT_EQ ((int) card->getEntries().size(), c.projects) << c.name;
    }
}

TEST_F (ProjectsCardTest, ARowIsSelectedAndOpenedFromItsOwnButton)
{
    writeProject (10001, "Older", "2026-11-01T10:00:00", "Drums");
    writeProject (10002, "Newer", "2026-11-05T10:00:00", {});
    show();

    ASSERT_EQ (card->getEntries().size(), 2u);
    EXPECT_EQ (card->getEntries()[0].projectName, "Newer") << "newest first";
    EXPECT_FALSE (card->getOpenButton().isVisible()) << "no row selected";
    EXPECT_EQ (card->getSelectedRow(), -1);

    // The click is sent straight to the hidden button, so this checks the handler's own guard and
    // not just that the button cannot be seen.
    ViewEvents::click (card->getOpenButton(), { 5.0f, 5.0f });
    EXPECT_EQ (projectHost.applies, 0) << "OPEN without a selection does nothing";

    auto& list = card->getListContent();
    // With the newest project first, row 0 is 10002 and row 1 is 10001, the session number
    // expected after OPEN.
    ViewEvents::click (list, rowCentre (1));
    EXPECT_EQ (card->getSelectedRow(), 1);
    EXPECT_TRUE (card->getOpenButton().isVisible());
    EXPECT_TRUE (card->getOpenButton().isEnabled());
    // The button is 64 wide and starts 74 from the right edge, which leaves a margin of 10. It is
    // 24 high and starts 10 below the row's top at 44, so 10 pixels remain under it as well.
    EXPECT_EQ (card->getOpenButton().getBounds(), juce::Rectangle<int> (list.getWidth() - 74, 44 + 10, 64, 24)) << "OPEN sits on the row";

    ViewEvents::click (card->getOpenButton(), { 5.0f, 5.0f });
    EXPECT_EQ (projectHost.applies, 1);
    EXPECT_EQ (host.session->sessionNumber.load(), 10001);

    // Two rows end at y = 88, while the centre of row 5 would be at 5 * 44 + 22 = 242, in the
    // empty part of the list.
    ViewEvents::click (list, rowCentre (5));
    EXPECT_EQ (card->getSelectedRow(), -1) << "a click below the rows deselects";
    EXPECT_FALSE (card->getOpenButton().isVisible());
    EXPECT_FALSE (card->getOpenButton().isEnabled());
}

TEST_F (ProjectsCardTest, SelectionFollowsItsProjectThroughAReload)
{
    writeProject (10001, "First", "2026-11-01T10:00:00", {});
    show();
    ViewEvents::click (card->getListContent(), rowCentre (0));

    // The later save time puts the new project in row 0 and moves the selected one down to row 1.
    // A selection kept as a plain row number would now open the wrong project.
    writeProject (10002, "Second", "2026-11-05T10:00:00", {});
    ++host.status->projects.listRevision;
    tick();

    ASSERT_EQ (card->getEntries().size(), 2u);
    EXPECT_EQ (card->getSelectedRow(), 1) << "matched by session number";
    EXPECT_EQ (card->getOpenButton().getY(), 44 + 10);
}

TEST_F (ProjectsCardTest, BusyJobsHoldNewAndOpen)
{
    writeProject (10001, "Song", "2026-11-01T10:00:00", {});
    show();
    ViewEvents::click (card->getListContent(), rowCentre (0));
    juce::uint32 now = 0;
    // The hint's clock is replaced by a number this case moves itself, so the time a refusal stays
    // on the line passes without waiting.
    host.hint.clock = [&now] { return now; };

    host.status->jobs.exportRunning = true;
    tick();
    EXPECT_FALSE (card->getNewProjectButton().isEnabled());
    EXPECT_FALSE (card->getOpenButton().isEnabled());
    EXPECT_EQ (card->getStatusText(), "Wait for the export to finish. New and open wait until it is done.");

    card->getOpenButton().onHighlightChanged (true);
    EXPECT_EQ (host.hint.get(), "Wait for the export to finish") << "the hover names what blocks";

    // The callback is called directly although the button is disabled, so the command itself has
    // to refuse and give its reason.
    card->getNewProjectButton().onClick();
    EXPECT_EQ (host.hint.get(), "Cannot start a new project right now: wait for the export to finish");

    now += HintText::statusHoldMs;   // the refusal has had its time on the line
    host.status->jobs.exportRunning = false;
    tick();
    EXPECT_TRUE (card->getNewProjectButton().isEnabled());
    EXPECT_TRUE (card->getOpenButton().isEnabled());
    card->getNewProjectButton().onHighlightChanged (true);
    EXPECT_EQ (host.hint.get(), "Start an empty project. Every track is cleared and any unsaved changes are lost");
}

TEST_F (ProjectsCardTest, NameFieldAndCloseControls)
{
    commands.currentProjectName = "Beat Tape";
    show();
    EXPECT_EQ (card->getNameInput().getText(), "Beat Tape") << "the name is copied in when the card shows";

    // The handler writes the typed name straight into the commands and cuts it there: 60
    // characters come in and maxNameLength remain.
    card->getNameInput().onChange (juce::String::repeatedString ("x", 60));
    EXPECT_EQ (commands.currentProjectName.length(), ProjectCommands::maxNameLength);

    const std::function<void()> closers[] = { [this] { card->getCloseHotspot().onClick(); }, [this] { card->getCloseButton().onClick(); } };

    for (const auto& close : closers)
    {
        // The request is raised again before each control, since the first one has already cleared
        // it and the second would pass without doing anything.
        host.status->projects.cardRequested = true;
        close();
        EXPECT_FALSE (host.status->projects.cardRequested.load());
    }

    host.status->projects.cardRequested = true;
    card->mouseDown (ViewEvents::mouse (*card, { 5.0f, 5.0f }));
    EXPECT_TRUE (host.status->projects.cardRequested.load()) << "a click around the card does not close it";

    card->getCloseHotspot().onMouseEnter();
    EXPECT_EQ (host.hint.get(), "Close the projects card and keep working on the current project");
    card->setVisible (false);
    EXPECT_TRUE (host.hint.get().isEmpty()) << "hiding clears the hint";
}

TEST_F (ProjectsCardTest, ReviewSheet)
{
    ReviewSheet sheet ("projects-card");
    commands.currentProjectName = "Beat Tape";
    show();
    sheet.add ("no saved projects", *card);

    // The save dates rise with the number, from 10001 on 2026-11-01 to 10008 on 2026-11-08, and
    // the even ones list tracks while the odd ones have none. Newest first, row 0 is 10008 and row
    // 1 is 10007, the project in use.
    for (int i = 1; i <= 8; ++i)
        writeProject (10000 + i, "Project " + juce::String (i), "2026-11-0" + juce::String (i) + "T1" + juce::String (i) + ":30:00",
                      i % 2 == 0 ? "Drums, Bass, Vocals" : "");

    host.session->sessionNumber = 10007;
    ++host.status->projects.listRevision;
    tick();
    // Rows count from 0 here and from 1 in the picture's caption, so rowCentre (2) selects its row
    // 3 and rowCentre (3) hovers its row 4.
    ViewEvents::click (card->getListContent(), rowCentre (2));
    card->getListContent().mouseMove (ViewEvents::mouse (card->getListContent(), rowCentre (3), ViewEvents::noButtons));
    sheet.add ("eight projects: gold row in use, row 3 selected with OPEN, row 4 hovered, scroll bar", *card);

    // The selection stays from the picture before, so this one shows the OPEN button while a
    // running job holds it.
    host.status->jobs.importRunning = true;
    tick();
    sheet.add ("busy: an import runs", *card);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
