#include "JackRecorder.h"
#include "StandaloneSession.h"

#include "import/ImportTestFiles.h"
#include "support/DesktopWindowTest.h"
#include "support/StandaloneEditorWindowTest.h"
#include "support/GeneratedDrumLoops.h"
#include "support/JuceTestEnvironment.h"
#include "support/ViewImages.h"

#include "commands/ChopPointQueries.h"
#include "core/ChopEnvelopeParameters.h"
#include "core/EffectsRack.h"
#include "core/SettingsManager.h"
#include "platform/linux/DesktopKeys.h"
#include "processor/PluginProcessor.h"
#include "ui/cards/ProjectsOverlay.h"
#include "ui/chopedit/ChopEditPanel.h"
#include "ui/chopgraph/ChopEnvelopeGraph.h"
#include "ui/chopgraph/ChopEnvelopeHandles.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/widgets/TKAlertWindow.h"
#include "ui/export/ExportDialogHost.h"
#include "ui/export/TKExportDialog.h"
#include "ui/dialogs/TavikFileChooser.h"
#include "ui/performance/PerformanceSection.h"
#include "ui/pool/ChopPoolStrip.h"
#include "ui/rack/EffectSlotComponent.h"
#include "ui/rack/EffectsRackSection.h"
#include "ui/screen/DragDropOverlay.h"
#include "ui/screen/RealtimeScreen.h"
#include "ui/shell/PluginProcessorEditor.h"
#include "ui/topbar/PageTabComponent.h"
#include "ui/topbar/TopBarSection.h"
#include "ui/waveform/ChopColumn.h"
#include "ui/waveform/WaveformComponent.h"
#include "ui/widgets/TavikRotaryKnob.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include <sys/resource.h>

// A producer's first minutes in the Standalone's window, through the mouse and keys only: events go
// in through the window as the system delivers them, and a JACK recorder listens to the
// application's outputs at each step. Each step leaves a picture of the window in the review folder.
namespace
{
class ProducerSessionTest : public DesktopWindowTest
{
protected:
    static constexpr float heardPeak = 0.02f;   // a chop's hit; the idle output stays below a millionth
    // ms for anything the session waits on: only a guard against a hang, as a loaded machine
    // imports, answers and plays late, never this late
    static constexpr int patience = 120000;

    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        session = std::make_unique<StandaloneSession>();
        bringToFrontWithFocus (session->getWindow());
        const auto started = session->startJack();
        ASSERT_TRUE (started.isEmpty()) << started;
        const auto recording = recorder.start (JucePlugin_Name);
        ASSERT_TRUE (recording.isEmpty()) << recording;
        loops = session->getHome().getChildFile ("Loops");
        ASSERT_TRUE (loops.createDirectory());
    }

    void TearDown() override
    {
        recorder.stop();
        recorder.writeWav (stepsFolder().getChildFile ("what-was-heard.wav"));
        session = nullptr;
        DesktopWindowTest::TearDown();
    }

    PluginProcessor& processor() const { return session->getProcessor(); }
    PluginProcessorEditor& editor() const { return session->getEditor(); }
    RealtimeScreen& screen() const { return session->getScreen(); }
    TopBarSection& bar() const { return screen().getTopBar(); }

    //==============================================================================================
    // What a producer sees, hears and does.

    bool waitFor (const std::function<bool()>& condition) { return pumpMessagesUntil (condition, patience); }

    // The pointer brought over a point of the view (the display's own pointer, seen by the window).
    void pointAt (juce::Component& view, juce::Point<int> at) { movePointer (view, at); }

    void clickAt (juce::Component& view, juce::Point<int> at, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        pointAt (view, at);
        click (view, at, buttons);
    }

    void clickCentre (juce::Component& control)
    {
        ASSERT_TRUE (control.isShowing()) << control.getName() << " is not on the screen";
        clickAt (control, control.getLocalBounds().getCentre());
    }

    // The progress alerts of an import go a moment after its job ends; until then they take the clicks.
    bool noDialogInFront() { return waitFor ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }); }

    // A click opens the box's menu with its current item highlighted; the arrow keys move the
    // highlight to the item and Return chooses it.
    void chooseFromComboBox (juce::ComboBox& box, int itemIndex)
    {
        const auto wanted = box.getItemText (itemIndex);
        const auto steps = itemIndex - box.getSelectedItemIndex();
        clickCentre (box);
        ASSERT_TRUE (waitFor ([&] { return box.isPopupActive(); })) << "the menu opens";

        for (int i = 0; i < std::abs (steps); ++i)
            pressKey (juce::KeyPress (steps < 0 ? juce::KeyPress::upKey : juce::KeyPress::downKey));

        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return box.getText() == wanted && ! box.isPopupActive(); })) << "chosen: " << box.getText();
    }

    // The view a step presses, found again for each move: a pool strip builds its tiles anew
    // whenever its saved chops change, at whichever later look at the status sees the change.
    using ViewFinder = std::function<juce::Component*()>;

    static ViewFinder viewOf (juce::Component& view) { return [&view] { return &view; }; }

    static ViewFinder tileOf (ChopPoolStrip& strip, int index) { return [&strip, index] { return strip.getTile (index); }; }

    // Points at the view, then presses there; false if the view went.
    bool pointAndPress (const ViewFinder& find, juce::Point<int> at)
    {
        auto* view = find();

        if (view != nullptr)
        {
            pointAt (*view, at);
            view = find();
        }

        if (view == nullptr)
            return false;

        press (*view, at);
        return true;
    }

    // Presses at a point and holds the button until the recorder hears something, then lets go;
    // `whileHeld` looks on at each wait. What fails says what took the press: how many chops
    // started, and the view under the point.
    void expectHeardWhilePressed (const ViewFinder& find, juce::Point<int> at, const juce::String& what,
                                  const std::function<void()>& whileHeld = {})
    {
        const auto from = recorder.mark();
        const auto triggers = processor().voiceDisplay.triggerCounter.load();
        ASSERT_TRUE (pointAndPress (find, at)) << what << ": the view went";
        const auto heard = waitFor ([&]
        {
            if (whileHeld)
                whileHeld();

            return recorder.levelSince (from).peak > heardPeak;
        });
        release();

        std::cout << what << ": loudest " << recorder.levelSince (from).peak << " within "
                  << juce::roundToInt ((double) (recorder.mark() - from) * 1000.0 / recorder.getSampleRate()) << " ms of the press" << std::endl;
        EXPECT_TRUE (heard) << what << ": loudest " << recorder.levelSince (from).peak << ", chops started "
                            << processor().voiceDisplay.triggerCounter.load() - triggers << ", the press went to " << viewUnder (find, at);
    }

    // The type and name of the view the window finds under a point of a view, to say where a press went.
    juce::String viewUnder (const ViewFinder& find, juce::Point<int> at) const
    {
        auto* view = find();

        if (view == nullptr)
            return "a view that went";

        auto& window = session->getWindow();
        auto* under = window.getComponentAt (window.getLocalPoint (view, at));
        return under != nullptr ? juce::String (typeid (*under).name()) + " \"" + under->getName() + "\"" : juce::String ("nothing");
    }

    // A click on a pool tile (of a track page or the performance page) plays its chop.
    void expectTileHeard (ChopPoolStrip& strip, int index, const juce::String& what, const std::function<void()>& whileHeld = {})
    {
        auto* tile = strip.getTile (index);
        ASSERT_NE (tile, nullptr) << what;
        expectHeardWhilePressed (tileOf (strip, index), tile->geometry().playArea.getCentre(), what, whileHeld);
    }

    // Types the text into the view with the keyboard focus, one key at a time.
    void type (const juce::String& text)
    {
        for (auto c : text)
            pressKey (juce::KeyPress ((int) c, {}, c));
    }

    void picture (const juce::String& step)
    {
        settle (100);
        EXPECT_TRUE (writePng (paintView (session->getWindow()), stepsFolder().getChildFile (step + ".png"))) << step;
    }

    static juce::File stepsFolder()
    {
        auto folder = getReviewFolder().getChildFile ("producer-session");
        folder.createDirectory();
        return folder;
    }

    bool trackChopped (int t) const { return isTrackChopped (processor(), t); }

    int savedChopCount (int t) const { return processor().tracks[(size_t) t].savedChops.get().count; }

    // A drum loop of the generated set, written where a producer keeps loops.
    juce::File writeLoop (size_t which, const juce::String& name)
    {
        const auto loop = GeneratedDrumLoops::make (GeneratedDrumLoops::standardSet()[which], 44100.0);
        const auto file = loops.getChildFile (name);
        EXPECT_TRUE (ImportTestFiles::writeWav (file, loop.audio, 44100.0, 24));
        return file;
    }

    juce::FileChooserDialogBox* openChooserBox() const
    {
        for (auto* child : editor().getChildren())
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child); box != nullptr && box->isVisible())
                return box;

        return nullptr;
    }

    // The empty track's drop message opens the chooser; its file box takes a typed path, whose
    // first Return selects the file and whose second opens it.
    void chooseLoopThroughDropMessage (const juce::File& file, int track)
    {
        auto& message = screen().getDragDropOverlay();
        ASSERT_TRUE (waitFor ([&] { return message.isHintVisible() && message.isShowing(); })) << "an empty track offers the drop message";
        clickCentre (message);
        ASSERT_TRUE (waitFor ([&] { return openChooserBox() != nullptr; })) << "the chooser opens";

        auto* browser = dynamic_cast<juce::FileBrowserComponent*> (openChooserBox()->getContentComponent()->getChildComponent (0));
        ASSERT_NE (browser, nullptr);
        type (file.getFullPathName());
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return browser->getNumSelectedFiles() == 1 && browser->getSelectedFile (0) == file; }))
            << "the typed path selects the loop";
        pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitFor ([&] { return openChooserBox() == nullptr; })) << "the chooser closes";
        ASSERT_TRUE (waitFor ([&] { return trackChopped (track); })) << "the loop is imported and chopped";
        ASSERT_TRUE (noDialogInFront()) << "the import's alert goes";
    }

    // The waveform point in the middle of the chop between two of its markers, halfway down.
    juce::Point<int> chopCentreOnWaveform (int track, size_t chop)
    {
        const auto positions = getActiveChopPositions (processor(), track);
        EXPECT_GT (positions.size(), chop + 1);
        const auto middle = (float) (positions[chop] + positions[chop + 1]) / 200.0f;
        auto& waveform = screen().getWaveform (track);
        int x = 0;

        while (x < waveform.getWidth() - 1 && waveform.xToPosition (x) < middle)
            ++x;

        return { x, waveform.getHeight() / 2 };
    }

    // Presses a tile and holds it until the recorder has taken `seconds` of what followed, enough
    // for the whole chop; the loudest sample of that time.
    float loudestWhileTileHeld (ChopPoolStrip& strip, int index, double seconds)
    {
        auto* tile = strip.getTile (index);
        EXPECT_NE (tile, nullptr);

        if (tile == nullptr)
            return 0.0f;

        const auto at = tile->geometry().playArea.getCentre();
        const auto from = recorder.mark();
        const auto frames = (juce::int64) (seconds * recorder.getSampleRate());
        EXPECT_TRUE (pointAndPress (tileOf (strip, index), at)) << "the tile went";
        EXPECT_TRUE (waitFor ([&] { return recorder.mark() - from >= frames; })) << "the recorder runs";
        release();
        return recorder.levelSince (from).peak;
    }

    // The chop edit panel's envelope page: the attack handle dragged from the chop's start to its
    // end (one undo step), and the chop's hit, which now rises from silence, heard much softer;
    // then Ctrl+Z, and the hit heard again.
    void editHeldChopEnvelope()
    {
        auto& panel = screen().getChopEditPanel();
        auto& strip = screen().getPoolStrip (0);
        clickCentre (*panel.getControls().envelopeToggle);
        auto& graph = *panel.getControls().envelopeGraph;
        ASSERT_TRUE (waitFor ([&] { return panel.isEnvelopePageShown() && graph.isShowing() && graph.getChopSeconds() > 0.0f; }))
            << "the envelope page opens on the held chop";

        const auto playSeconds = (double) graph.getChopSeconds() + 0.3;
        const auto before = loudestWhileTileHeld (strip, 0, playSeconds);

        auto& undo = editor().getUndoManager();
        const auto steps = undo.getUndoDescriptions().size();
        const auto stored = [this] { return ChopEnvelopeParameters::of (processor().tracks[0].savedChops.get().chops[0]); };
        const auto longAttack = 0.8f * graph.getChopSeconds();
        const auto from = graph.getHandlePosition (ChopEnvelopeHandles::attack).toInt();
        ASSERT_EQ (graph.findHandleAt (from.toFloat()), ChopEnvelopeHandles::attack);
        drag (graph, from, { graph.getWidth() - 2, from.y }, 10);
        ASSERT_TRUE (waitFor ([&] { return graph.getDragHandle() < 0 && stored().attackSeconds == graph.getEnvelope().attackSeconds; }))
            << "stored attack " << stored().attackSeconds << " s, shown " << graph.getEnvelope().attackSeconds
            << ", dragging " << graph.getDragHandle() << ", the press went to " << viewUnder (viewOf (graph), from);

        ASSERT_GE (stored().attackSeconds, longAttack) << "stored " << stored().attackSeconds << " s of " << graph.getChopSeconds();
        EXPECT_EQ (undo.getUndoDescriptions().size(), steps + 1) << "one step for the drag: "
                                                                 << undo.getUndoDescriptions().joinIntoString (", ");
        EXPECT_EQ (undo.getUndoDescription(), "Chop Envelope Edit");
        picture ("2b-chop-envelope");

        const auto after = loudestWhileTileHeld (strip, 0, playSeconds);
        std::cout << "the chop's loudest: " << before << " before, " << after << " with an attack of " << stored().attackSeconds << " s of "
                  << graph.getChopSeconds() << std::endl;
        EXPECT_GT (before, heardPeak);
        EXPECT_LT (after, before * 0.6f) << "the long attack softens the chop's hit";

        // Ctrl+Z takes the attack back: the later steps play the chop's hit as it was.
        pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0));
        ASSERT_TRUE (waitFor ([&] { return undo.getUndoDescriptions().size() == steps; })) << "the undo";
        ASSERT_TRUE (waitFor ([&] { return stored().attackSeconds == 0.0f && graph.getEnvelope().attackSeconds == 0.0f; })) << "the attack is undone";
        const auto restored = loudestWhileTileHeld (strip, 0, playSeconds);
        std::cout << "the chop's loudest after undo: " << restored << std::endl;
        EXPECT_GT (restored, before * 0.8f) << "the hit is back";
    }

    // The chop column's count slider dragged up: more chops than the analysis gave.
    void changeChopCount()
    {
        auto& slider = screen().getChopColumn().getChopCountSlider();
        const auto before = screen().getComputerKeyboard().chopCountOfTrack (0);
        const auto centre = slider.getLocalBounds().getCentre();
        drag (slider, centre, centre.translated (0, -slider.getHeight() / 3), 10);
        EXPECT_TRUE (waitFor ([&] { return screen().getComputerKeyboard().chopCountOfTrack (0) > before; }))
            << "the count went from " << before << " to " << screen().getComputerKeyboard().chopCountOfTrack (0);
    }

    // A right-click in the gaps of three chops saves each; the tiles show under the waveform.
    void saveThreeChops()
    {
        auto& waveform = screen().getWaveform (0);

        for (size_t chop = 0; chop < 3; ++chop)
        {
            clickAt (waveform, chopCentreOnWaveform (0, chop * 2), juce::ModifierKeys::rightButtonModifier);
            ASSERT_TRUE (waitFor ([&] { return savedChopCount (0) == (int) chop + 1; })) << "chop " << chop << " saved";
        }

        auto& strip = screen().getPoolStrip (0);
        ASSERT_TRUE (waitFor ([&] { return strip.getNumTiles() == 3 && strip.isShowing(); })) << "three tiles";
        expectTileHeard (strip, 0, "a click on a tile");
    }

    // The held chop (the first, whose tile was clicked last) in ADVANCE, its speed one step up
    // with the stepper.
    void editHeldChopSpeed()
    {
        auto& panel = screen().getChopEditPanel();
        ASSERT_TRUE (waitFor ([&] { return panel.getSavedChopIndex() == 0; })) << "the clicked tile's chop is held";
        auto& controls = panel.getControls();
        clickCentre (*controls.advanceModeButton);
        ASSERT_TRUE (waitFor ([&] { return controls.incrementButtons[0]->isShowing(); })) << "ADVANCE shows the speed row";
        clickCentre (*controls.incrementButtons[0]);
        ASSERT_TRUE (waitFor ([&] { return processor().tracks[0].savedChops.get().chops[0].speedSemitoneOffset > 0.0f; }))
            << "the stepper raised the speed";

        expectTileHeard (screen().getPoolStrip (0), 0, "the edited chop");
    }

    // The held chop copied and pasted with Ctrl+C and Ctrl+V; the copy, clicked, taken away again
    // with Delete.
    void copyPasteAndDeleteWithTheKeys()
    {
        auto& strip = screen().getPoolStrip (0);
        const auto held = strip.getHeldChop();
        ASSERT_GE (held, 0) << "a chop is held";
        const auto ctrl = juce::ModifierKeys (DesktopKeys::primaryModifier);

        pressKey (juce::KeyPress ('c', ctrl, 'c'));
        EXPECT_TRUE (editor().getContext().hint().get().startsWith ("Copied ")) << editor().getContext().hint().get();
        pressKey (juce::KeyPress ('v', ctrl, 'v'));
        ASSERT_TRUE (waitFor ([&] { return savedChopCount (0) == 4 && strip.getNumTiles() == 4; })) << "the copy's tile";
        EXPECT_EQ (processor().tracks[0].savedChops.get().chops[3].startPercent, processor().tracks[0].savedChops.get().chops[(size_t) held].startPercent);
        expectTileHeard (strip, 3, "the pasted copy");

        ASSERT_TRUE (waitFor ([&] { return strip.getHeldChop() == 3; })) << "the clicked copy is held";
        pressKey (juce::KeyPress (juce::KeyPress::deleteKey));
        ASSERT_TRUE (waitFor ([&] { return savedChopCount (0) == 3 && strip.getNumTiles() == 3; })) << "Delete took the copy away";
    }

    // Key 2 held on the display's keyboard plays the second saved chop; the chop edit panel then
    // shows it, and its speed is stepped up there.
    void playFromAKeyAndEditIt()
    {
        auto& panel = screen().getChopEditPanel();
        const auto from = recorder.mark();
        holdKey ('2');
        const auto heard = waitFor ([&] { return recorder.levelSince (from).peak > heardPeak; });
        letGoOfKey ('2');
        EXPECT_TRUE (heard) << "key 2 plays the second saved chop";
        ASSERT_TRUE (waitFor ([&] { return panel.getSavedChopIndex() == 1 && screen().getPoolStrip (0).getHeldChop() == 1; }))
            << "the played chop is held and opened for editing";

        // The envelope page of the step before is left for the offsets.
        auto& controls = panel.getControls();

        if (panel.isEnvelopePageShown())
        {
            clickCentre (*controls.envelopeToggle);
            ASSERT_TRUE (waitFor ([&] { return ! panel.isEnvelopePageShown(); })) << "back from the envelope page";
        }

        clickCentre (*controls.advanceModeButton);
        ASSERT_TRUE (waitFor ([&] { return controls.incrementButtons[0]->isShowing(); })) << "ADVANCE shows the speed row";
        clickCentre (*controls.incrementButtons[0]);
        ASSERT_TRUE (waitFor ([&] { return processor().tracks[0].savedChops.get().chops[1].speedSemitoneOffset > 0.0f; }))
            << "the stepper raised the played chop's speed";
    }

    // The reverb's dot switches it on; its mix knob dragged up; a chop then rings on.
    void turnOnReverbAndRaiseItsMix()
    {
        auto& rack = screen().getEffectsRack();
        auto& slot = rack.getSlot (Model::effectReverb);
        ASSERT_TRUE (slot.isShowing());
        clickAt (slot, { slot.getWidth() - 18, slot.getHeight() / 2 });
        const auto& stored = [this]() -> const Model::EffectsRack& { return processor().tracks[0].effectsRack.get(); };
        ASSERT_TRUE (waitFor ([&] { return stored().ReverbEnabled; }))
            << "the reverb is on; selected " << stored().SelectedEffectKey << ", steps: " << editor().getUndoManager().getUndoDescriptions().joinIntoString (", ");

        auto* mix = dynamic_cast<TavikRotaryKnob*> (rack.findChildWithID ("rackReverbMixKnob"));
        ASSERT_NE (mix, nullptr);
        ASSERT_TRUE (waitFor ([&] { return mix->isShowing(); }));
        const auto centre = mix->slider->getLocalBounds().getCentre();
        drag (*mix->slider, centre, centre.translated (0, -200), 12);
        ASSERT_TRUE (waitFor ([&] { return stored().ReverbMix > 0.4f; })) << "the mix knob turned up";

        expectTileHeard (screen().getPoolStrip (0), 0, "the chop through the reverb");
    }

    void playPerformancePage()
    {
        clickCentre (bar().getTab (0));
        auto& page = screen().getPerformanceSection();
        auto& strip = page.getStrip (0);
        ASSERT_TRUE (waitFor ([&] { return page.isShowing() && strip.getNumTiles() == 3 && strip.getTile (1)->isShowing(); }))
            << "the performance page shows track A's saved chops";

        for (int i = 0; i < 3; ++i)
            expectTileHeard (strip, i, "performance tile " + juce::String (i));
    }

    // Ctrl+Z takes the last edit back, Ctrl+Shift+Z puts it again.
    void undoAndRedo()
    {
        auto& undo = editor().getUndoManager();
        const auto last = undo.getUndoDescription();
        const auto steps = undo.getUndoDescriptions().size();
        ASSERT_TRUE (last.isNotEmpty());
        pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier, 0));
        EXPECT_TRUE (waitFor ([&] { return undo.getRedoDescription() == last && undo.getUndoDescriptions().size() == steps - 1; }))
            << "undone: " << last;
        pressKey (juce::KeyPress ('z', DesktopKeys::primaryModifier | juce::ModifierKeys::shiftModifier, 0));
        EXPECT_TRUE (waitFor ([&] { return undo.getUndoDescription() == last && ! undo.canRedo(); })) << "redone: " << last;
    }

    // Back to track A's page through the tab window (which shows track B's tab) and its arrow; then
    // the top bar's save, and the projects card: the saved project's row and its Open button.
    void saveAndReopenProject()
    {
        clickCentre (bar().getTab (2));
        ASSERT_TRUE (waitFor ([&] { return screen().getWaveform (1).isShowing(); })) << "track B's page";
        clickCentre (bar().getPrevButton());
        ASSERT_TRUE (waitFor ([&] { return screen().getWaveform (0).isShowing(); })) << "track A's page";

        auto* save = bar().getSaveButton();
        ASSERT_NE (save, nullptr);
        clickCentre (*save);
        ASSERT_TRUE (waitFor ([&] { return processor().sessionNumber.load() > 0; })) << "the project is saved";

        clickCentre (*bar().getProjectsButton());
        auto* card = screen().getProjectsOverlay();
        ASSERT_NE (card, nullptr);
        ASSERT_TRUE (waitFor ([&] { return card->isShowing() && card->getEntries().size() == 1; })) << "the card lists the project";
        auto& list = card->getListContent();
        clickAt (list, { list.getWidth() / 3, ProjectsOverlay::rowHeight / 2 });
        ASSERT_TRUE (waitFor ([&] { return card->getSelectedRow() == 0 && card->getOpenButton().isShowing(); })) << "the row is selected";
        // The open brings the model back at once and re-imports the two tracks' audio one after the
        // other, as one span that the information bar names while the tiles stay playable.
        const auto installsBefore = processor().importStatus.importCompletionCount.load();
        clickCentre (card->getOpenButton());
        ASSERT_TRUE (waitFor ([&] { return ! screen().isAnyCardOpen(); })) << "the card closes";
        auto& strip = screen().getPoolStrip (0);
        ASSERT_TRUE (waitFor ([&] { return strip.isShowing() && strip.getNumTiles() == 3; })) << "track A's page with its tiles";

        // Once track A's audio is in, a tile pressed before track B's is waits for it (the engine
        // shows it queued) and sounds once the project's audio is in.
        ASSERT_TRUE (waitFor ([&] { return processor().importStatus.importCompletionCount.load() >= installsBefore + 1; }))
            << "track A's audio is in";
        const auto between = processor().jobs.anyReimportPending();
        bool queued = false;
        expectTileHeard (strip, 1, between ? "a tile pressed between the two re-imports" : "a tile of the reopened project",
                         [&] { queued = queued || editor().getContext().frame.startsWaiting > 0; });
        std::cout << "pressed " << (between ? "while track B's audio was still on its way" : "once both tracks' audio was in")
                  << (queued ? ", seen waiting for it" : "") << std::endl;

        ASSERT_TRUE (waitFor ([&] { return processor().importStatus.importCompletionCount.load() >= installsBefore + 2
                                           && trackChopped (0) && trackChopped (1) && savedChopCount (0) == 3; }))
            << "the project is back";
        ASSERT_TRUE (noDialogInFront()) << "nothing stands in front";
    }

    juce::File exportsFolder() const { return session->getHome().getChildFile ("Exports"); }

    // The top bar's export button, the dialog's Export, and the chooser's Save with a typed name.
    void exportPool()
    {
        chooseToExportThePool ("Session Pool");
        ASSERT_FALSE (HasFatalFailure());
        const auto exports = exportsFolder();

        // A pool of three short chops is written in moments, maybe between two looks at the job's
        // flag: the zip appearing under its name (it is written under another and renamed) is the
        // export's end.
        const auto zip = exports.getChildFile ("Session Pool.zip");
        ASSERT_TRUE (waitFor ([&] { return zip.existsAsFile() && ! processor().jobs.exportRunning.load(); }))
            << "the export writes the zip; the folder holds: "
            << exports.findChildFiles (juce::File::findFilesAndDirectories, false).size() << " files";
        juce::ZipFile entries (zip);
        EXPECT_EQ (entries.getNumEntries(), 3) << "one file per saved chop";
    }

    // The same export onto a disk that takes no more than a few kilobytes (the process's file size
    // limit): the progress alert gives way to one that says the chops could not be written and that
    // nothing was kept, which OK closes.
    void exportPoolOntoAFullDisk()
    {
        auto limit = std::make_unique<FileSizeLimit> (16 * 1024);
        chooseToExportThePool ("Full Disk Pool");
        ASSERT_FALSE (HasFatalFailure());

        auto& dialogs = screen().getDialogs();
        const auto failureShown = [&]
        {
            auto* alert = dialogs.getDialog (DialogsSection::exportProgress);
            return alert != nullptr && alert->getName() == "Export Failed" && alert->isShowing();
        };
        ASSERT_TRUE (waitFor (failureShown)) << "the producer is told";
        limit = nullptr;
        const auto told = processor().jobs.exportFailure.get();
        EXPECT_TRUE (told.contains ("could not be written") && told.contains ("Nothing was kept")) << told;
        EXPECT_FALSE (exportsFolder().getChildFile ("Full Disk Pool.zip").exists()) << "no zip that looks like a result";
        picture ("6c-export-failed");

        auto* alert = dynamic_cast<TKAlertWindow*> (dialogs.getDialog (DialogsSection::exportProgress));
        ASSERT_NE (alert, nullptr);
        clickCentre (*alert->cancelButton);
        EXPECT_TRUE (waitFor ([&] { return dialogs.getDialog (DialogsSection::exportProgress) == nullptr; })) << "OK closes it";
    }

    // Lowers the process's file size limit while it lives; a write past it fails instead of ending
    // the process.
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &before);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit lowered = before;
            lowered.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &lowered);
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &before);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit before {};
        void (*previousHandler) (int) = SIG_DFL;
    };

    // The export dialog opened from the top bar with the pool as its source and a zip as its
    // destination, its Export, and the chooser's Save with a typed name.
    void chooseToExportThePool (const juce::String& name)
    {
        const auto exports = exportsFolder();
        exports.createDirectory();
        ASSERT_TRUE (exports.isDirectory());
        SettingsManager::setValue (SettingsKeys::lastExportFolder, exports.getFullPathName());

        clickCentre (bar().getExportButton());
        auto& host = screen().getExportDialogs();
        ASSERT_TRUE (waitFor ([&] { return host.getExportDialog() != nullptr && host.getExportDialog()->isShowing(); })) << "the export dialog";
        auto& dialog = *host.getExportDialog();
        chooseFromComboBox (*dialog.sourceBox, 0);
        ASSERT_EQ (dialog.getSelectedSource(), "pool");
        chooseFromComboBox (*dialog.destinationBox, 0);
        ASSERT_EQ (dialog.destinationBox->getText(), "Zip Files");
        clickCentre (*dialog.exportButton);
        ASSERT_TRUE (waitFor ([&] { return host.getExportChooser() != nullptr && host.getExportChooser()->findBox() != nullptr; })) << "the chooser";

        auto* box = host.getExportChooser()->findBox();
        type (name);
        juce::TextButton* saveButton = nullptr;

        for (auto* child : box->getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == TRANS ("Save"))
                saveButton = button;

        ASSERT_NE (saveButton, nullptr);
        clickCentre (*saveButton);
    }

    std::unique_ptr<StandaloneSession> session;
    JackRecorder recorder { 150.0 };
    juce::File loops;
};

TEST_F (ProducerSessionTest, AProducersFirstMinutesThroughTheWindow)
{
    // The splash goes by itself; the projects card the application opens with is closed.
    ASSERT_TRUE (waitFor ([&] { return ! processor().startupWindowOpen.load(); })) << "the splash goes";
    ASSERT_TRUE (waitFor ([&] { return screen().getProjectsOverlay() != nullptr && screen().getProjectsOverlay()->isShowing(); }));
    clickCentre (screen().getProjectsOverlay()->getCloseButton());
    ASSERT_TRUE (waitFor ([&] { return ! screen().isAnyCardOpen(); })) << "the projects card closes";
    EXPECT_LT (recorder.levelSince (0).peak, 1.0e-6f) << "nothing sounds before anything is played";
    picture ("0-started");

    // 1. A loop chosen, chopped and heard; the chop count changed.
    const auto firstLoop = writeLoop (0, "drums.wav");
    chooseLoopThroughDropMessage (firstLoop, 0);
    ASSERT_FALSE (HasFatalFailure());
    expectHeardWhilePressed (viewOf (screen().getWaveform (0)), chopCentreOnWaveform (0, 0), "a click on a chop");
    changeChopCount();
    picture ("1-loop-chopped");

    // 2. Three chops saved; the last one's speed and envelope edited.
    saveThreeChops();
    ASSERT_FALSE (HasFatalFailure());
    editHeldChopSpeed();
    ASSERT_FALSE (HasFatalFailure());
    picture ("2a-chop-speed");
    editHeldChopEnvelope();
    ASSERT_FALSE (HasFatalFailure());
    copyPasteAndDeleteWithTheKeys();
    ASSERT_FALSE (HasFatalFailure());
    playFromAKeyAndEditIt();
    ASSERT_FALSE (HasFatalFailure());
    picture ("2b-keys");

    // 3. A rack effect on, and a knob of it turned.
    turnOnReverbAndRaiseItsMix();
    ASSERT_FALSE (HasFatalFailure());
    picture ("3-rack-effect");

    // 4. Track B, and a second loop onto it.
    clickCentre (bar().getNextButton());
    ASSERT_TRUE (waitFor ([&] { return screen().getWaveform (1).isShowing(); })) << "track B's page";
    chooseLoopThroughDropMessage (writeLoop (1, "second.wav"), 1);
    ASSERT_FALSE (HasFatalFailure());
    expectHeardWhilePressed (viewOf (screen().getWaveform (1)), chopCentreOnWaveform (1, 1), "a click on track B's chop");
    picture ("4-second-loop");

    // 5. The performance page plays the saved chops; undo and redo.
    playPerformancePage();
    ASSERT_FALSE (HasFatalFailure());
    picture ("5a-performance");
    undoAndRedo();
    picture ("5b-undo-redo");

    // 6. The project saved and opened again; the pool exported.
    saveAndReopenProject();
    ASSERT_FALSE (HasFatalFailure());
    picture ("6a-project-reopened");
    exportPool();
    ASSERT_FALSE (HasFatalFailure());
    picture ("6b-pool-exported");
    exportPoolOntoAFullDisk();
}
}
