#pragma once

#include "ChopEditControls.h"

#include "ui/context/ViewContext.h"

// The editor of one saved chop, on the track pages below the pool strip: the chop held in the
// track's strip shows here with its name (and rename), its playback mode (SIMPLE, ADVANCE,
// AUTOMATION), its four offsets (knob, value box, steppers, RESET and the MIDI explore of speed,
// pitch and tempo), and two pages behind the header buttons: the envelope and the playback-flag
// tiles (REVERSE, LOOP, HOLD, SELF OVERLAP). AUTOMATION shows the lane buttons, CLEAR and FULL over
// the automation graph; the envelope page shows the envelope graph.
//
// It owns no model data: it reads the track's saved chops, play mode and OVERLAP pill and the
// explore and drag-preview states, and every edit goes through the commands. Its refresh on the
// tick (30 Hz) compares the saved chops' revision, the explore counter and the track's two pills
// with what it last applied and reloads only on a change; any change of the saved chops ends an
// explore, a knob preview and a rename.
//
// Threads: the message thread.
class ChopEditPanel : public juce::Component
{
public:
    static constexpr int refreshHz = 30;

    explicit ChopEditPanel (const ViewContext& context);
    ~ChopEditPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Edits that saved chop of the track (-1: none). An explore of that very chop survives; any
    // other ends, and a knob preview and a rename always end.
    void showSavedChop (int track, int savedChopIndex);

    // The tick's refresh.
    void poll();

    // Reloads what the edited chop decides: values, names, tiles and mode buttons.
    void refreshKnobValues();

    // Shows, hides and places the controls of the page, mode and explore shown.
    void updateControlVisibility();

    // Commits an offset (0 speed, 1 pitch, 2 tempo, 3 volume) with undo, or replaces the explored
    // value when that offset is being explored.
    void applyOffsetValue (int parameter, float value);

    void commitRename();

    int getTrack() const noexcept               { return trackIndex; }
    int getSavedChopIndex() const noexcept      { return savedChopIndex; }
    int getPlaybackMode() const noexcept        { return playbackMode; }
    bool isRenamingChop() const noexcept        { return isRenaming; }
    bool isEnvelopePageShown() const noexcept   { return envelopePageShown; }
    bool isTogglesPageShown() const noexcept    { return togglesPageShown; }
    int getSelectedLane() const noexcept        { return selectedLane; }
    const juce::String& getChopName() const     { return chopName; }
    ChopEditControls& getControls() noexcept    { return controls; }

private:
    void connectControls();
    void connectOffsetRow (int parameter);
    void connectKnob (int parameter);
    void connectFlagTiles();
    void connectNameRow();
    void connectModesAndPages();

    // Knob gestures: every change of a knob (drag, wheel step, double-click) runs as a drag.
    void knobDragStarted (int parameter);
    void knobValueChanged (int parameter, double value);
    void knobDragEnded (int parameter);
    float snapToMode (double value) const noexcept;

    void commitTypedValue (int parameter);
    void stepOffset (int parameter, float step);
    void startExplore (int parameter);
    void saveExplore();
    void cancelExplore();
    void choosePlaybackMode (int mode);
    void startRename();
    void cancelRename();
    void togglePage (bool envelopePage);
    void connectAutomationButtons();
    void selectLane (int lane);
    void clearSelectedLane();
    void toggleFullRange();

    // The edited entry, or an empty one (no name, offsets 0, flags off, SIMPLE) outside the pool.
    SavedChop editedChop() const;
    bool chopExists() const;
    TrackRecord& track() const;
    int exploredParameter() const noexcept;

    // The value an offset row shows: the explored value on the explored row, else the stored one.
    float shownOffset (int parameter) const;
    void showOffset (int parameter, float value);

    // Which page shows: none without a chop, else the toggles, the envelope or the main page.
    enum class Page { none, main, envelope, toggles };
    Page shownPage() const noexcept;

    void showOffsetRows (bool mainPage);
    void showExplorePair();
    void showHeader (Page page);
    void showAutomationControls (bool shown);
    void refreshFlagTiles();
    void refreshClearLaneButton();
    void layoutOffsetRows();
    void layoutNameRow();
    void showHint (const juce::String& text);

    ViewContext context;
    juce::Font labelFont;
    std::unique_ptr<juce::Drawable> emptyLogo;

    int trackIndex = 0;
    int savedChopIndex = -1;
    juce::String chopName;
    bool isRenaming = false;
    int seenSavedChopsRevision = -1;
    int seenExploreRevision = 0;
    int shownExploreParameter = -1;
    int dragParameter = -1;
    int playbackMode = 0;
    bool chopHolds = false;
    int seenTriggerMode = -1;
    int seenPolyphonic = -1;
    int selectedLane = 0;
    bool envelopePageShown = false;
    bool togglesPageShown = false;

    ChopEditControls controls;
    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopEditPanel)
};
