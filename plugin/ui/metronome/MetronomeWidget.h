#pragma once

#include "MetronomeHints.h"
#include "MetronomeLayout.h"

#include "ui/context/ViewContext.h"
#include "ui/dialogs/TapTempoSeries.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/UiClock.h"

#include "core/DrumPatterns.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The top bar's metronome and drum machine strip: the on/off glyph, the step grid with its row
// labels (four drum rows of 16 or 32 steps, or the metronome's ACC and BEAT), the BPM box with its
// arrows and typed entry, the preset box, and TAP, SYNC and EXPAND/SHRINK.
//
// It follows the model on the editor's tick at 60 Hz and owns none of it: a change of what it
// shows repaints the whole strip, while the drum machine's playing step alone repaints only the
// two step columns it left and reached. Edits go through the drum machine commands; the on/off
// glyph and tap tempo are written without an undo step. The strip's width follows its step count
// (384 for 16 steps, 460 for 32), and it tells its owner when that changes.
//
// Threads: the message thread.
class MetronomeWidget : public juce::Component,
                        public juce::KeyListener,
                        private juce::Label::Listener
{
public:
    static constexpr int refreshHz = 60;
    static constexpr int narrowWidth = 384, wideWidth = 460, stripHeight = 60;
    static constexpr double tapFlashMs = 150.0;

    MetronomeWidget (const ViewContext& context, const juce::Font& font, const juce::Font& secondFont, UiClock& clock = UiClock::system());
    ~MetronomeWidget() override;

    // Called when the shown step count changes, so that the owner can resize the strip.
    std::function<void()> onLayoutChanged;

    // 384 while the strip shows 16 steps, 460 while it shows 32.
    int getPreferredWidth() const noexcept { return shownStepCount == 32 ? wideWidth : narrowWidth; }

    // The tick's work; public so that tests can drive it.
    void refresh();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    const MetronomeLayout& getLayout() const noexcept   { return layout; }
    MetronomeLayout::Grid getGrid() const               { return MetronomeLayout::Grid (layout.gridArea, shownStepCount, isMetronomePreset); }
    juce::Rectangle<int> getStepColumnBounds (int step) const { return getGrid().stepColumn (step); }
    TextInput& getBpmEntry() noexcept                   { return *bpmEntry; }
    int getShownStepCount() const noexcept              { return shownStepCount; }
    int getPlayingStep() const noexcept                 { return playingStep; }
    float getShownBpm() const noexcept                  { return shownBpm; }
    bool isTempoLockedToHost() const noexcept           { return tempoLockedToHost; }
    const juce::String& getPresetName() const noexcept  { return presetName; }

private:
    using Area = MetronomeHints::Area;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::Component::keyPressed;
    void labelTextChanged (juce::Label*) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    // The model's parts the strip shows.
    void syncFromModel();
    void applyStepCountChange();
    bool computeTempoLockedToHost() const;
    float clickBpm() const noexcept { return context.session.clickTrack.bpm.load(); }

    // Pointer and keys.
    Area areaAt (juce::Point<int> p) const;
    void updateHover (juce::Point<int> p, bool inside);
    void updateHint (juce::Point<int> p);
    void stepBpm (int direction, bool shift);
    void tap();
    void beginBpmEntry();
    void commitBpmEntry();
    juce::Rectangle<float> bpmNumberArea() const;
    juce::Rectangle<float> bpmWordArea() const;
    void placeBpmEntry();

    // Drawing.
    void paintGlyph (juce::Graphics& g) const;
    void paintRowLabels (juce::Graphics& g, const MetronomeLayout::Grid& grid) const;
    void paintGrid (juce::Graphics& g, const MetronomeLayout::Grid& grid) const;
    void paintBpmBox (juce::Graphics& g) const;
    void paintPresetBox (juce::Graphics& g) const;
    void paintColumnButtons (juce::Graphics& g) const;

    ViewContext context;
    UiClock& clock;
    juce::Font font, secondFont;
    MetronomeLayout layout;
    std::unique_ptr<TextInput> bpmEntry;
    TapTempoSeries tapSeries;

    bool clickEnabled = false;
    float shownBpm = 0.0f;
    float clickVolume = 0.0f;
    DrumPattern pattern {};
    juce::String presetName;
    int selectedPreset = 0;
    std::vector<juce::String> presetNames;
    int playingStep = -1;
    int machineRevision = -1;
    float swing = 0.0f;
    bool snareIsClap = false;
    bool isMetronomePreset = false;
    int shownStepCount = 16;
    int previousStepCount = 16;
    bool syncToDaw = false;
    bool tempoLockedToHost = false;
    int bpmArrowHover = -1, presetArrowHover = -1;
    bool toggleHovered = false, tapHovered = false, lengthHovered = false, syncHovered = false;
    int hoverRow = -1, hoverStep = -1;
    double lastTapMs = -1.0e9;

    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeWidget)
};
