#pragma once

#include "ui/screen/ComputerKeyboard.h"
#include "ui/screen/DragDropOverlay.h"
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
class TrackPageLinks;
class TrackPoolStrips;
class TrackWaveformFeed;
class WaveformComponent;
class WaveformEditing;
class WaveformMinimap;

// The performance screen above the information bar: the host of every section and card. It builds
// them in one fixed order, which is also their stacking order, places them from ScreenLayout, takes
// the keyboard and file drops, and on each tick mirrors into what spans sections: the page switch
// (which hides the other page's sections, so their refreshes stop), the cards, the drop message
// and a learned MIDI binding. Each section refreshes itself from the same tick at its own rate.
// Sections still to come hold an empty place of their own (named, placed, drawing nothing and
// taking no clicks) until their view exists.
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

    // The screen's part of each tick: what spans sections.
    void refresh();

    // Repaints and takes the keyboard focus, unless the External Record panel's field holds it.
    void grabInitialFocus();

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
    WaveformComponent& getWaveform (int track) const noexcept { return *waveforms[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    WaveformMinimap& getMinimap (int track) const noexcept   { return *minimaps[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    TrackPageLinks& getTrackPageLinks() noexcept              { return *trackPageLinks; }
    ChopPoolStrip& getPoolStrip (int track) const noexcept { return *poolStrips[(size_t) juce::jlimit (0, numTracks - 1, track)]; }
    ChopEditPanel& getChopEditPanel() const noexcept { return *chopEditPanel; }
    SamplerSettingsOverlay* getSamplerSettingsOverlay() const noexcept { return samplerSettingsOverlay.get(); }
    ProjectsOverlay* getProjectsOverlay() const noexcept { return projectsOverlay.get(); }
    DragToDawOverlay& getDragToDawOverlay() const noexcept { return *dragToDawOverlay; }

    // Whether the plug-in runs in the standalone application.
    bool isStandalone() const;

private:
    enum Card { dragToDaw, reelRecorder, samplerSettings, externalRecord, projects, numCards };

    void buildSections();
    void buildWaveforms();
    void buildMinimaps();
    void buildWaveformEditing (const std::array<ChopPoolStrip*, numTracks>& strips);
    void buildDropLayer();
    void buildCards();
    juce::Component& addPlace (std::unique_ptr<juce::Component>& slot, const juce::String& name, bool visible);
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

    // Declared so that destruction runs cards first, then the layers above the sections, then the
    // sections from the top of the screen's stack down to the track views.
    std::array<std::unique_ptr<WaveformComponent>, numTracks> waveforms;
    std::unique_ptr<TrackWaveformFeed> waveformFeed;   // goes before the waveforms it feeds
    std::array<std::unique_ptr<WaveformMinimap>, numTracks> minimaps;
    std::unique_ptr<TrackPageLinks> trackPageLinks;   // goes before the views it links
    std::unique_ptr<PerformancePageLinks> performanceLinks;   // called only from the callbacks of the views it links
    std::unique_ptr<TopBarSection> topBarSection;
    std::unique_ptr<EffectsRackSection> effectsRackSection;
    std::unique_ptr<TrackPoolStrips> poolStripHandlers;   // outlives the strips it handles
    std::array<std::unique_ptr<ChopPoolStrip>, numTracks> poolStrips;
    std::unique_ptr<WaveformEditing> waveformEditing;   // goes before the strips and waveforms it edits through
    std::array<std::unique_ptr<juce::Component>, numTracks> anchorMagnifiers;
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
    ViewTick::Subscription ticks, coveredTicks;   // last: they end before any section goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
