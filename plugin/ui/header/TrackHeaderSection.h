#pragma once

#include "SeparationProgressSmoothing.h"
#include "TrackHeaderLayout.h"
#include "TrackStemState.h"

#include "ui/context/ViewContext.h"
#include "ui/widgets/UiClock.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ProgressPill;
class SvgButton;
class TavikControlButton;
class TextInput;
class TransparentHotspot;

// The strip across a track page under the top bar: the shown track's name (renamed in place), its
// source tempo and key, pitch, speed and tempo adjustment with their arrows, the auto-round dot,
// REVERSE, the stem buttons with the separation pill over them, MIDI HOLD and OVERLAP.
//
// The header changes no model value itself: its controls call the editing commands, raise the
// dialog requests and post the engine's stem cancel. Its refresh on the tick (30 Hz while it
// shows) reads the shown track, compares with what it shows and repaints only what changed, so it
// follows undo, redo, dialogs and restored states. The pill's smoothing reads the given clock.
//
// Threads: the message thread.
class TrackHeaderSection : public juce::Component
{
public:
    static constexpr int refreshHz = 30;

    // The painted rows a pointer can light: none, the source values, pitch, speed, tempo adjustment.
    enum Row { noRow = -1, sourceRow = 0, pitchRow = 1, speedRow = 2, tempoRow = 3 };

    class NameLabel;

    explicit TrackHeaderSection (const ViewContext& context, UiClock& clock = UiClock::system());
    ~TrackHeaderSection() override;

    // The poll: texts and the auto-round dot, then the switches, the stem row and the pill.
    void refreshTrackInfo();
    void refreshControlStates();

    // What the stem button of stem 1..4 (or the pill, 0) says about the shown track now.
    juce::String getStemStatusText (int stem) const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // The rename: the input opens over the name box with the track's name; a commit renames.
    void beginRename();

    const TrackHeaderLayout& getLayout() const noexcept { return layout; }
    int getHoveredRow() const noexcept                  { return hoveredRow; }
    bool isAutoRoundShown() const noexcept              { return autoRoundShown == 1; }
    int getProgressShown() const noexcept               { return progress.shown(); }
    NameLabel& getNameLabel() const noexcept            { return *nameLabel; }
    TextInput& getRenameInput() const noexcept          { return *renameInput; }
    TransparentHotspot& getSourceHotspot() const noexcept { return *sourceHotspot; }
    TransparentHotspot& getValueHotspot (TrackHeaderLayout::Block block) const noexcept { return *valueHotspots[(size_t) block]; }
    SvgButton& getArrow (TrackHeaderLayout::Block block, bool up) const noexcept;
    TransparentHotspot& getAutoRoundHotspot() const noexcept { return *autoRoundHotspot; }
    TavikControlButton& getReverseButton() const noexcept { return *reverseButton; }
    TavikControlButton& getStemButton (int position) const noexcept { return *stemButtons[(size_t) juce::jlimit (0, numStems - 1, position)]; }
    ProgressPill& getPill() const noexcept               { return *pill; }
    TavikControlButton& getMidiHoldButton() const noexcept { return *midiHoldButton; }
    TavikControlButton& getOverlapButton() const noexcept { return *overlapButton; }
    const juce::Font& getRegularFont() const noexcept    { return regularFont; }

    // The stem number of each button, left to right: the stem table's order (VOCALS 1, DRUMS 2,
    // BASS 4, OTHER 3).
    static constexpr int stemOfButton (int position) noexcept { return stemTable[(size_t) position].code; }

private:
    void createControls();
    void createValueControls();
    void createSwitches();
    void createStemControls();
    TransparentHotspot& makeHotspot (std::unique_ptr<TransparentHotspot>& slot, const juce::String& id,
                                     std::function<void()> click, const juce::String& hint, Row row);
    SvgButton& makeArrowButton (std::unique_ptr<SvgButton>& slot, const juce::String& name, bool up,
                                std::function<void()> click, const juce::String& hint, Row row);
    TavikControlButton& makeSwitch (std::unique_ptr<TavikControlButton>& slot, const juce::String& text,
                                    const juce::String& id, std::function<void()> click,
                                    std::function<juce::String()> hint);

    // Hover of a row's hotspot or arrow: the hint, and the row lit while the pointer stays.
    void enterRow (Row row, const juce::String& hint);
    void exitRow (Row row);

    // Clicks.
    void stepValue (TrackHeaderLayout::Block block, int direction);
    void openValueDialog (TrackHeaderLayout::Block block);
    void clickAutoRound();
    void clickStem (int position);
    void clickPill();
    void commitRename();

    void refreshSwitches (int track);
    void refreshStemRow (const TrackStemState& state);
    void refreshPill (int track, const TrackStemState& state);

    // The pill stands over the stem buttons while a separation the user asked for runs, and after
    // it failed until a click on the pill puts the failure away.
    bool pillShown (int track, const TrackStemState& state) const;

    // The pointer over stem button 1..4, the pill (0) or neither (-1): the stem engine is looked
    // for again, and the hint says what the hovered control says, and follows it on every poll.
    void hoverStem (int stem);
    void refreshStemHint();

    void paintSourceRow (juce::Graphics& g) const;
    void paintValueBlocks (juce::Graphics& g) const;
    juce::Colour labelColour (Row row) const;
    juce::Colour valueColour (Row row) const;

    int shownTrack() const noexcept { return context.shownTrack(); }
    void showHint (const juce::String& text) const { context.hint().set (text); }

    ViewContext context;
    UiClock& clock;

    const juce::Font regularFont, lightFont, labelFont, valueFont;
    const int sourceWidth;   // measured once on sample texts, so values never move the layout
    TrackHeaderLayout layout;
    int hoveredRow = noRow;

    std::unique_ptr<juce::Drawable> upArrow, downArrow, upArrowHover, downArrowHover;

    std::unique_ptr<NameLabel> nameLabel;
    std::unique_ptr<TextInput> renameInput;
    std::unique_ptr<TransparentHotspot> sourceHotspot;
    std::array<std::unique_ptr<SvgButton>, TrackHeaderLayout::numBlocks> upArrows, downArrows;
    std::array<std::unique_ptr<TransparentHotspot>, TrackHeaderLayout::numBlocks> valueHotspots;
    std::unique_ptr<TransparentHotspot> autoRoundHotspot;
    std::unique_ptr<TavikControlButton> reverseButton;
    std::array<std::unique_ptr<TavikControlButton>, numStems> stemButtons;
    std::unique_ptr<ProgressPill> pill;
    std::unique_ptr<TavikControlButton> midiHoldButton, overlapButton;

    // The model values the name and value texts were built from: a tick that finds them unchanged
    // builds no text.
    struct TrackInfoSource
    {
        int track = -1;
        juce::String displayName, importPath;
        int key = 0, autoRound = 0;
        float bpm = 0.0f, speed = 0.0f, pitch = 0.0f, tempo = 0.0f;

        static TrackInfoSource read (const SessionModel& session, int track);
        bool operator!= (const TrackInfoSource& other) const;
    };

    void applyTrackInfo (int trackIndex);

    // What the header shows now; -1 (or nothing) until the first refresh applies everything.
    TrackInfoSource infoSource;
    juce::String keyText, bpmText, speedText, pitchText, tempoText;
    int autoRoundShown = -1, reverseShown = -1, overlapShown = -1, triggerModeShown = -1;
    std::optional<TrackStemState> stemStateShown;
    SeparationProgressSmoothing progress;
    int progressPainted = -1;
    bool pillPaintedFailed = false;
    bool pillPaintedWaiting = false;
    std::array<int, numTracks> failuresPutAway {};   // per track, the failure count when the pill was clicked away
    int hintStem = -1;                               // the stem control under the pointer, as hoverStem has it
    juce::String stemHintShown;

    ViewTick::Subscription ticks;   // last: it ends before any control goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackHeaderSection)
};
