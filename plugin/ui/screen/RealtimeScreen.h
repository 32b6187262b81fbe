#pragma once

#include "ui/screen/ChopColumn.h"
#include "ui/screen/ChopHighlight.h"
#include "ui/screen/ChopKeyboardSection.h"
#include "ui/screen/ComputerKeyboard.h"
#include "ui/screen/DragDropOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class BackgroundSection;
class PluginProcessorEditor;
class ProjectsOverlay;
class SamplerSettingsOverlay;

// The performance screen above the information bar: it owns every section and card, lays them
// out, takes the keyboard and file drops, and mirrors the processor's state into what spans
// sections 60 times a second. Children are built in one fixed order, which is also their stacking
// order. Sections still to come hold an empty place of their own (named, placed, drawing nothing
// and taking no clicks) until their view exists.
//
// Threads: the message thread.
class RealtimeScreen : public juce::Component,
                       public juce::Timer,
                       public juce::FileDragAndDropTarget,
                       public juce::KeyListener
{
public:
    static constexpr int numTracks = 9;
    static constexpr int refreshHz = 60;
    static constexpr int topBarCover = 68;   // the drop layer and External Record leave the top bar uncovered

    explicit RealtimeScreen (PluginProcessorEditor& editor);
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

    void timerCallback() override;

    // Repaints and takes the keyboard focus, unless the External Record panel's field holds it.
    void grabInitialFocus();

    bool isAnyCardOpen() const noexcept;
    ComputerKeyboard& getComputerKeyboard() noexcept { return keyboard; }
    ChopKeyboardSection& getChopKeyboard() noexcept  { return *chopKeyboardSection; }
    const ChopHighlight& getKeyboardHoverHighlight() const noexcept { return keyboardHoverHighlight; }
    DragDropOverlay& getDragDropOverlay() noexcept   { return *dragDropOverlay; }
    ChopColumn& getChopColumn() noexcept             { return *chopColumn; }
    SamplerSettingsOverlay* getSamplerSettingsOverlay() const noexcept { return samplerSettingsOverlay.get(); }
    ProjectsOverlay* getProjectsOverlay() const noexcept { return projectsOverlay.get(); }

    // Whether the plug-in runs in the standalone application.
    bool isStandalone() const;

private:
    enum Card { dragToDaw, reelRecorder, samplerSettings, externalRecord, projects, numCards };

    void buildSections();
    void buildCards();
    juce::Component& addPlace (std::unique_ptr<juce::Component>& slot, const juce::String& name, bool visible);
    juce::Component* card (Card which) const;
    bool cardRequested (Card which) const;
    juce::Rectangle<int> cardBounds (Card which) const;
    bool isModalCardOpen() const noexcept { return cardOpen[externalRecord] || cardOpen[projects]; }

    bool refreshCards();
    bool refreshShownTrackAudio();
    bool refreshPage();
    bool stopPlayback();
    void showKeyboardHover (int track, int savedChop, int chop);
    void releaseComputerKeys();
    void mirrorComputerKeyNotes();

    PluginProcessorEditor& editor;
    ComputerKeyboard keyboard;

    // Declared so that destruction runs cards first, then the layers above the sections, then the
    // sections from the top of the screen's stack down to the track views.
    std::array<std::unique_ptr<juce::Component>, numTracks> waveforms;
    std::array<std::unique_ptr<juce::Component>, numTracks> minimaps;
    std::unique_ptr<juce::Component> topBarSection;
    std::unique_ptr<juce::Component> effectsRackSection;
    std::array<std::unique_ptr<juce::Component>, numTracks> poolStrips;
    std::array<std::unique_ptr<juce::Component>, numTracks> anchorMagnifiers;
    std::unique_ptr<juce::Component> chopEditPanel;
    std::unique_ptr<juce::Component> performanceSection;
    std::unique_ptr<juce::Component> dialogsSection;
    std::unique_ptr<juce::Component> trackHeaderSection;
    std::unique_ptr<juce::Component> backgroundSection;
    std::unique_ptr<ChopKeyboardSection> chopKeyboardSection;
    std::unique_ptr<ChopColumn> chopColumn;
    std::unique_ptr<DragDropOverlay> dragDropOverlay;
    std::unique_ptr<juce::Component> dragToDawOverlay;
    std::unique_ptr<juce::Component> reelRecorderOverlay;
    std::unique_ptr<SamplerSettingsOverlay> samplerSettingsOverlay;
    std::unique_ptr<juce::Component> capturePanelOverlay;
    std::unique_ptr<ProjectsOverlay> projectsOverlay;

    std::array<bool, numCards> cardOpen {};
    bool shownTrackHasAudio = false;
    bool standaloneShown = false;
    int shownPage = -1;
    int midiLearnTargetSeen = -1;
    int clipboardTrack = -1, clipboardSavedChop = -1;
    ChopHighlight keyboardHoverHighlight;   // the span of the chop key under the pointer
    std::unique_ptr<juce::FileChooser> importChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeScreen)
};
