#pragma once

#include "AddEffectTile.h"
#include "CompressorActivityGraph.h"
#include "CutGraph.h"
#include "EffectPickerContent.h"
#include "EffectSlotComponent.h"
#include "EqCurveDisplay.h"
#include "FilterCurveDisplay.h"
#include "RackDetailControls.h"

#include "ui/context/ViewContext.h"

#include <array>
#include <memory>

// The effects panel of a track page: the row of effect slots and the "+ Add" tile, and below it
// the detail frame with the selected effect's title, enable button, knobs and switches, or the
// effect picker while it is open. It shows the rack of the active page's track from a copy of its
// own, which every control shows and every edit starts from; a poll on the tick notices any other
// change (undo, redo, a state load, another view) by the page and the rack's revision, and reloads.
//
// Edits go through the commands' rack edits: a toggle, a reorder, a show or hide and a switch are
// one named undo step each; a knob or graph drag stores every step live and ends in one "Edit
// Effect" step; the selection is stored without one.
//
// Threads: the message thread.
class EffectsRackSection : public juce::Component
{
public:
    static constexpr int refreshHz = 30;
    static constexpr int slotPitch = 86, slotWidth = 80, rowHeight = 30;
    static constexpr int shownLimit = 11;
    static constexpr int graphInset = 396, graphY = 76, graphWidth = 380, graphHeight = 150;   // graphs at the right
    static constexpr float frameTop = 42.75f;
    static constexpr int wheelRestPolls = 8;   // polls without a notch that end a run of wheel notches
    static constexpr float dropBandTop = -30.75f, dropBandBottom = 61.5f;   // a slot released outside cancels its move

    explicit EffectsRackSection (const ViewContext& context);
    ~EffectsRackSection() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Reloads the shown track's rack when the page or its revision changed, and ends a run of
    // wheel notches that has rested.
    void poll();

    // A run of wheel notches on the knobs is one edit: each notch is heard at once, and the run is
    // recorded as one undo step (and one refresh of the saved state) when the wheel rests, the
    // page changes, another gesture begins or the panel goes.
    void endWheelRun();
    bool isWheelRunActive() const noexcept { return wheelRun.active; }

    // Brings every child in line with the copy, the picker and the selection.
    void updateDetailControls();

    void selectEffect (int type);

    // The EQ band whose gain and Q the EQ knobs edit (0..7); kept across tracks and effects, and
    // not saved.
    void selectEqBand (int band);
    int getSelectedEqBand() const noexcept { return selectedEqBand; }
    void toggleEffect (int type);
    void togglePicker();
    void toggleShown (int type);

    // A slot's reordering drag: started past its threshold, moved along the row, ended by the
    // release (committed when asked and the place changed) or cancelled by the poll.
    void beginSlotDrag (int type);
    void moveSlotDrag (float x);
    void endSlotDrag (bool commit);
    bool isSlotDragActive() const noexcept { return drag.active; }
    int getDropTarget() const noexcept;

    void showHint (const juce::String& text);

    // What the panel shows.
    const Model::EffectsRack& getRackCopy() const noexcept { return rackCopy; }
    bool isPickerOpen() const noexcept                     { return pickerOpen; }
    juce::String getTitle() const;
    juce::String getEqBandLabel() const;   // which band the EQ knobs edit, beside the title
    int getShownCount() const noexcept;
    int getSlotPitch() const noexcept;
    EffectSlotComponent& getSlot (int type) noexcept       { return *slots[(size_t) type]; }
    AddEffectTile& getAddTile() noexcept                   { return addTile; }
    EffectPickerContent& getPickerContent() noexcept       { return pickerContent; }
    juce::Viewport& getPickerViewport() noexcept           { return pickerViewport; }
    RackDetailControls& getDetailControls() noexcept       { return *detailControls; }
    CompressorActivityGraph& getActivityGraph() noexcept   { return *activityGraph; }
    FilterCurveDisplay& getFilterCurve() noexcept          { return filterCurve; }
    EqCurveDisplay& getEqCurve() noexcept                  { return *eqCurve; }
    CutGraph& getDelayCutGraph() noexcept                  { return *delayCutGraph; }
    CutGraph& getReverbCutGraph() noexcept                 { return *reverbCutGraph; }

    // Whether a type shows in the row: 0..17, marked shown and offerable.
    static bool isVisibleType (const Model::EffectsRack& rack, int type) noexcept;

    // The order positions whose types show in the row, in order.
    static std::vector<int> visiblePositions (const Model::EffectsRack& rack);

private:
    void buildSlots();
    void buildPicker();
    RackDetailControls::Callbacks detailCallbacks();
    void buildGraphs();
    std::array<juce::Component*, 5> graphs() noexcept;   // the response graphs, all in the same place
    RackGraphEdits graphEdits();
    int shownEffect() const noexcept;

    // Hands the graphs what they draw from the copy; each repaints only for a change.
    void refreshGraphs();
    void layoutSlots();
    void layoutPicker();
    void repairSelection();
    void refreshPicker();
    int titleWidth (int effectType) const;
    void adoptCommittedRack (const Model::EffectsRack& rack);

    void knobDragStarted (bool byWheel);
    void knobValueChanged (const RackPages::Knob& page, float value);
    void knobDragEnded (bool byWheel);
    void finishKnobEdit();
    void storeLive();
    void graphDragged (const Model::EffectsRack& rack);
    void commitGraphEdit (const Model::EffectsRack& rack);
    void switchClicked (const RackPages::Switch& page);

    ViewContext context;
    juce::Font font;
    std::array<std::unique_ptr<EffectSlotComponent>, EffectRegistry::numTypes> slots;
    AddEffectTile addTile { *this };

    struct SlotDrag
    {
        bool active = false;
        int type = -1, sourceOrderIndex = -1, sourceSlot = -1;
        float x = 0.0f;
    };

    SlotDrag drag;
    bool pickerOpen = false;
    juce::Viewport pickerViewport;
    EffectPickerContent pickerContent;
    std::unique_ptr<RackDetailControls> detailControls;
    FilterCurveDisplay filterCurve;
    std::unique_ptr<CutGraph> delayCutGraph, reverbCutGraph;
    std::unique_ptr<EqCurveDisplay> eqCurve;
    std::unique_ptr<CompressorActivityGraph> activityGraph;

    Model::EffectsRack rackCopy {};
    int lastSeenRevision = -1;
    int lastSeenPage = -2;
    int trackIndex = 0;
    int selectedEqBand = 0;
    bool knobDragActive = false;   // a live edit by a knob or a graph is under way
    bool unchangedIsAStep = true;  // the live edit is a knob's, whose end is a step even when nothing changed

    struct WheelRun
    {
        bool active = false;
        int idlePolls = 0;
    };

    WheelRun wheelRun;

    ViewTick::Subscription ticks;   // last: it ends before anything else goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRackSection)
};
