/*
 * Plays clicks and drags on the rack panel's slots, picker tiles and Add tile, and checks what the
 * panel shows and what reaches the track's rack. The panel works on its own copy of the rack, read
 * with getRackCopy(), while stored() is the model's. A gesture goes from the panel into the model
 * with at most one undo step; a change made elsewhere comes back only when the panel polls.
 * Several tests therefore compare both racks, which may differ on purpose when the panel repairs a
 * selection.
 */
#include "RackSectionRig.h"

#include "support/ViewEvents.h"

#include <gtest/gtest.h>

// The rack panel's row, picker and poll: what it shows of the shown track's rack and which edits
// its clicks and drags make.

namespace
{
using Rack = Model::EffectsRack;

constexpr int tape = Model::effectTapeSat, distortion = Model::effectDistortion, filter = Model::effectFilter,
              chorus = Model::effectChorus, tremolo = Model::effectTremolo, autoPan = Model::effectAutoPan,
              delay = Model::effectDelay, reverb = Model::effectReverb, eq = Model::effectEq;

// The helpers are public because the tables' lambdas reach them through a RackSectionTest
// reference, which protected access would not allow from a test's derived class.
class RackSectionTest : public ::testing::Test, public RackSectionRig
{
public:
    // A press on a slot's label (not its dot), released in place.
    void clickSlot (int type)   { ViewEvents::click (section.getSlot (type), { 20.0f, 15.0f }); }
    // Only the x differs from clickSlot(): in a slot 80 wide, 62 lands on the dot and 20 on the
    // label.
    void clickDot (int type)    { ViewEvents::click (section.getSlot (type), { 62.0f, 15.0f }); }
};
}

TEST_F (RackSectionTest, TheDefaultRackShowsItsEightSlotsInOrderThenTheAddTile)
{
    EXPECT_EQ (slotTypes(), (std::vector<int> { tape, distortion, filter, chorus, tremolo, autoPan, delay, reverb }));

    // Slots are 80 wide with a gap of 6, so slot i starts at 86 * i. The Add tile takes the next
    // place, 8 * 86 = 688.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (section.getSlot (slotTypes()[(size_t) i]).getBounds(), juce::Rectangle<int> (86 * i, 0, 80, 30));

    EXPECT_EQ (section.getAddTile().getBounds(), juce::Rectangle<int> (688, 0, 80, 30));
    // The title follows the selected effect, not the first slot, which is Tape Saturation.
    EXPECT_EQ (section.getTitle(), "Filter");
    EXPECT_TRUE (section.getSlot (filter).hasSelectedMark());
    // A type that is not shown still has its slot component; only its visibility says whether it
    // is in the row.
    EXPECT_NE (find ("rackSlot17"), nullptr);
    EXPECT_FALSE (find ("rackSlot17")->isVisible());
}

TEST_F (RackSectionTest, SelectingPublishesWithoutUndoAndTellsTheHost)
{
    const auto revision = stored().revision;
    clickSlot (delay);

    EXPECT_EQ (stored().SelectedEffectKey, delay);
    EXPECT_EQ (stored().revision, revision + 1);
    // take() must hand out the new selection too, not just the stored rack.
    EXPECT_EQ (track().effectsRack.take().SelectedEffectKey, delay);
    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_EQ (rig.session->hostNotices, 1);
    EXPECT_EQ (section.getTitle(), "Delay");

    // The selected slot again: nothing is written.
    clickSlot (delay);
    EXPECT_EQ (stored().revision, revision + 1);
    EXPECT_EQ (rig.session->hostNotices, 1);
}

TEST_F (RackSectionTest, ToggleReorderShowAndHideAreEachOneNamedStep)
{
    struct Row
    {
        const char* name;
        // Takes the fixture as an argument, so the table's lambdas need no capture.
        std::function<void (RackSectionTest&)> act;
        const char* step;
        std::function<bool (const Rack&)> holds;
    };

    // The order of the rows matters, as they share one rack. The dot switches Delay on and selects
    // it, so the enable button then acts on Delay and switches it off. The picker opened for the
    // first EQ click has to stay open for the second, which hides EQ again.
    const Row rows[] = {
        { "the dot", [] (RackSectionTest& t) { t.clickDot (delay); }, "Toggle Delay",
          [] (const Rack& r) { return r.DelayEnabled && r.SelectedEffectKey == delay; } },
        { "the enable button", [] (RackSectionTest& t) { ViewEvents::click (*t.find ("rackDetailEnable"), { 5.0f, 5.0f }); },
          "Toggle Delay", [] (const Rack& r) { return ! r.DelayEnabled; } },
        // Tape Saturation dropped on index 2: positions 6, 7, 8 become Distortion, Filter, Tape.
        { "a slot drag", [] (RackSectionTest& t) { ViewEvents::drag (t.section.getSlot (tape), { 40.0f, 15.0f }, { 212.0f, 15.0f }); },
          "Reorder Effects", [] (const Rack& r)
          {
              // Tape Saturation is the first visible slot but sits at position 6 of the order,
              // because the positions before it hold types that are not shown. The drag ends at x
              // = 212, in the middle of slot 2 (172 to 252), and the two slots it passes move up
              // by one.
              const Rack fresh;
              auto expected = fresh.OrderKeys;
              expected[6] = distortion; expected[7] = filter; expected[8] = tape;
              return r.OrderKeys == expected;
          } },
        { "a picker tile", [] (RackSectionTest& t) { t.section.togglePicker(); ViewEvents::click (*t.section.getPickerContent().getTile (eq), { 5.0f, 5.0f }); },
          "Show EQ", [] (const Rack& r) { return r.ShownKeys[eq]; } },
        { "the tile again", [] (RackSectionTest& t) { ViewEvents::click (*t.section.getPickerContent().getTile (eq), { 5.0f, 5.0f }); },
          "Hide EQ", [] (const Rack& r) { return ! r.ShownKeys[eq]; } },
    };

    for (const auto& row : rows)
    {
        // Steps pile up over the rows, so each row counts from its own start.
        const auto before = undoSteps().size();
        row.act (*this);
        EXPECT_EQ (undoSteps().size(), before + 1) << row.name;
        EXPECT_EQ (rig.undo.getUndoDescription(), row.step) << row.name;
        EXPECT_TRUE (row.holds (stored())) << row.name;
        // The panel's copy must follow its own edit at once, without a poll in between.
        EXPECT_TRUE (row.holds (section.getRackCopy())) << row.name;
    }
}

TEST_F (RackSectionTest, ADropOnItsOwnPlaceOrOutsideTheBandRecordsNothing)
{
    const Rack fresh;
    // Slot 0 covers x from 0 to 80, so a release at 50 is still on its own place.
    ViewEvents::drag (section.getSlot (tape), { 40.0f, 15.0f }, { 50.0f, 15.0f });    // target = source
    // At x = 300 the release would count as slot 3 if only the x were looked at.
    ViewEvents::drag (section.getSlot (tape), { 40.0f, 15.0f }, { 300.0f, 61.5f });   // released below the band
    // Same x inside the band, but begun on the dot. The undo list stays empty, so this neither
    // reorders nor toggles.
    ViewEvents::drag (section.getSlot (tape), { 62.0f, 15.0f }, { 300.0f, 15.0f });   // from the dot: a click

    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_EQ (stored().OrderKeys, fresh.OrderKeys);
}

TEST_F (RackSectionTest, DropTargetsClampToTheRow)
{
    Rack five;
    // Clears the default set, so the row has exactly the five slots below, with targets 0 to 4.
    five.ShownKeys = {};
    for (int type : { filter, distortion, chorus, delay, reverb })
        five.ShownKeys[(size_t) type] = true;
    load (five);

    struct Row { float x; int target; };
    // 300 lies in slot 3, which covers 258 to 338. 5000 is held to the last slot and -40 to the
    // first.
    for (const auto& row : { Row { 300.0f, 3 }, Row { 5000.0f, 4 }, Row { -40.0f, 0 } })
    {
        section.beginSlotDrag (distortion);
        section.moveSlotDrag (row.x);
        EXPECT_EQ (section.getDropTarget(), row.target) << row.x;
        // Ends the drag before the next row begins its own.
        section.endSlotDrag (false);
    }
}

TEST_F (RackSectionTest, APollThatSeesAChangeCancelsASlotDrag)
{
    auto& slot = section.getSlot (tape);
    // The gesture is sent event by event, so that the rack can change between the press and the
    // release.
    slot.mouseDown (ViewEvents::mouse (slot, { 40.0f, 15.0f }));
    slot.mouseDrag (ViewEvents::mouse (slot, { 212.0f, 15.0f }, { 40.0f, 15.0f }));
    // Without a running drag the checks below would pass while proving nothing.
    ASSERT_TRUE (section.isSlotDragActive());

    auto changed = stored();
    // The mix has no bearing on the order of the slots, yet the change still ends the drag.
    changed.ChorusMix = 0.7f;   // an undo or another view
    load (changed);

    EXPECT_FALSE (section.isSlotDragActive());
    // The late release must not commit: the drag began from a rack without the new mix, and a
    // reorder made from it could write the old mix back.
    slot.mouseUp (ViewEvents::mouse (slot, { 212.0f, 15.0f }, { 40.0f, 15.0f }));
    EXPECT_TRUE (undoSteps().isEmpty());
    EXPECT_EQ (stored().OrderKeys, Rack().OrderKeys);
    EXPECT_FLOAT_EQ (section.getRackCopy().ChorusMix, 0.7f);
}

TEST_F (RackSectionTest, ElevenShownIsTheLimitAndAHiddenTypeCounts)
{
    Rack rack;
    // Added to the eight that a new rack shows.
    for (int type : std::initializer_list<int> { eq, Model::effectCompressor, Model::effectPhaser })
        rack.ShownKeys[(size_t) type] = true;   // eleven
    load (rack);
    section.togglePicker();

    EXPECT_EQ (section.getTitle(), "Add or Remove Effects (11 of 11)");
    // At the limit the tiles of effects not yet shown are disabled, while a shown one stays
    // enabled so that it can be hidden.
    EXPECT_FALSE (section.getPickerContent().getTile (Model::effectFlanger)->isEnabled());
    EXPECT_TRUE (section.getPickerContent().getTile (eq)->isEnabled());
    // Right after eleven slots: 11 * 86 = 946.
    EXPECT_EQ (section.getAddTile().getX(), 946);

    // Called past the disabled tile, so the limit must hold in toggleShown() itself.
    section.toggleShown (Model::effectFlanger);   // refused
    EXPECT_TRUE (undoSteps().isEmpty());

    section.toggleShown (eq);   // hiding one frees the others
    EXPECT_TRUE (section.getPickerContent().getTile (Model::effectFlanger)->isEnabled());

    // Ten visible and one shown hidden type: still eleven.
    rack.ShownKeys[eq] = false;
    // Noise has no slot in the row but still takes one of the eleven places, which is why the
    // row's length and the title's count differ.
    rack.ShownKeys[Model::effectNoise] = true;
    load (rack);
    EXPECT_EQ (slotTypes().size(), 10u);
    EXPECT_EQ (section.getTitle(), "Add or Remove Effects (11 of 11)");
    EXPECT_FALSE (section.getPickerContent().getTile (Model::effectFlanger)->isEnabled());
}

TEST_F (RackSectionTest, AStoredRackWithMoreThanTheRowHoldsKeepsAddReachable)
{
    Rack rack;
    rack.ShownKeys.fill (true);   // fifteen visible, three hidden
    load (rack);

    const auto types = slotTypes();
    ASSERT_EQ (types.size(), 15u);
    const auto& last = section.getSlot (types.back());
    // At the usual pitch fifteen slots and the Add tile would need 15 * 86 + 80 = 1370 pixels.
    // Only the order of the edges is checked here, not fixed positions.
    EXPECT_LE (last.getRight(), section.getAddTile().getX());
    EXPECT_LE (section.getAddTile().getRight(), section.getWidth());
    EXPECT_EQ (stored().ShownKeys, rack.ShownKeys);   // nothing dropped

    ViewEvents::click (section.getAddTile(), { 5.0f, 5.0f });
    EXPECT_TRUE (section.isPickerOpen());
    // The count takes in the three hidden types and may exceed the limit, which stops additions
    // but does not trim a loaded rack.
    EXPECT_EQ (section.getTitle(), "Add or Remove Effects (18 of 11)");
}

TEST_F (RackSectionTest, SelectionRepairAndTheEmptyRack)
{
    Rack rack;
    rack.SelectedEffectKey = Model::effectNoise;   // hidden
    load (rack);
    EXPECT_EQ (section.getRackCopy().SelectedEffectKey, tape);   // first visible in order
    // The repair stays in the panel's copy. Writing it back would change a track merely because it
    // was looked at.
    EXPECT_EQ (stored().SelectedEffectKey, Model::effectNoise);  // the model keeps it

    // The selection still names Noise, but with nothing shown there is no slot to fall back on.
    rack.ShownKeys = {};
    load (rack);
    EXPECT_EQ (section.getTitle(), "No effects. Click + Add to start");
    EXPECT_TRUE (slotTypes().empty());
    EXPECT_EQ (section.getAddTile().getX(), 0);
    EXPECT_FALSE (find ("rackDetailEnable")->isVisible());
}

TEST_F (RackSectionTest, UndoAndPageChangesReloadThePanel)
{
    clickDot (reverb);
    ASSERT_TRUE (section.getRackCopy().ReverbEnabled);
    // Undone through the commands, not through the panel, so its copy is out of date until the
    // poll.
    rig.commands.undo();
    section.poll();
    EXPECT_FALSE (section.getRackCopy().ReverbEnabled);
    EXPECT_EQ (undoSteps().size(), 0);

    auto other = stored (3);
    other.ShownKeys[eq] = true;
    track (3).effectsRack.store (other);
    // Page 4 shows track 3. The poll has to notice the new track as well as a changed rack.
    rig.session->activePage = 4;
    section.poll();
    EXPECT_TRUE (section.getSlot (eq).isVisible());
}
