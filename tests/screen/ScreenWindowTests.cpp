#include "import/ImportTestFiles.h"
#include "support/StandaloneEditorWindowTest.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"

#include "platform/linux/DesktopKeys.h"
#include "processor/PluginProcessor.h"
#include "state/ProjectCommands.h"
#include "ui/cards/SamplerSettingsOverlay.h"
#include "ui/dialogs/ConfirmationDialog.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/header/NameLabel.h"
#include "ui/header/TrackHeaderSection.h"
#include "ui/metronome/MetronomeWidget.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/record/CapturePanelOverlay.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/reel/ReelRecorderOverlay.h"
#include "ui/shell/Infobar.h"
#include "ui/topbar/TopBarSection.h"
#include "ui/widgets/TextInput.h"
#include "ui/waveform/ChopColumn.h"
#include "ui/waveform/WaveformComponent.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginInterface.h"
#include "ui/shell/PluginProcessorEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
// The standalone application's editor in a real window, its audio blocks run by the test between
// message pumps: a drum loop dropped on the window is imported and chopped, and the letter keys
// play its chops.
class ScreenWindowTest : public StandaloneEditorWindowTest
{
protected:
    // Drops the files on the window at a point of the screen, as the window system delivers a drop.
    void dropOnWindow (const juce::StringArray& files, juce::Point<int> onScreen)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = peer->globalToLocal (screen->localPointToGlobal (onScreen).toFloat()).roundToInt();
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
        settle();
    }

    // Holds a key down as the window reports it until a chop starts (a chop set the engine has
    // just been given waits a few blocks for its primed states, and its keys with it), then lets
    // it go.
    void strike (juce::juce_wchar c)
    {
        auto* peer = editor->getPeer();
        const auto startsBefore = processor->voiceDisplay.triggerCounter.load();
        held.insert (c);
        peer->handleKeyUpOrDown (true);
        pumpMessagesUntil ([&]
        {
            runBlock();
            return processor->voiceDisplay.triggerCounter.load() > startsBefore;
        }, hangGuardMs);

        held.erase (c);
        peer->handleKeyUpOrDown (false);
        for (int i = 0; i < 4; ++i)
            runBlock();
    }

    // The part of the window around a point of the view, the point ringed, as a row of the sheet.
    void addPicture (ReviewSheet& sheet, const juce::String& caption, juce::Component& view, juce::Point<int> at)
    {
        constexpr int width = 520, height = 180;
        const auto point = editor->getLocalPoint (&view, at);
        const auto area = juce::Rectangle<int> (width, height).withCentre (point).constrainedWithin (editor->getLocalBounds());

        sheet.add (caption, width, height, [this, area, point] (juce::Graphics& g)
        {
            g.setOrigin (-area.getX(), -area.getY());
            editor->paintEntireComponent (g, false);
            g.setColour (juce::Colours::magenta);
            g.drawEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (point.toFloat()), 2.0f);
        });
    }

    // The information bar holds a status against hover help for two seconds of the hint's clock. A
    // test that checks the hold runs it on a clock of its own, which stands still while a loaded
    // machine takes its time between the action and the check, and moves as the test says.
    void holdStatusesOnTheTestsClock()
    {
        editor->getContext().hint().clock = [now = statusClock] { return *now; };
    }

    void advanceStatusClock (juce::uint32 milliseconds) { *statusClock += milliseconds; }

    std::set<juce::juce_wchar> held;
    std::shared_ptr<juce::uint32> statusClock = std::make_shared<juce::uint32> (1u);
};

TEST_F (ScreenWindowTest, ADroppedDrumLoopIsChoppedAndTheLettersPlayItsChops)
{
    ASSERT_NE (screen, nullptr);
    showInWindow (*editor);
    processor->startupWindowOpen = false;      // the splash has gone
    processor->projects.cardRequested = false; // the projects card the standalone application opens with, closed
    processor->activePage = 1;

    const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[0], 44100.0);
    const auto file = folder.file ("drums.wav");
    ASSERT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));

    // The screen takes the page and the closed card at its next refresh, and until then turns
    // drops away; on a busy machine its timer may not have run yet, so the refresh runs here.
    editor->getTick().tick();
    settle();
    ASSERT_FALSE (screen->isAnyCardOpen()) << "the projects card closed";
    EXPECT_TRUE (screen->getDragDropOverlay().isHintVisible()) << "an empty track offers the drop message";
    dropOnWindow ({ file.getFullPathName() }, { 700, 400 });
    ASSERT_TRUE (runUntil ([&] { return trackChopped (0); }));
    ASSERT_TRUE (runUntil ([&] { return ! screen->getDragDropOverlay().isHintVisible(); })) << "the message goes once the track has audio";

    ReviewSheet sheet ("screen-window");
    sheet.add ("after a drum loop was dropped on track A", *screen);
    sheet.write();

    const auto chops = screen->getComputerKeyboard().chopCountOfTrack (0);
    ASSERT_GE (chops, 3);

    screen->getComputerKeyboard().isCharacterDown = [this] (juce::juce_wchar c) { return held.count (c) > 0; };
    screen->getComputerKeyboard().heldModifiers = [] { return juce::ModifierKeys(); };

    // a, w and s are the octave's first three keys: chops 0, 1 and 2 of a track without saved chops.
    const juce::juce_wchar letters[] = { 'a', 'w', 's' };

    for (int c = 0; c < 3; ++c)
    {
        const auto triggersBefore = processor->voiceDisplay.triggerCounter.load();
        strike (letters[c]);

        EXPECT_GT (processor->voiceDisplay.triggerCounter.load(), triggersBefore) << (char) letters[c];
        EXPECT_EQ (processor->voiceDisplay.lastTriggered[0].chopIndex.load(), c) << (char) letters[c];
        EXPECT_EQ (processor->voiceDisplay.lastTriggered[0].track.load(), 0);
    }

    // A click on the chop column leaves the keyboard with the screen: the letters still play. The
    // clear and frame buttons open their dialogs first; once a dialog is cancelled, the keys are the
    // screen's again.
    for (auto* control : screen->getChopColumn().controls())
    {
        click (*control, control->getLocalBounds().getCentre());

        for (const auto item : { DialogsSection::clearChops, DialogsSection::fixChopLength })
        {
            if (pumpMessagesUntil ([this, item] { return screen->getDialogs().getDialog (item) != nullptr; }, 300))
            {
                auto* cancel = dynamic_cast<ConfirmationDialog&> (*screen->getDialogs().getDialog (item)).getCancelButton();
                click (*cancel, cancel->getLocalBounds().getCentre());
                pumpMessagesUntil ([this, item] { return screen->getDialogs().getDialog (item) == nullptr; }, 2000);
            }
        }

        EXPECT_TRUE (settleUntil ([&] { return screen->hasKeyboardFocus (false); }, hangGuardMs)) << control->getName();
    }

    const auto triggersBefore = processor->voiceDisplay.triggerCounter.load();
    strike ('a');
    EXPECT_GT (processor->voiceDisplay.triggerCounter.load(), triggersBefore);
}
}

namespace
{
// The sampler settings card in the window, driven with the display's pointer and keys: after a
// click on one of its switches the card itself keeps the keys, so Return flips nothing and a chop
// key held on the display's keyboard plays nothing behind it, while Ctrl+Z still undoes the card's
// last fade drag on the screen.
TEST_F (ScreenWindowTest, TheSettingsCardKeepsTheKeysAfterAClickOnItsSwitch)
{
    openTrackAWithDrumLoop();
    editor->getTick().tick();
    processor->dialogs.showSamplerSettings = true;
    ASSERT_TRUE (settleUntil ([this]
    {
        editor->getTick().tick();
        return screen->getSamplerSettingsOverlay()->isShowing();
    }, 5000));
    auto& card = *screen->getSamplerSettingsOverlay();
    ReviewSheet sheet ("screen-settings-card");
    sheet.add ("the sampler settings card over track A's page", *screen);
    sheet.write();

    auto& fade = card.getFadeSlider();
    const auto fadeAt = [&fade] (float seconds) { return juce::Point<int> ((int) fade.getPositionOfValue (seconds), fade.getHeight() / 2); };
    const auto modelFade = [this] { return processor->samplerEngineConfig.chopFadeOutSeconds.load(); };
    const auto fadeBefore = modelFade();

    drag (fade, fadeAt (fadeBefore), fadeAt (0.04f));
    settleUntil ([&] { return modelFade() > fadeBefore + 0.01f; }, hangGuardMs);
    ASSERT_GT (modelFade(), fadeBefore + 0.01f) << "the drag moved the fade";

    const auto hdBefore = processor->fastResampleOnImport.load();
    auto& hd = card.getHdButton();
    click (hd, hd.getLocalBounds().getCentre());
    settleUntil ([&] { return processor->fastResampleOnImport.load() != hdBefore; }, hangGuardMs);
    ASSERT_NE (processor->fastResampleOnImport.load(), hdBefore) << "the click flipped HD Resample";
    EXPECT_TRUE (settleUntil ([&] { return card.hasKeyboardFocus (false); }, hangGuardMs)) << "the card, not its switch, holds the keys";

    EXPECT_TRUE (pressKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_NE (processor->fastResampleOnImport.load(), hdBefore) << "Return flipped HD Resample back, unseen";

    const auto triggersBefore = processor->voiceDisplay.triggerCounter.load();
    holdKey ('a');
    for (int i = 0; i < 8; ++i)
        runBlock();
    letGoOfKey ('a');
    for (int i = 0; i < 4; ++i)
        runBlock();
    EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggersBefore) << "a chop played behind the card";

    EXPECT_TRUE (pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));
    settleUntil ([&] { return std::abs (modelFade() - fadeBefore) < 1.0e-6f; }, hangGuardMs);
    EXPECT_FLOAT_EQ (modelFade(), fadeBefore) << "Ctrl+Z undid the fade drag";
    EXPECT_NE (processor->fastResampleOnImport.load(), hdBefore) << "the switch keeps no undo step";

    // Closed, the card hands the keys back: the same key plays a chop.
    processor->dialogs.showSamplerSettings = false;
    ASSERT_TRUE (settleUntil ([this]
    {
        editor->getTick().tick();
        return ! screen->getSamplerSettingsOverlay()->isVisible();
    }, 5000));
    holdKey ('a');
    EXPECT_TRUE (runUntil ([&] { return processor->voiceDisplay.triggerCounter.load() > triggersBefore; }));
    letGoOfKey ('a');
}
}

namespace
{
// Clicks on the parts of the screen that edit no text, with the display's pointer, each followed by
// keys held on the display's keyboard: the keys stay the instrument's.
class ScreenClickWindowTest : public ScreenWindowTest
{
protected:
    // Holds the key on the display's keyboard until the engine starts the chop it plays (a saved
    // chop or a plain one, by index), then lets go. Whether that chop started.
    ::testing::AssertionResult keyPlays (juce::juce_wchar key, bool saved, int index)
    {
        const auto& last = processor->voiceDisplay.lastTriggered[0];
        const auto before = processor->voiceDisplay.triggerCounter.load();
        holdKey (key);
        const auto started = runUntil ([&]
        {
            return processor->voiceDisplay.triggerCounter.load() > before && last.track.load() == 0 && last.isSaved.load() == saved
                && (saved ? last.savedIndex.load() : last.chopIndex.load()) == index;
        });
        letGoOfKey (key);

        for (int i = 0; i < 4; ++i)
            runBlock();

        if (started)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "chops started: " << processor->voiceDisplay.triggerCounter.load() - before
                                             << ", the keys are with " << focusedName();
    }

    // A point of the view where a click lands on the view itself, none of its children: found on
    // a grid from the middle of the view outwards.
    juce::Point<int> pointOnItself (juce::Component& view)
    {
        const auto centre = view.getLocalBounds().getCentre();

        for (int ring = 0; ring < std::max (view.getWidth(), view.getHeight()); ring += 4)
            for (int dy = -ring; dy <= ring; dy += 4)
                for (int dx = -ring; dx <= ring; dx += 4)
                {
                    const auto p = centre.translated (dx, dy);

                    if (std::max (std::abs (dx), std::abs (dy)) == ring && view.getLocalBounds().reduced (2).contains (p)
                        && editor->getComponentAt (editor->getLocalPoint (&view, p)) == &view)
                        return p;
                }

        ADD_FAILURE() << view.getName() << " " << view.getComponentID() << ": its children cover it";
        return centre;
    }

    // Opens the reel recorder card; null when it does not show within 5 s.
    ReelRecorderOverlay* openReelCard()
    {
        processor->dialogs.showReelRecorder = true;
        ReelRecorderOverlay* card = nullptr;
        settleUntil ([&]
        {
            editor->getTick().tick();

            for (auto* child : screen->getChildren())
                if (auto* reel = dynamic_cast<ReelRecorderOverlay*> (child); reel != nullptr && reel->isShowing())
                    card = reel;

            return card != nullptr;
        }, 5000);

        return card;
    }

    // Holds the key on the display's keyboard while the engine renders: until a chop is heard, or
    // for a quarter of a second when none is. The loudest output of those blocks.
    float loudestWhileHeld (juce::juce_wchar key)
    {
        constexpr int quarterSecond = (int) (sessionRate / 4) / blockSize;
        float loudest = 0.0f;
        holdKey (key);
        stepUntil ([&] { loudest = std::max (loudest, runBlock()); }, [&] { return loudest > heardPeak; }, quarterSecond);
        letGoOfKey (key);

        for (int i = 0; i < 4; ++i)
            loudest = std::max (loudest, runBlock());

        return loudest;
    }

    static constexpr float heardPeak = 0.02f;   // a chop's hit; the idle output stays silent

    // Whether a text field has the keys (a click on a name or a reel field opens one).
    static bool textFieldHasTheKeys() { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }

    juce::String focusedName() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? juce::String (typeid (*focused).name()) + " \"" + focused->getComponentID() + "\"" : juce::String ("nothing");
    }
};

// Track A's last chop saved: key 1 plays it, and the letters start one key later (a plays the saved
// chop, w chop 0, s chop 1).
TEST_F (ScreenClickWindowTest, AfterAClickOnAnythingButATextFieldTheKeysStillPlayChops)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());

    auto& commands = editor->getCommands();
    const auto positions = commands.getActiveChopPositions();
    ASSERT_GE (positions.size(), 4u);
    const auto last = positions.size() - 1;
    ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[last - 1] / 100.0f, (float) positions[last] / 100.0f), 0);
    auto& strip = screen->getPoolStrip (0);
    ASSERT_TRUE (runUntil ([&] { settle (5); return strip.getNumTiles() == 1 && strip.isShowing(); })) << "the saved chop's tile";

    auto& infobar = *editor->getRootView().getInformationBar();
    auto& metronome = screen->getTopBar().getMetronome();
    auto& waveform = screen->getWaveform (0);
    const auto unsavedChopMiddle = (float) (positions[1] + positions[2]) / 200.0f;
    int waveformX = 0;

    while (waveformX < waveform.getWidth() - 1 && waveform.xToPosition (waveformX) < unsavedChopMiddle)
        ++waveformX;

    const auto besideTheSaveTile = strip.getSaveTile()->getBounds().getCentre().translated (strip.getSaveTile()->getWidth() * 2, 0);

    struct Place { const char* name; juce::Component& view; juce::Point<int> at; };
    const Place places[] = {
        { "the information bar's text",            infobar,                   infobar.getLocalBounds().getCentre() },
        { "the track header between its boxes",    screen->getTrackHeader(),  pointOnItself (screen->getTrackHeader()) },
        { "the pool strip's background",           strip,                     besideTheSaveTile },
        { "the effects rack's background",         screen->getEffectsRack(),  pointOnItself (screen->getEffectsRack()) },
        { "the metronome strip's glyph",           metronome,                 metronome.getLayout().toggleArea.getCentre() },
        { "the waveform away from the saved chop", waveform,                  { waveformX, waveform.getHeight() / 2 } },
    };

    ReviewSheet sheet ("screen-clicks");

    for (const auto& place : places)
    {
        ASSERT_EQ (editor->getComponentAt (editor->getLocalPoint (&place.view, place.at)), &place.view) << place.name;
        click (place.view, place.at);
        addPicture (sheet, juce::String ("a click on ") + place.name, place.view, place.at);

        EXPECT_TRUE (settleUntil ([&] { return screen->hasKeyboardFocus (false); }, hangGuardMs)) << place.name << ": the keys went to " << focusedName();
        EXPECT_TRUE (keyPlays ('s', false, 1)) << place.name << ": the letter s plays chop 1";
        EXPECT_TRUE (keyPlays ('1', true, 0)) << place.name << ": the digit 1 plays the saved chop";
    }

    // The name opens its field: the keys type there and play nothing.
    auto& header = screen->getTrackHeader();
    click (header.getNameLabel(), header.getNameLabel().getLocalBounds().getCentre());
    settleUntil (textFieldHasTheKeys, hangGuardMs);
    auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr) << "the rename field takes the keys; they went to " << focusedName();
    const auto triggersWhileTyping = processor->voiceDisplay.triggerCounter.load();
    holdKey ('s');
    EXPECT_TRUE (runUntil ([&] { return field->getText().endsWith ("s"); })) << "typed into the field: " << field->getText();
    letGoOfKey ('s');
    runBlock();
    EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggersWhileTyping) << "typing played a chop";
    addPicture (sheet, "the track's name being typed", *field, field->getLocalBounds().getCentre());

    // A click on the page ends the typing and gives the keys back.
    auto& rack = screen->getEffectsRack();
    const auto onRack = pointOnItself (rack);
    click (rack, onRack);
    EXPECT_TRUE (settleUntil ([&] { return screen->hasKeyboardFocus (false); }, hangGuardMs)) << "the keys went to " << focusedName();
    EXPECT_TRUE (keyPlays ('s', false, 1)) << "after the field, the letter s plays chop 1";
    EXPECT_TRUE (keyPlays ('1', true, 0)) << "after the field, the digit 1 plays the saved chop";
    addPicture (sheet, "the name committed by a click on the rack", header.getNameLabel(), header.getNameLabel().getLocalBounds().getCentre());
    sheet.write();
}
}

namespace
{
// Return or Escape ends the rename, and the very next key plays: the keys are the screen's again at
// once, with no click needed.
TEST_F (ScreenClickWindowTest, AfterReturnOrEscapeEndsARenameTheNextKeyPlays)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    auto& header = screen->getTrackHeader();
    auto& name = header.getNameLabel();
    const auto nameBefore = processor->tracks[0].displayName.get();

    struct Row { const char* key; int code; bool committed; };
    const Row rows[] = { { "Return", juce::KeyPress::returnKey, true }, { "Escape", juce::KeyPress::escapeKey, false } };
    ReviewSheet sheet ("screen-rename-keys");

    for (const auto& row : rows)
    {
        click (name, name.getLocalBounds().getCentre());
        settleUntil (textFieldHasTheKeys, hangGuardMs);
        auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE (field, nullptr) << row.key << ": the rename field takes the keys; they went to " << focusedName();
        const auto textBefore = field->getText();
        strikeKey ('q');
        ASSERT_TRUE (settleUntil ([&] { return field->getText() == textBefore + "q"; }, 5000)) << row.key << ": typed " << field->getText();

        strikeControlKey (row.code);
        EXPECT_TRUE (settleUntil ([&] { return ! header.getRenameInput().isBeingEdited(); }, hangGuardMs)) << row.key << " ends the edit";
        EXPECT_TRUE (settleUntil ([&] { return screen->hasKeyboardFocus (false); }, hangGuardMs)) << row.key << ": the keys went to " << focusedName();
        EXPECT_GT (loudestWhileHeld ('a'), heardPeak) << row.key << ": the letter a plays chop 0 at once, the keys with " << focusedName();
        EXPECT_EQ (processor->voiceDisplay.lastTriggered[0].chopIndex.load(), 0) << row.key;

        editor->getTick().tick();
        EXPECT_EQ (processor->tracks[0].displayName.get(), row.committed ? nameBefore + "q" : nameBefore) << row.key;
        addPicture (sheet, juce::String ("the name after ") + row.key + " and a chop key", name, name.getLocalBounds().getCentre());

        // Escape's row starts from the committed name.
        processor->tracks[0].displayName.set (nameBefore);
    }

    sheet.write();
}

// On the reel card, a title typed and then one click on the producer tag: the tag is edited at
// once, and the letters typed next land in it and play nothing.
TEST_F (ScreenClickWindowTest, OneClickOnTheSecondFieldTakesTheLettersTypedNext)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    auto* card = openReelCard();
    ASSERT_NE (card, nullptr) << "the reel card opens";

    auto& title = card->getTitleInput();
    auto& producer = card->getProducerInput();
    click (title, title.getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return title.isBeingEdited(); }, hangGuardMs)) << "the keys went to " << focusedName();
    for (const auto c : juce::String ("ok"))
        strikeKey (c);

    ASSERT_TRUE (settleUntil ([&] { return title.getCurrentTextEditor() != nullptr && title.getCurrentTextEditor()->getText().endsWith ("ok"); }, 5000));

    click (producer, producer.getLocalBounds().getCentre());
    EXPECT_TRUE (settleUntil ([&] { return ! title.isBeingEdited(); }, hangGuardMs)) << "the click ends the title's edit";
    EXPECT_TRUE (settleUntil ([&] { return processor->reelTitle.get().endsWith ("ok"); }, hangGuardMs)) << "and keeps it: " << processor->reelTitle.get();
    ASSERT_TRUE (settleUntil ([&] { return producer.isBeingEdited(); }, hangGuardMs)) << "one click opens the producer tag; the keys went to " << focusedName();

    const auto triggersBefore = processor->voiceDisplay.triggerCounter.load();
    float loudest = 0.0f;

    for (const auto c : juce::String ("asd"))
        loudest = std::max (loudest, loudestWhileHeld (c));

    auto* tagEditor = producer.getCurrentTextEditor();
    ASSERT_NE (tagEditor, nullptr);
    EXPECT_TRUE (settleUntil ([&] { return tagEditor->getText().endsWith ("asd"); }, hangGuardMs)) << "typed into the tag: " << tagEditor->getText();
    EXPECT_FALSE (processor->reelTitle.get().contains ("asd")) << processor->reelTitle.get();
    EXPECT_EQ (processor->voiceDisplay.triggerCounter.load(), triggersBefore) << "typing played a chop";
    EXPECT_LT (loudest, 1.0e-6f) << "typing sounded";

    ReviewSheet sheet ("screen-reel-fields");
    addPicture (sheet, "the producer tag typed after one click", producer, producer.getLocalBounds().getCentre());
    sheet.write();
}

// On the reel card, letters typed into the reel's title and into a track's name, then Escape: the
// field, the preview, the export's texts and the track's name all keep the old text.
TEST_F (ScreenClickWindowTest, EscapeOnTheReelCardsFieldsLeavesTheOldTextEverywhere)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    const auto positions = editor->getCommands().getActiveChopPositions();
    ASSERT_GE (positions.size(), 2u);
    ASSERT_EQ (editor->getCommands().pool.saveChopToPool ((float) positions[0] / 100.0f, (float) positions[1] / 100.0f), 0);
    processor->reelTitle.set ("Night Tape");

    auto* card = openReelCard();
    ASSERT_NE (card, nullptr) << "the reel card opens";
    ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return card->getTrackNameInput (0).isShowing(); }, 5000))
        << "with track A's name";

    struct Row { const char* name; TextInput& field; std::function<juce::String()> stored; };
    const Row rows[] = {
        { "the reel's title", card->getTitleInput(), [&] { return processor->reelTitle.get(); } },
        { "track A's name", card->getTrackNameInput (0), [&] { return ProjectCommands::getTrackDisplayName (*processor, 0); } },
    };
    ReviewSheet sheet ("screen-reel-escape");

    for (const auto& row : rows)
    {
        const auto before = row.stored();
        ASSERT_EQ (row.field.getText(), before) << row.name;

        click (row.field, row.field.getLocalBounds().getCentre());
        ASSERT_TRUE (row.field.isBeingEdited()) << row.name << ": the keys went to " << focusedName();
        for (const auto c : juce::String ("zq"))
            strikeKey (c);

        ASSERT_TRUE (settleUntil ([&] { return row.stored() == before + "zq"; }, 5000)) << row.name << ": typing renames live: " << row.stored();

        strikeControlKey (juce::KeyPress::escapeKey);
        ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return ! row.field.isBeingEdited(); }, 5000)) << row.name << ": Escape ends the edit";
        EXPECT_EQ (row.field.getText(), before) << row.name << ": the field";
        EXPECT_EQ (row.stored(), before) << row.name << ": what the preview, the export and the track show";
        // The preview takes the texts on its own refreshes, a few ticks apart.
        for (int i = 0; i < 6; ++i)
        {
            settle (20);
            editor->getTick().tick();
        }

        addPicture (sheet, juce::String ("after Escape in ") + row.name + ": the field", row.field, row.field.getLocalBounds().getCentre());
        auto& preview = card->getCanvas();
        addPicture (sheet, juce::String ("after Escape in ") + row.name + ": the preview's top", preview, { preview.getWidth() / 2, 70 });
    }

    sheet.write();
}

// The chop count's hint follows every change made while the pointer rests on the slider: the
// double-click's return to 12, and an undo.
TEST_F (ScreenClickWindowTest, TheChopCountHintFollowsADoubleClickAndAnUndo)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    auto& slider = screen->getChopColumn().getChopCountSlider();
    const auto count = [this] { return processor->tracks[0].chopCount.chopCount.load(); };
    const auto hintSays = [this] (int n)
    {
        return editor->getContext().hint().get().startsWith ("Chop points: " + juce::String (n) + " ");
    };
    const auto settleOnHint = [&] (int n)
    {
        return settleUntil ([&] { editor->getTick().tick(); return hintSays (n); }, 5000);
    };

    // A drag up to well above 12, from away from where the clicks come next.
    const auto centre = slider.getLocalBounds().getCentre();
    drag (slider, { centre.x, slider.getHeight() - 3 }, { centre.x, 2 });
    settleUntil ([&] { return count() > 20; }, hangGuardMs);
    ASSERT_GT (count(), 20) << "the drag raised the count";
    movePointer (slider, centre);
    const auto dragged = count();
    EXPECT_TRUE (settleOnHint (dragged)) << editor->getContext().hint().get();

    // Both clicks of the double-click count, however slowly a busy machine delivers them.
    const auto timeout = juce::MouseEvent::getDoubleClickTimeout();
    juce::MouseEvent::setDoubleClickTimeout (5000);
    click (slider, centre);
    settleUntil ([&] { return count() != dragged; }, hangGuardMs);
    const auto clicked = count();   // the first click sets the count where it lands
    ASSERT_NE (clicked, 12);
    click (slider, centre);
    juce::MouseEvent::setDoubleClickTimeout (timeout);
    settleUntil ([&] { return count() == 12; }, hangGuardMs);
    ASSERT_EQ (count(), 12) << "the double-click returns the count to 12";
    EXPECT_TRUE (settleOnHint (12)) << "after the double-click: " << editor->getContext().hint().get();

    EXPECT_TRUE (pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));
    settleUntil ([&] { return count() == clicked; }, hangGuardMs);
    ASSERT_EQ (count(), clicked) << "Ctrl+Z undid the double-click";
    EXPECT_TRUE (settleOnHint (clicked)) << "after the undo: " << editor->getContext().hint().get();

    ReviewSheet sheet ("screen-chop-count-hint");
    addPicture (sheet, "the chop count's hint after an undo", *editor->getRootView().getInformationBar(),
                editor->getRootView().getInformationBar()->getLocalBounds().getCentre());
    sheet.write();
}
// The top bar's save says what it saved, and the button's own hover text, sent again after the
// click, does not take its place: half a second later, with the pointer still on the button, the
// information bar shows the save.
TEST_F (ScreenClickWindowTest, TheSaveSaysWhatItSavedWhileThePointerStaysOnTheButton)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    auto* save = screen->getTopBar().getSaveButton();
    ASSERT_NE (save, nullptr);
    auto& infobar = dynamic_cast<Infobar&> (*editor->getRootView().getInformationBar());

    movePointer (*save, save->getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return infobar.getShownText().startsWith ("Save the project"); }, 5000))
        << "the hover text: " << infobar.getShownText();

    holdStatusesOnTheTestsClock();
    click (*save, save->getLocalBounds().getCentre());
    ASSERT_TRUE (settleUntil ([&] { return processor->sessionNumber.load() > 0; }, 5000)) << "the project is saved";
    const auto saved = " to Session " + juce::String (processor->sessionNumber.load());

    const auto shownAfter = [&] (int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        bool always = true;

        while (juce::Time::getMillisecondCounter() < until)
        {
            settle (20);
            advanceStatusClock (20);
            editor->getTick().tick();
            always = always && infobar.getShownText().startsWith ("Saved ") && infobar.getShownText().endsWith (saved);
        }

        return always;
    };

    EXPECT_TRUE (shownAfter (500)) << "half a second after the click the bar shows " << infobar.getShownText();
    EXPECT_TRUE (save->isMouseOver (true)) << "the pointer is still on the button";

    ReviewSheet sheet ("screen-save-status");
    addPicture (sheet, "the save's words half a second after the click", infobar, infobar.getLocalBounds().getCentre());
    sheet.write();
}
}

namespace
{
// Ctrl+Z, pressed on the window's keys, after a file reached a track that held a take with three
// saved chops, or reached another track: the import is no undo step and brings nothing back, so
// the first Ctrl+Z changes nothing and says so, the replaced take's chops never land on the new
// file, and another track's chops stay. The file comes as a producer brings it: dropped on the
// window, chosen in the import chooser that the top bar's folder button opens (typed into its file
// box), or recorded by External Record and placed with its Finish Import.
class UndoAfterImportWindowTest : public ScreenWindowTest
{
protected:
    enum class Way { drop, chooser, externalRecord };

    juce::File writeLoop (size_t which, const juce::String& name)
    {
        const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[which], 44100.0);
        const auto file = folder.file (name);
        EXPECT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
        return file;
    }

    void showPage (int track)
    {
        processor->activePage = track + 1;
        ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return ! screen->isAnyCardOpen() && screen->getWaveform (track).isShowing(); }, 5000));
    }

    // The file imported since the count of imports was `before` is the track's, and chopped.
    bool importedAndChopped (int track, const juce::File& file, int before)
    {
        return runUntil ([&]
        {
            return processor->importStatus.userImportCount.load() > before && trackChopped (track)
                && processor->tracks[(size_t) track].lastImportPath.get() == file.getFullPathName();
        });
    }

    // On the track's page: the take imported and chopped, three of its chops saved.
    void takeWithThreeSavedChops (int track, const juce::File& take)
    {
        showPage (track);
        const auto importsBefore = processor->importStatus.userImportCount.load();
        ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (take.getFullPathName(), track, false));
        ASSERT_TRUE (importedAndChopped (track, take, importsBefore));

        auto& commands = editor->getCommands();
        const auto positions = commands.getActiveChopPositions();
        ASSERT_GE (positions.size(), 4u);

        for (size_t i = 0; i < 3; ++i)
            ASSERT_EQ (commands.pool.saveChopToPool ((float) positions[i] / 100.0f, (float) positions[i + 1] / 100.0f), (int) i);

        ASSERT_EQ (processor->tracks[(size_t) track].savedChops.get().count, 3);
    }

    juce::FileChooserDialogBox* openChooserBox() const
    {
        for (auto* child : editor->getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child); box != nullptr && box->isVisible())
                return box;

        return nullptr;
    }

    juce::Component* capturePanel() const
    {
        for (auto* child : screen->getChildren())
            if (child->getName() == "capturePanelOverlay")
                return child;

        return nullptr;
    }

    // Opens the import chooser with the top bar's folder button (as an empty track's drop message
    // does), types the file's path into its file box and opens it.
    void chooseInImportChooser (const juce::File& file)
    {
        auto& button = screen->getTopBar().getImportButton();
        click (button, button.getLocalBounds().getCentre());

        ASSERT_TRUE (settleUntil ([&] { return openChooserBox() != nullptr; }, 5000)) << "the chooser opens";
        auto* browser = dynamic_cast<juce::FileBrowserComponent*> (openChooserBox()->getContentComponent()->getChildComponent (0));
        ASSERT_NE (browser, nullptr);
        ASSERT_TRUE (settleUntil ([&]
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return dynamic_cast<juce::TextEditor*> (focused) != nullptr && browser->isParentOf (focused);
        }, 5000)) << "the chooser's file box takes the keys";

        for (auto c : file.getFullPathName())
            pressKey (juce::KeyPress ((int) c, {}, c));

        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (settleUntil ([&] { return browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == file; }, 5000))
            << "the typed path selects the file";
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (settleUntil ([&] { return openChooserBox() == nullptr; }, 5000)) << "the chooser closes";
    }

    // The file goes onto the shown track the way given, and is chopped there.
    void importOntoShownTrack (Way way, const juce::File& file, int track)
    {
        const auto importsBefore = processor->importStatus.userImportCount.load();

        if (way == Way::drop)
        {
            dropOnWindow ({ file.getFullPathName() }, { 700, 400 });
        }
        else if (way == Way::chooser)
        {
            chooseInImportChooser (file);
        }
        else
        {
            // A take the recording left for Finish Import, and the panel open over the page.
            processor->pendingCaptureTakePath = file.getFullPathName();
            processor->externalRecord.captureTakeHeld = true;
            processor->externalRecord.externalRecordOpen = true;
            processor->dialogs.showExternalRecord = true;
            auto* panel = dynamic_cast<CapturePanelOverlay*> (capturePanel());
            ASSERT_NE (panel, nullptr);
            ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return panel->isShowing() && panel->getFinishImportButton().isEnabled(); }, 5000));
            click (panel->getFinishImportButton(), panel->getFinishImportButton().getLocalBounds().getCentre());
        }

        ASSERT_TRUE (importedAndChopped (track, file, importsBefore)) << "the file is in and chopped";
        ASSERT_TRUE (settleUntil ([&] { editor->getTick().tick(); return ! screen->isAnyCardOpen() && juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000))
            << "nothing stays open over the page";
    }

    // Ctrl+Z on the window; what the hint says right after it (before the pointer's hover help
    // can write over it).
    juce::String pressUndo()
    {
        EXPECT_TRUE (settleUntil ([&] { return screen->hasKeyboardFocus (true); }, 5000)) << "the keys are the screen's";
        EXPECT_TRUE (pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0)));
        const auto said = editor->getContext().hint().get();
        settle();
        return said;
    }

    static const char* nameOf (Way way)
    {
        return way == Way::drop ? "a drop" : way == Way::chooser ? "the chooser" : "External Record's finish";
    }

    static constexpr Way ways[] = { Way::drop, Way::chooser, Way::externalRecord };
};

TEST_F (UndoAfterImportWindowTest, UndoAfterImportOntoTheTakesTrackNeverPutsItsChopsOnTheNewFile)
{
    ASSERT_NE (screen, nullptr);
    showInWindow (*editor);
    processor->startupWindowOpen = false;
    processor->projects.cardRequested = false;
    const auto take = writeLoop (0, "take.wav");
    const auto other = writeLoop (1, "other.wav");
    ReviewSheet sheet ("undo-after-import");

    for (const auto way : ways)
    {
        takeWithThreeSavedChops (0, take);
        ASSERT_FALSE (HasFatalFailure()) << nameOf (way);
        importOntoShownTrack (way, other, 0);
        ASSERT_FALSE (HasFatalFailure()) << nameOf (way);
        EXPECT_EQ (processor->tracks[0].savedChops.get().count, 0) << nameOf (way) << ": the new file starts with none";

        // Each Ctrl+Z: the import changes nothing back, then the saves of the take pass over.
        const juce::String said[] = {
            "Could not undo \"Import other.wav\": an import is not undone; the track keeps the imported file",
            "Could not undo \"Save Chop To Pool\": Audio Track A was deleted or replaced since",
            "Could not undo \"Save Chop To Pool\": Audio Track A was deleted or replaced since",
            "Could not undo \"Save Chop To Pool\": Audio Track A was deleted or replaced since",
        };

        for (const auto& expected : said)
        {
            EXPECT_EQ (pressUndo(), expected) << nameOf (way);
            EXPECT_EQ (processor->tracks[0].lastImportPath.get(), other.getFullPathName()) << nameOf (way) << ": " << expected;
            EXPECT_EQ (processor->tracks[0].savedChops.get().count, 0) << nameOf (way) << ": " << expected << ": the take's chops on the new file";
        }

        runUntil ([&] { editor->getTick().tick(); return screen->getPoolStrip (0).getNumTiles() == 0; });
        sheet.add (juce::String ("after ") + nameOf (way) + " and four Ctrl+Z: the new file, no saved chops", *screen);
    }

    sheet.write();
}

TEST_F (UndoAfterImportWindowTest, UndoAfterImportOntoAnotherTrackLeavesTheTakesChops)
{
    ASSERT_NE (screen, nullptr);
    showInWindow (*editor);
    processor->startupWindowOpen = false;
    processor->projects.cardRequested = false;
    takeWithThreeSavedChops (0, writeLoop (0, "take.wav"));
    ASSERT_FALSE (HasFatalFailure());

    int track = 1;

    for (const auto way : ways)
    {
        const auto file = writeLoop (1, "onto " + juce::String (track) + ".wav");
        showPage (track);
        importOntoShownTrack (way, file, track);
        ASSERT_FALSE (HasFatalFailure()) << nameOf (way);

        EXPECT_EQ (pressUndo(), "Could not undo \"Import " + file.getFileName() + "\": an import is not undone; "
                                "the track keeps the imported file") << nameOf (way);
        EXPECT_EQ (processor->tracks[0].savedChops.get().count, 3) << nameOf (way) << ": track A's chops stay";
        EXPECT_EQ (processor->tracks[(size_t) track].lastImportPath.get(), file.getFullPathName()) << nameOf (way);
        ++track;
    }

    // Past the imports, a Ctrl+Z reaches the take's last save, on its own track.
    pressUndo();
    EXPECT_EQ (processor->tracks[0].savedChops.get().count, 2);
}
}

namespace
{
// ImportStatus: a file the import refuses, and one that ends early, chosen in the import chooser:
// the information bar says why, and holds it while the pointer rests where it was.
using ImportStatusWindowTest = UndoAfterImportWindowTest;

TEST_F (ImportStatusWindowTest, ARefusedAndADamagedFileChosenInTheChooserSayWhyOnTheInformationBar_ImportStatus)
{
    openTrackAWithDrumLoop();
    ASSERT_FALSE (HasFatalFailure());
    auto& infobar = dynamic_cast<Infobar&> (*editor->getRootView().getInformationBar());
    const auto audioGeneration = [&] { return EngineParts (*processor->engine).voice().tracks[0].audioGeneration.load(); };

    const auto refused = folder.file ("notes.wav");
    ASSERT_TRUE (refused.replaceWithText ("a text file, named as audio"));

    // A second of tone whose last half the file no longer holds.
    const auto damaged = folder.file ("cut.wav");
    juce::AudioBuffer<float> tone (2, 48000);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::sin (0.05f * (float) i)), tone.setSample (1, i, tone.getSample (0, i));
    ASSERT_TRUE (ImportTestFiles::writeWav (damaged, tone, 48000.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (damaged.loadFileAsData (bytes));
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    struct Row { const juce::File& file; const char* says; };
    holdStatusesOnTheTestsClock();

    for (const auto& row : { Row { refused, "Import failed: notes: not an audio file this plug-in can read" },
                             Row { damaged, "cut ends early: 0:00." } })
    {
        const auto generationBefore = audioGeneration();
        chooseInImportChooser (row.file);
        ASSERT_FALSE (HasFatalFailure()) << row.says;

        ASSERT_TRUE (settleUntil ([&]
        {
            runBlock();
            editor->getTick().tick();
            return infobar.getShownText().startsWith (row.says);
        }, 5000)) << "the bar shows " << infobar.getShownText();

        // The screen's tick sees the import end, as it does sixty times a second: the next file
        // is an outcome of its own. Half a second on, the reason still shows over the hover help
        // of the button the pointer rests on.
        EXPECT_TRUE (runUntil ([&] { editor->getTick().tick(); return ! processor->jobs.importRunning.load(); })) << row.says;
        settle (500);
        advanceStatusClock (500);
        editor->getTick().tick();
        EXPECT_TRUE (infobar.getShownText().startsWith (row.says)) << "half a second on the bar shows " << infobar.getShownText();

        if (row.file == refused)
        {
            EXPECT_EQ (audioGeneration(), generationBefore) << "the track keeps its audio";
        }

        ReviewSheet sheet (row.file == refused ? "import-status-refused" : "import-status-damaged");
        addPicture (sheet, juce::String ("the bar after the chooser's Open: ") + row.says, infobar, infobar.getLocalBounds().getCentre());
        sheet.write();
    }
}
}
