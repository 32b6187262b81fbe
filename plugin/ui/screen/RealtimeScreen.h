#pragma once

#include "ui/screen/ComputerKeyboard.h"
#include "ui/screen/DragDropOverlay.h"
#include "ui/screen/KeyboardFocusKeeper.h"
#include "ui/screen/ScreenLayout.h"

#include "ui/context/ViewContext.h"

#include "core/TrackCount.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class BackgroundSection;
class ChopColumn;
class ChopEditPanel;
class ChopKeyboardSection;
class ChopPoolStrip;
class EffectsRackSection;
class DialogsSection;
class DragToDawOverlay;
class ExportDialogHost;
class PerformancePageLinks;
class PerformanceSection;
class ProjectsOverlay;
class SamplerSettingsOverlay;
class TopBarSection;
class TrackHeaderSection;
class TrackPage;
class WaveformComponent;
class WaveformMinimap;

// The performance screen above the information bar: the host of every section and card, and of the
// nine track pages. It builds them in one fixed order, which is also their stacking order, places
// them from ScreenLayout, takes the keyboard and file drops, and on each tick mirrors into what
// spans sections: the page switch (which hides the other pages and sections, so their refreshes
// stop), the modifier keys, the cards, the drop message and a learned MIDI binding; then it
// refreshes the track pages. Each section refreshes itself from the same tick at its own rate.
//
// Threads: the message thread.
class RealtimeScreen : public juce::Component,
                       public juce::FileDragAndDropTarget,
                       public juce::KeyListener
{
public:
    static constexpr int refreshHz = 60;
    static constexpr int topBarCover = ScreenLayout::topBarCover;

    explicit RealtimeScreen (const ViewContext& context);
    ~RealtimeScreen() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void focusLost (FocusChangeType cause) override;
    void mouseMove (const juce::MouseEvent&) override {}

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    using juce::Component::keyPressed;
    using juce::Component::keyStateChanged;

    // The screen's part of each tick: what spans sections, then the track pages.
    void refresh();

    // The track pages' links on the tick: the modifier keys held now mirrored into the screen state
    // (with whether a card covers the screen and whether a text field of the track header takes
    // the keys, when Ctrl edits the text and saves nothing), then every page's links follow it.
    void refreshTrackPageLinks (juce::ModifierKeys mods, bool coveredByCard, bool typing = false);

    // Repaints and takes the keyboard focus (takeKeys).
    void grabInitialFocus();

    // Takes the keyboard focus, unless the sampler settings card shows (it then takes the focus) or
    // a view of the External Record panel or the projects card holds it. Called after every click
    // in the screen's window that left the keys with no text field or dialog (KeyboardFocusKeeper).
    void takeKeys();

    bool isAnyCardOpen() const noexcept;
    ComputerKeyboard& getComputerKeyboard() noexcept { return keyboard; }
    ChopKeyboardSection& getChopKeyboard() noexcept  { return *chopKeyboardSection; }
    const ChopHighlight& getKeyboardHoverHighlight() const noexcept { return context.screen.keyboardHover; }
    DragDropOverlay& getDragDropOverlay() noexcept   { return *dragDropOverlay; }
    ChopColumn& getChopColumn() noexcept             { return *chopColumn; }
    EffectsRackSection& getEffectsRack() noexcept    { return *effectsRackSection; }
    DialogsSection& getDialogs() noexcept            { return *dialogsSection; }
    TopBarSection& getTopBar() noexcept              { return *topBarSection; }
    TrackHeaderSection& getTrackHeader() noexcept    { return *trackHeaderSection; }
    PerformanceSection& getPerformanceSection() noexcept { return *performanceSection; }
    PerformancePageLinks& getPerformanceLinks() noexcept { return *performanceLinks; }
    ExportDialogHost& getExportDialogs() noexcept    { return *exportDialogHost; }
    TrackPage& getTrackPage (int track) const noexcept { return *pages[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    WaveformComponent& getWaveform (int track) const noexcept;
    WaveformMinimap& getMinimap (int track) const noexcept;
    ChopPoolStrip& getPoolStrip (int track) const noexcept;
    ChopEditPanel& getChopEditPanel() const noexcept { return *chopEditPanel; }
    SamplerSettingsOverlay* getSamplerSettingsOverlay() const noexcept { return samplerSettingsOverlay.get(); }
    ProjectsOverlay* getProjectsOverlay() const noexcept { return projectsOverlay.get(); }
    DragToDawOverlay& getDragToDawOverlay() const noexcept { return *dragToDawOverlay; }

    // Whether the plug-in runs in the standalone application.
    bool isStandalone() const;

private:
    enum Card { dragToDaw, reelRecorder, samplerSettings, externalRecord, projects, numCards };

    void buildSections();
    void buildTrackPages();
    void buildDropLayer();
    void buildCards();
    juce::Component* card (Card which) const;
    bool cardRequested (Card which) const;
    juce::Rectangle<int> placeBounds (ScreenLayout::Place place) const;
    juce::Rectangle<int> cardBounds (Card which) const;
    bool isTypingInTrackHeader() const;
    bool isModalCardOpen() const noexcept { return cardOpen[externalRecord] || cardOpen[projects]; }

    bool refreshCards();
    bool refreshShownTrackAudio();
    bool refreshPage();
    void refreshMidiLearnHint();
    void refreshUnderCover();
    bool stopPlayback();
    ChopPoolStrip* poolStripOfPage (int page) const;
    bool deleteHeldSavedChop (int page);
    bool copyHeldSavedChop (int page);
    bool pasteSavedChop (int page);
    void showKeyboardHover (int track, int savedChop, int chop);
    void releaseComputerKeys();
    void mirrorComputerKeyNotes();
    void chooseFileToImport();

    ViewContext context;
    ComputerKeyboard keyboard;

    // Declared so that destruction runs the cards first, then the layers above the sections, then
    // the sections from the top of the screen's stack down to the track pages. The page links are
    // called only from the callbacks of the sections and pages they link.
    std::array<std::unique_ptr<TrackPage>, numTracks> pages;
    std::unique_ptr<PerformancePageLinks> performanceLinks;
    std::unique_ptr<TopBarSection> topBarSection;
    std::unique_ptr<EffectsRackSection> effectsRackSection;
    std::unique_ptr<ChopEditPanel> chopEditPanel;
    std::unique_ptr<PerformanceSection> performanceSection;
    std::unique_ptr<DialogsSection> dialogsSection;
    std::unique_ptr<ExportDialogHost> exportDialogHost;
    std::unique_ptr<TrackHeaderSection> trackHeaderSection;
    std::unique_ptr<BackgroundSection> backgroundSection;
    std::unique_ptr<ChopKeyboardSection> chopKeyboardSection;
    std::unique_ptr<ChopColumn> chopColumn;
    std::unique_ptr<DragDropOverlay> dragDropOverlay;
    std::unique_ptr<DragToDawOverlay> dragToDawOverlay;
    std::unique_ptr<juce::Component> reelRecorderOverlay;
    std::unique_ptr<SamplerSettingsOverlay> samplerSettingsOverlay;
    std::unique_ptr<juce::Component> capturePanelOverlay;
    std::unique_ptr<ProjectsOverlay> projectsOverlay;

    std::array<bool, numCards> cardOpen {};
    bool shownTrackHasAudio = false;
    bool standaloneShown = false;
    int midiLearnTargetSeen = -1;
    int clipboardTrack = -1, clipboardSavedChop = -1;
    KeyboardFocusKeeper focusKeeper { *this, [this] { takeKeys(); } };
    ViewTick::Subscription ticks, coveredTicks;   // last: they end before any section goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
