/*
 * Tests here write the session and status fields that the screen reads, run one tick so that the
 * screen applies them, and then look at bounds, visibility, hints, imports or posted engine
 * requests. Keys, drags and drops skip the tick and go straight into the screen's own callbacks,
 * whose return value says whether the event was used. Most tests share a fixture that owns the rig
 * and the screen; one builds the real processor and editor instead. Where a test runs a table of
 * rows, the state usually carries from row to row, so the order of rows can matter.
 */
#include "support/ScopedTestEnvironment.h"
#include "support/ViewContextRig.h"
#include "support/ViewImages.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "ChopKeyTestModel.h"

#include "processor/PluginProcessor.h"
#include "ui/chopedit/ChopEditPanel.h"
#include "ui/keyboard/ChopKeyboardSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/header/TrackHeaderSection.h"
#include "ui/trackpage/TrackPage.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/cards/SamplerSettingsOverlay.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "platform/linux/DesktopKeys.h"

#include <gtest/gtest.h>

// The main screen over a stand-in for the engine's view-facing API (no processor): its children and
// their places, the page switch, the cards, the file drop and the keys, driven through the tick.

namespace
{
class ScreenTest : public ::testing::Test
{
protected:
    ScreenTest()
    {
        screen->setBounds (PluginInterface::mainScreenBounds());
    }

    // A child of the screen, or a view of one of its track pages.
    juce::Component* child (const juce::String& key) const
    {
        // A match on either the component ID or the name will do, and the first one wins. The
        // search goes one level down, and only into track pages, so a view nested deeper is not
        // found and gives a null pointer.
        for (auto* c : screen->getChildren())
        {
            if (c->getComponentID() == key || c->getName() == key)
                return c;

            if (dynamic_cast<TrackPage*> (c) != nullptr)
                for (auto* view : c->getChildren())
                    if (view->getComponentID() == key || view->getName() == key)
                        return view;
        }

        return nullptr;
    }

    juce::StringArray makeFiles (int count, const juce::String& extension = ".wav")
    {
        juce::StringArray paths;

        for (int i = 0; i < count; ++i)
        {
            // The number restarts at 0 on each call, so a second call with the same extension
            // rewrites the same files and returns the same paths. The content is a single letter:
            // the tests need files that exist, not sound that can be decoded.
            const auto file = folder.getFile().getChildFile ("loop" + juce::String (i) + extension);
            file.replaceWithText ("x");
            paths.add (file.getFullPathName());
        }

        return paths;
    }

    // Members are built in this order and destroyed in reverse. The references below need the rig
    // to exist before they bind, and the screen comes last because it is built from the rig's
    // context and must be gone before the rig is.
    ScopedTemporaryHome home;
    juce::TemporaryFile folder;
    ViewContextRig rig;
    SessionModel& session = *rig.session;
    SessionStatus& status = *rig.status;
    std::vector<std::pair<juce::String, int>>& imports = rig.commandHost.imports;
    std::unique_ptr<RealtimeScreen> screen = std::make_unique<RealtimeScreen> (rig.context);
};

TEST (ScreenInTheEditor, TakesThePlaceOfTheBackground)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    // The caller owns what createEditor returns. The editor is declared after the processor so
    // that it is destroyed first, as JUCE requires.
    std::unique_ptr<PluginProcessorEditor> editor (dynamic_cast<PluginProcessorEditor*> (processor->createEditor()));
    auto* screen = dynamic_cast<RealtimeScreen*> (editor->getRootView().getMainScreen());
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE (screen, nullptr);
    EXPECT_EQ (screen->getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
}

TEST_F (ScreenTest, TakesThePlaceOfTheBackgroundAndLaysOutEveryChild)
{
    EXPECT_EQ (screen->getComponentID(), "realtimeScreen");

    struct Row { const char* key; juce::Rectangle<int> bounds; };
    // A child's bounds are relative to its parent. The track page covers the whole screen from 0,
    // 0, so the numbers for the views found inside a page can be read as screen positions too.
    // Waveforms 0 and 8 share one rectangle because only the shown track's views are seen at a
    // time.
    const Row rows[] = {
        { "topBarSection", { 0, 0, 1484, 64 } },
        { "trackHeaderSection", { 0, 79, 1484, 40 } },
        { "trackPage0", { 0, 0, 1484, 819 } },
        { "waveform0", { 15, 127, 1408, 137 } },
        { "waveform8", { 15, 127, 1408, 137 } },
        { "waveformMinimap4", { 15, 272, 1408, 40 } },
        { "poolStrip3", { 20, 336, 1444, 113 } },
        { "performanceSection", { 0, 0, 1484, 819 } },
        { "chopSkipPlayButton", { 1442, 127, 21, 21 } },
        { "chopModeToggle", { 1442, 154, 22, 22 } },
        { "chopFrameButton", { 1442, 182, 22, 22 } },
        { "clearChopsButton", { 1442, 210, 22, 22 } },
        { "chopCountSlider", { 1444, 238, 18, 72 } },
        { "chopKeyboard", { 0, 723, 1484, 96 } },
        { "chopEditPanel", { 20, 473, 400, 238 } },
        { "effectsRackSection", { 432, 473, 1032, 238 } },
        { "dialogsSection", { 0, 0, 1, 1 } },
        { "dragToDawOverlay", { 0, 0, 1484, 819 } },
        { "reelRecorderOverlay", { 0, 0, 1484, 819 } },
        { "capturePanelOverlay", { 0, 68, 1484, 751 } },
    };

    for (const auto& row : rows)
    {
        auto* c = child (row.key);
        // A missing child ends the test with its key in the message, before the pointer is used.
        ASSERT_NE (c, nullptr) << row.key;
        EXPECT_EQ (c->getBounds(), row.bounds) << row.key;
    }

    // The drop layer starts at y 68 and is 751 high, so it ends at the screen's bottom edge, 819.
    EXPECT_EQ (screen->getDragDropOverlay().getBounds(), juce::Rectangle<int> (0, 68, 1484, 751));
    EXPECT_EQ (screen->getSamplerSettingsOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1484, 819));
}

TEST_F (ScreenTest, StacksSectionsThenTheDropLayerThenTheCards)
{
    // JUCE keeps children in back-to-front order, so a larger index means nearer the viewer and
    // the last child is on top.
    const auto& children = screen->getChildren();
    const auto indexOf = [&] (juce::Component* c) { return children.indexOf (c); };

    EXPECT_EQ (children.getFirst()->getName(), juce::String());   // the background
    EXPECT_EQ (children.getLast(), child ("capturePanelOverlay")) << "inside a host there is no projects card";
    EXPECT_EQ (screen->getProjectsOverlay(), nullptr);
    EXPECT_GT (indexOf (&screen->getDragDropOverlay()), indexOf (child ("dialogsSection")));
    EXPECT_LT (indexOf (&screen->getDragDropOverlay()), indexOf (child ("dragToDawOverlay")));

    for (auto* card : { child ("dragToDawOverlay"), child ("reelRecorderOverlay"), child ("capturePanelOverlay"),
                        static_cast<juce::Component*> (screen->getSamplerSettingsOverlay()) })
        EXPECT_FALSE (card->isVisible());

    // Building the screen and setting its bounds does not apply a page; that waits for the tick. A
    // test that reads page-dependent state therefore has to tick first.
    EXPECT_EQ (rig.screen.shownPage, -1) << "nothing applied before the first tick";
    rig.tick.tick();
    EXPECT_EQ (rig.screen.shownPage, session.activePage.load()) << "the first tick applies the page";
}

TEST_F (ScreenTest, ShowsOneTracksViewsOnItsPageAndThePerformanceSectionOnPageZero)
{
    // Page 3 shows track index 2, hence waveform2, and page 1 shows waveform0. The chop controls
    // belong to the track pages and vanish on page 0.
    struct Row { int page; bool waveform2, waveform0, performance, controls; };
    const Row rows[] = {
        { 3, true, false, false, true },
        { 0, false, false, true, false },
        { 1, false, true, false, true },
    };

    for (const auto& row : rows)
    {
        session.activePage = row.page;
        // Raised again before each tick, because the page change in every row is expected to clear
        // it.
        status.dialogs.showExternalRecord = true;
        rig.tick.tick();

        EXPECT_EQ (ViewTick::isShown (*child ("waveform2")), row.waveform2) << row.page;
        EXPECT_EQ (ViewTick::isShown (*child ("waveformMinimap2")), row.waveform2) << row.page;
        EXPECT_EQ (ViewTick::isShown (*child ("waveform0")), row.waveform0) << row.page;
        EXPECT_EQ (child ("performanceSection")->isVisible(), row.performance) << row.page;
        EXPECT_EQ (child ("chopCountSlider")->isVisible(), row.controls) << row.page;
        EXPECT_FALSE (status.dialogs.showExternalRecord.load()) << "a page change closes External Record";
    }
}

TEST_F (ScreenTest, RoutesDroppedFilesAndRefusesMixedDrags)
{
    // The temporary path is not a directory until this call makes it one, and makeFiles writes
    // inside it.
    ASSERT_TRUE (folder.getFile().createDirectory());

    session.activePage = 0;
    screen->filesDropped (makeFiles (1), 10, 100);
    EXPECT_EQ (imports, (std::vector<std::pair<juce::String, int>> { { "loop0.wav", 0 } }));
    EXPECT_EQ (rig.hint.get(), "Imported into Audio Track 1 (drop on a track page to target it)");

    // The list is only appended to, so it is emptied before each new drop to be counted.
    imports.clear();
    // A single file would go to track 4 from this page. Twelve files ignore the page, fill tracks
    // 0 to 8 in order and leave the last three out.
    session.activePage = 5;
    screen->filesDropped (makeFiles (12), 10, 100);
    ASSERT_EQ (imports.size(), 9u);
    for (int t = 0; t < 9; ++t)
        EXPECT_EQ (imports[(size_t) t], std::make_pair ("loop" + juce::String (t) + ".wav", t));

    auto mixed = makeFiles (1);
    mixed.add (makeFiles (1, ".txt")[0]);
    EXPECT_FALSE (screen->isInterestedInFileDrag (mixed));
    EXPECT_TRUE (screen->isInterestedInFileDrag (makeFiles (1, ".WAV")));

    // Called although the screen has just declined this drag, to show that the enter callback
    // makes the same decision itself and does not rely on being asked first.
    screen->fileDragEnter (mixed, 5, 5);
    EXPECT_FALSE (screen->getDragDropOverlay().isDragActive()) << "no drop icon for a refused drag";
    screen->fileDragEnter (makeFiles (2), 5, 5);
    EXPECT_TRUE (screen->getDragDropOverlay().isDragActive());
    screen->fileDragExit (makeFiles (2));
    EXPECT_FALSE (screen->getDragDropOverlay().isDragActive());

    imports.clear();
    status.dialogs.showSamplerSettings = true;
    rig.tick.tick();
    // The open card is checked on both paths: interest in a drag is refused, and a drop that is
    // delivered anyway imports nothing.
    EXPECT_FALSE (screen->isInterestedInFileDrag (makeFiles (1)));
    screen->filesDropped (makeFiles (1), 10, 100);
    EXPECT_TRUE (imports.empty()) << "a drop while a card is open does nothing";
}

TEST_F (ScreenTest, OpensAndClosesCardsFromTheirFlagsAndHidesTheDropMessageMeanwhile)
{
    session.activePage = 2;   // an empty track: the drop message shows
    rig.tick.tick();
    EXPECT_TRUE (screen->getDragDropOverlay().isHintVisible());

    auto* settings = screen->getSamplerSettingsOverlay();
    status.dialogs.showSamplerSettings = true;
    rig.tick.tick();
    EXPECT_TRUE (settings->isVisible());
    EXPECT_EQ (screen->getChildren().getLast(), settings) << "an opened card comes to the front";
    EXPECT_FALSE (screen->getDragDropOverlay().isHintVisible());

    // Calls what the card calls when it is closed. The visible state is read only after the next
    // tick, because cards open and close there, and the drop message returns in the same tick.
    settings->onClose();
    rig.tick.tick();
    EXPECT_FALSE (settings->isVisible());
    EXPECT_TRUE (screen->getDragDropOverlay().isHintVisible());

    session.activePage = 0;
    rig.tick.tick();
    EXPECT_FALSE (screen->getDragDropOverlay().isHintVisible()) << "the performance page offers no drop message";
}

TEST_F (ScreenTest, UndoIsSwallowedButRefusedWhileAJobRuns)
{
    const auto before = session.stopKey.key.load();
    // An undoable edit is needed first. The new value is chosen to differ from the old one
    // whatever the default is: 0 becomes 1, and anything else becomes 0.
    rig.commands.settings.setStopKey (before == 0 ? 1 : 0);
    const auto changed = session.stopKey.key.load();
    const auto undoKey = juce::KeyPress ('z', juce::ModifierKeys (DesktopKeys::primaryModifier), 'z');

    status.jobs.exportRunning = true;
    // The key counts as used even though nothing is undone, so the press does not travel on to the
    // host while the export runs.
    EXPECT_TRUE (screen->keyPressed (undoKey, screen.get()));
    EXPECT_EQ (session.stopKey.key.load(), changed) << "nothing undone while exporting";

    status.jobs.exportRunning = false;
    EXPECT_TRUE (screen->keyPressed (undoKey, screen.get()));
    EXPECT_EQ (session.stopKey.key.load(), before);

    // Shift makes the character a capital Z, so redo is pressed with both the modifier and the
    // capital, as a keyboard would send it.
    const auto redoKey = juce::KeyPress ('Z', juce::ModifierKeys (DesktopKeys::primaryModifier | juce::ModifierKeys::shiftModifier), 'Z');
    EXPECT_TRUE (screen->keyPressed (redoKey, screen.get()));
    EXPECT_EQ (session.stopKey.key.load(), changed);
}

TEST_F (ScreenTest, TheStopKeyFollowsItsSetting)
{
    const juce::KeyPress space (juce::KeyPress::spaceKey);
    const juce::KeyPress shiftSpace (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' ');

    // `used` is the return value: false leaves the key for the host. `stops` is the engine flag,
    // so a row can tell a key that was swallowed from one that really asked for a stop.
    struct Row { int stopKey; juce::KeyPress key; bool used, stops; const char* name; };
    const Row rows[] = {
        { Model::StopKey::spacebar, space, true, true, "space stops" },
        { Model::StopKey::shiftSpacebar, space, false, false, "a plain space reaches the host" },
        { Model::StopKey::shiftSpacebar, shiftSpace, true, true, "Shift+Space stops" },
    };

    for (const auto& row : rows)
    {
        session.stopKey.key = row.stopKey;
        // Cleared for each row, or the stop asked for by the first row would still be set when the
        // second expects none.
        status.trackVoiceStatus.stopRequest = false;
        status.playbackStopped = true;
        EXPECT_EQ (screen->keyPressed (row.key, screen.get()), row.used) << row.name;
        EXPECT_EQ (status.trackVoiceStatus.stopRequest.load(), row.stops) << row.name;
    }
}

TEST_F (ScreenTest, ALearnedMidiBindingJoinsTheSavedStateOnTheNextTick)
{
    auto& learn = status.midiLearn;
    // Learning for target 1 is under way when this tick runs, so the later change to -1 is seen as
    // learning coming to an end.
    learn.target = 1;
    rig.tick.tick();
    rig.hint.set ("Move a controller to bind pitch");

    // These writes play the engine's part: it leaves the source, controller and channel it heard,
    // names the target they belong to, and ends the learning. The next tick copies them into the
    // binding at index 1 and sets learnedTarget back to -1, which marks the result as taken.
    learn.learnedSource = MidiBinding::controlChange;
    learn.learnedCc = 74;
    learn.learnedChannel = 3;
    learn.learnedTarget = 1;
    learn.target = -1;
    rig.tick.tick();

    const auto& binding = session.midiMapping.get().bindings[1];
    EXPECT_EQ (binding.source, MidiBinding::controlChange);
    EXPECT_EQ (binding.cc, 74);
    EXPECT_EQ (binding.channel, 3);
    EXPECT_EQ (learn.learnedTarget.load(), -1);
    EXPECT_EQ (rig.session->hostNotices, 1);
    EXPECT_TRUE (rig.hint.get().isEmpty()) << "the learn's instruction goes once learning ends";

    // With learnedTarget already at -1 this tick finds nothing to take, so the host is not told of
    // a change a second time.
    rig.tick.tick();
    EXPECT_EQ (rig.session->hostNotices, 1) << "committed once";
}

TEST_F (ScreenTest, OpeningExternalRecordLetsGoOfHeldKeysAndKeepsTypingFromTheHost)
{
    // The pool is read, changed and stored back as a whole. Two saved chops are needed because the
    // key 2 plays the second one.
    auto pool = session.tracks[0].savedChops.get();
    pool.count = 2;
    session.tracks[0].savedChops.store (pool);
    session.activePage = 1;

    bool held = true;
    // The keyboard asks this function which characters are down. Replacing it, and the modifiers
    // below, keeps the machine's real keys out of the test; `held` is captured by reference, so
    // changing it later counts as letting go.
    screen->getComputerKeyboard().isCharacterDown = [&] (juce::juce_wchar c) { return held && c == '2'; };
    screen->getComputerKeyboard().heldModifiers = [] { return juce::ModifierKeys(); };
    EXPECT_TRUE (screen->keyStateChanged (true, screen.get()));

    std::vector<EngineRequest::Kind> posted;
    // Empties the request queue into a cleared list, so each check sees only what was posted since
    // the last drain.
    const auto drain = [&]
    {
        posted.clear();
        rig.requests->serve ([&] (const EngineRequest& r) { posted.push_back (r.kind); });
    };
    drain();
    EXPECT_EQ (posted, std::vector<EngineRequest::Kind> { EngineRequest::Kind::triggerSavedChop });

    status.dialogs.showExternalRecord = true;
    rig.tick.tick();
    drain();
    EXPECT_EQ (posted, std::vector<EngineRequest::Kind> { EngineRequest::Kind::releaseSavedChop }) << "released when the panel opened";

    held = false;
    // The release was already posted when the panel opened, so the real key coming up is not used
    // again.
    EXPECT_FALSE (screen->keyStateChanged (false, screen.get())) << "the keyboard sleeps while the panel is open";
    EXPECT_TRUE (screen->keyPressed (juce::KeyPress ('a', {}, 'a'), screen.get())) << "typing stays in the panel";
    // A shortcut with the primary modifier is passed on, unlike the plain letter above.
    EXPECT_FALSE (screen->keyPressed (juce::KeyPress ('c', juce::ModifierKeys (DesktopKeys::primaryModifier), 'c'), screen.get()));
}

TEST_F (ScreenTest, TheChopKeyboardShowsHeldComputerKeysAndItsHoveredChopOnTheWaveform)
{
    auto pool = session.tracks[0].savedChops.get();
    pool.count = 2;
    // Percentages here come back as fractions in the highlight: 10 and 20 become 0.1 and 0.2.
    pool.chops[1].startPercent = 10.0;
    pool.chops[1].endPercent = 20.0;
    session.tracks[0].savedChops.store (pool);
    session.activePage = 1;
    rig.tick.tick();

    auto& keys = screen->getChopKeyboard();
    rig.tick.tick();

    status.isStandalone = true;   // where the letter keys play
    // The letter k plays note 72. With two saved chops on an otherwise empty track, that lies
    // beyond the keys that play something, which is the case the roll has to light anyway.
    screen->getComputerKeyboard().isCharacterDown = [] (juce::juce_wchar c) { return c == 'k'; };
    screen->getComputerKeyboard().heldModifiers = [] { return juce::ModifierKeys(); };
    screen->keyStateChanged (true, screen.get());
    EXPECT_TRUE (rig.screen.computerKeyNotes[72]);
    // The key change reaches the note table at once, but the roll takes it over on the tick.
    rig.tick.tick();
    EXPECT_TRUE (keys.getPianoRoll().litNotes[72]) << "a held key off the playable keys lights";

    // Without focus the screen would not hear the key come up, so losing it has to let go of
    // whatever is held.
    screen->focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (rig.screen.computerKeyNotes[72]) << "letting go of every key clears them";

    // Note 60 is the first saved chop, so 61 is index 1. It is a black key, and 10 pixels below
    // its top is still inside it.
    const auto key = PianoRoll::getKeyBounds (61, keys.getPianoRoll().getKeyArea());
    keys.mouseMove (ViewEvents::mouse (keys, { key.getCentreX(), key.getY() + 10.0f }, ViewEvents::noButtons));
    const auto highlight = screen->getKeyboardHoverHighlight();
    EXPECT_TRUE (highlight.active);
    EXPECT_FLOAT_EQ (highlight.start, 0.1f);
    EXPECT_FLOAT_EQ (highlight.end, 0.2f);
    EXPECT_EQ (highlight.savedChop, 1);

    session.activePage = 0;
    rig.tick.tick();
    rig.tick.tick();
    EXPECT_FALSE (screen->getKeyboardHoverHighlight().active) << "a page change forgets the hovered key's chop";
    EXPECT_EQ (screen->getPoolStrip (0).getTile (1) != nullptr && screen->getPoolStrip (0).getTile (1)->isHoveredExternally, false);
}

// Delete, Ctrl+C and Ctrl+V work on the shown pool strip's held saved chop, one step after another
// as a producer types them.
TEST_F (ScreenTest, DeleteCopyAndPasteWorkOnTheHeldSavedChop)
{
    // Track index 1 gets three saved chops and track index 2 gets one. They are shown on pages 2
    // and 3.
    ChopKeyTestModel::setSavedChops (session, 1, 3);
    ChopKeyTestModel::setSavedChops (session, 2, 1);
    const auto ctrl = juce::ModifierKeys (DesktopKeys::primaryModifier);
    const juce::KeyPress copy ('c', ctrl, 'c'), paste ('v', ctrl, 'v'), del (juce::KeyPress::deleteKey), backspace (juce::KeyPress::backspaceKey),
                         shiftDelete (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0);

    // `names` is what track index 1 holds after the key, whichever page is shown. A held value of
    // -1 means no chop is held, and a null hint means the hint text is not checked.
    struct Row { int page, held; juce::KeyPress key; bool used; juce::StringArray names; const char* hint; const char* name; };
    // The rows are one session and must stay in order. The copy in row three fills the clipboard
    // for each paste after it, and the pasted Chop 4 stays until the last row. Deleting index 0
    // then leaves Chop 2, 3 and 4, and Backspace on index 2 takes Chop 4. The remaining chops keep
    // their names.
    const Row rows[] = {
        { 0, -1, paste, true, { "Chop 1", "Chop 2", "Chop 3" }, "", "an empty clipboard pastes nothing, anywhere" },
        { 2, -1, copy, true, { "Chop 1", "Chop 2", "Chop 3" }, "Select a chop to copy", "copy without a held chop" },
        { 2, 1, copy, true, { "Chop 1", "Chop 2", "Chop 3" }, "Copied Chop 2", "copy the held chop" },
        { 2, 1, paste, true, { "Chop 1", "Chop 2", "Chop 3", "Chop 4" }, nullptr, "paste on its own track" },
        { 3, -1, paste, true, { "Chop 1", "Chop 2", "Chop 3", "Chop 4" }, "Paste a chop onto the same track page", "paste on another track" },
        { 0, -1, paste, false, { "Chop 1", "Chop 2", "Chop 3", "Chop 4" }, "", "the performance page passes it on" },
        { 0, -1, copy, false, { "Chop 1", "Chop 2", "Chop 3", "Chop 4" }, "", "the performance page passes copy on" },
        { 2, 0, shiftDelete, false, { "Chop 1", "Chop 2", "Chop 3", "Chop 4" }, "", "Shift+Delete is not Delete" },
        { 2, 0, del, true, { "Chop 2", "Chop 3", "Chop 4" }, nullptr, "Delete takes the held chop away" },
        { 2, -1, backspace, false, { "Chop 2", "Chop 3", "Chop 4" }, "", "Backspace with nothing held goes to the host" },
        { 2, 2, backspace, true, { "Chop 2", "Chop 3" }, nullptr, "Backspace deletes as Delete does" },
    };

    for (const auto& row : rows)
    {
        session.activePage = row.page;
        rig.tick.tick();
        // Cleared after the tick, so a hint left by an earlier row cannot satisfy this one.
        rig.hint.setStatus ({});

        // The performance page has no strip of its own; page 0 would give index -1.
        if (row.page >= 1)
            screen->getPoolStrip (row.page - 1).setHeldChop (row.held);

        EXPECT_EQ (screen->keyPressed (row.key, screen.get()), row.used) << row.name;

        const auto& pool = session.getTrack (1).savedChops.get();
        juce::StringArray names;
        for (int i = 0; i < pool.count; ++i)
            names.add (juce::String::fromUTF8 (pool.chops[(size_t) i].name));

        EXPECT_EQ (names.joinIntoString ("|"), row.names.joinIntoString ("|")) << row.name;
        // Track index 2 must keep its single chop in every row, which shows that the paste refused
        // on page 3 added nothing there.
        EXPECT_EQ (session.getTrack (2).savedChops.get().count, 1) << row.name;

        if (row.hint != nullptr)
        {
            EXPECT_EQ (rig.hint.get(), juce::String (row.hint)) << row.name;
        }

        // Leaves the rows where Delete or Backspace was used. Copy and paste are left out because
        // this rule is about the chop that has gone.
        if (row.page >= 1 && row.used && row.key.getKeyCode() != 'c' && row.key.getKeyCode() != 'v')
        {
            EXPECT_EQ (screen->getPoolStrip (row.page - 1).getHeldChop(), -1) << row.name << ": the deleted chop is no longer held";
        }
    }
}

// A saved chop played from a key, or started by the engine from MIDI or a click, is held in the
// shown strip and opened in the chop edit panel; a plain chop holds the saved chop over its span.
TEST_F (ScreenTest, APlayedSavedChopIsHeldAndOpenedForEditing)
{
    // All three saved chops get the span 10 to 60, so several match the plain chop over that span
    // and the test can see that the first is chosen.
    ChopKeyTestModel::setSavedChops (session, 0, 3, 10.0, 60.0);
    ChopKeyTestModel::setMarkers (session, 0, { 10.0, 60.0 });   // chops 0-10, 10-60, 60-100
    session.activePage = 1;
    rig.tick.tick();

    auto& keys = screen->getComputerKeyboard();
    juce::juce_wchar down = 0;
    keys.isCharacterDown = [&] (juce::juce_wchar c) { return c == down; };
    keys.heldModifiers = [] { return juce::ModifierKeys(); };
    // One full press and release. The chop stays held in the strip after the key is up.
    down = '3';
    screen->keyStateChanged (true, screen.get());
    down = 0;
    screen->keyStateChanged (false, screen.get());
    EXPECT_EQ (screen->getPoolStrip (0).getHeldChop(), 2) << "key 3 plays saved chop 2";
    EXPECT_EQ (screen->getChopEditPanel().getSavedChopIndex(), 2);

    // A saved chop is named by savedIndex and a plain one by chop; the other field is -1. The last
    // row expects -1 because the row before it has just cleared the held chop, and a trigger on
    // track 3 must not change that.
    struct Row { int track; bool saved; int savedIndex, chop; int expectedHeld; const char* name; };
    const Row rows[] = {
        { 0, true, 1, -1, 1, "a saved chop from MIDI" },
        { 0, true, 1, -1, 1, "the same chop again keeps it" },
        { 0, false, -1, 1, 0, "plain chop 1 spans 10-60: the first saved chop over it" },
        { 0, false, -1, 2, -1, "plain chop 2 matches no saved chop" },
        { 3, true, 0, -1, -1, "another track's chop leaves the shown strip alone" },
    };

    // Each row raises the serial, 11 for the first and 15 for the last. This is how a repeat of
    // the same chop counts as a new trigger.
    std::uint32_t serial = 10;

    for (const auto& row : rows)
    {
        rig.engineFrame.lastTriggered = { (std::int8_t) row.track, row.saved, (std::int16_t) row.savedIndex, (std::int16_t) row.chop, 0.0f, 0.0f, ++serial };
        rig.publish();
        rig.tick.tick();
        EXPECT_EQ (screen->getPoolStrip (0).getHeldChop(), row.expectedHeld) << row.name;
        EXPECT_EQ (screen->getChopEditPanel().getSavedChopIndex(), row.expectedHeld) << row.name;
    }

    // A tile clicked after the last trigger stays held: only a new trigger moves the highlight.
    screen->getPoolStrip (0).setHeldChop (2);
    // Nothing new is published here, so the serial is unchanged and the tick must leave the
    // clicked tile alone.
    rig.tick.tick();
    EXPECT_EQ (screen->getPoolStrip (0).getHeldChop(), 2);
}

// Ctrl held while a track header field is being typed into edits the text: the pool save mode
// stays off.
TEST_F (ScreenTest, CtrlWhileTypingInTheTrackHeaderArmsNoSaveMode)
{
    const juce::ModifierKeys ctrl (DesktopKeys::primaryModifier);
    session.activePage = 2;
    rig.tick.tick();

    struct Row { bool typing; bool armed; const char* name; };
    const Row rows[] = { { false, true, "Ctrl alone arms it" }, { true, false, "not while typing" } };

    for (const auto& row : rows)
    {
        // The modifiers and the typing state are passed in by hand, so the result does not depend
        // on real keys or on which field has the focus.
        screen->refreshTrackPageLinks (ctrl, false, row.typing);
        EXPECT_EQ (rig.screen.isPoolSaveModeOn(), row.armed) << row.name;
        // Lets go of Ctrl between rows. Otherwise the mode armed by the first row could still be
        // on when the second expects it off.
        screen->refreshTrackPageLinks ({}, false);
    }
}

// The splash or an advertisement hides the screen; a learned binding is still saved and a card
// request still opens its card, so both are there when the cover lifts.
TEST_F (ScreenTest, LearnedBindingsAndCardRequestsGoOnUnderACover)
{
    juce::Component window;
    // addChildComponent leaves the visible flag alone, where addAndMakeVisible would turn it on.
    window.addChildComponent (*screen);   // hidden, as under the splash
    screen->setVisible (false);

    auto& learn = status.midiLearn;
    learn.learnedSource = MidiBinding::controlChange;
    learn.learnedCc = 20;
    learn.learnedChannel = 1;
    // Written last, after the values it refers to, since it is what marks a learned binding as
    // ready to take.
    learn.learnedTarget = 0;
    status.dialogs.showSamplerSettings = true;
    rig.tick.tick();

    EXPECT_EQ (session.midiMapping.get().bindings[0].cc, 20);
    EXPECT_EQ (learn.learnedTarget.load(), -1);
    EXPECT_TRUE (screen->getSamplerSettingsOverlay()->isVisible());
    // The fixture owns the screen and the window is a local, so the screen is taken out before the
    // window goes.
    window.removeChildComponent (screen.get());
}

TEST_F (ScreenTest, ReviewSheet)
{
    session.activePage = 2;
    rig.tick.tick();
    ReviewSheet sheet ("realtime-screen");
    sheet.add ("empty track page: the drop message", *screen);
    // Set after the tick and drawn without another one, so the picture shows the drag state as it
    // was set here. This test only produces pictures and expects nothing of them.
    screen->getDragDropOverlay().setDragActive (true);
    sheet.add ("a drag over the screen", *screen);
    sheet.write();
}
}

namespace
{
// The settings card holds the keys while it shows: no switch keeps the focus for Return to flip it,
// plain keys (the chop keys, Return) stop at the card, and Ctrl's undo and redo go on to the screen.
TEST_F (ScreenTest, TheSettingsCardHoldsTheKeysWhileItShows)
{
    auto& card = *screen->getSamplerSettingsOverlay();
    EXPECT_TRUE (card.getWantsKeyboardFocus());

    // Covers both ways a control can get the focus, by asking for it and by being clicked. If
    // either were on, a switch clicked once would receive the next Return in place of the card.
    for (auto* child : card.getChildren())
        EXPECT_FALSE (child->getWantsKeyboardFocus() || child->getMouseClickGrabsKeyboardFocus()) << child->getComponentID();

    const auto ctrl = juce::ModifierKeys (DesktopKeys::primaryModifier);
    struct Row { juce::KeyPress key; bool stops; const char* name; };
    // `stops` is the card's return value. JUCE offers an unused key press to the parent next, so
    // false is what lets undo reach the screen.
    const Row rows[] = {
        { juce::KeyPress ('a', {}, 'a'), true, "a chop key" },
        { juce::KeyPress (juce::KeyPress::returnKey), true, "Return" },
        { juce::KeyPress ('3', {}, '3'), true, "a digit" },
        { juce::KeyPress ('z', ctrl, 'z'), false, "Ctrl+Z undoes on the screen" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (card.keyPressed (row.key), row.stops) << row.name;

    // Held keys arrive by this second callback as well as by keyPressed, and the screen plays
    // chops from it, so the card has to use it up too.
    EXPECT_TRUE (card.keyStateChanged (true)) << "a held key plays nothing behind the card";
}
}
