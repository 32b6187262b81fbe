#pragma once

#include "TopBarIcons.h"

#include "ui/context/ViewContext.h"
#include "ui/metronome/MetronomeWidget.h"
#include "ui/widgets/SettingsMenuLookAndFeel.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TransparentHotspot.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The strip across the top of the main screen. From left to right: the logo (performance page) or
// the metronome and drum strip (track pages); the page tabs, the REC tab and a window showing one
// track tab between two arrows; on track pages the command buttons in rounded groups
// ([projects, save] in the standalone application only, [import, External Record],
// [export, settings]), where the performance page puts the metronome strip instead; and at the
// right edge the stop control, the stop key's label and the stop button in one box.
//
// The bar changes no model value itself: it changes the page through the commands, raises the
// processor's card and dialog flags, and asks its owner (the screen) for the file chooser and the
// export dialog. Its refresh on the tick reads the processor and the engine's frame, compares
// with what it applied last and sets and repaints only what changed.
//
// Threads: the message thread.
class TopBarSection : public juce::Component
{
public:
    static constexpr int refreshHz = 30;
    static constexpr int height = 64;

    class PageTabComponent;

    explicit TopBarSection (const ViewContext& context);
    ~TopBarSection() override;

    // The screen's part: the audio file chooser for the shown track.
    std::function<void()> onImport;

    // The poll: tabs, buttons and the stop control follow the processor and the frame.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The tab of page 0..9 (0 the REC tab); the tab window's index.
    PageTabComponent& getTab (int page) const noexcept;
    int getTabWindowIndex() const noexcept   { return tabWindowIndex; }

    SvgButton& getPrevButton() const noexcept       { return *prevButton; }
    SvgButton& getNextButton() const noexcept       { return *nextButton; }
    SvgButton& getSettingsButton() const noexcept   { return *settingsButton; }
    SvgButton& getCaptureButton() const noexcept    { return *captureButton; }
    SvgButton& getImportButton() const noexcept     { return *importButton; }
    SvgButton& getExportButton() const noexcept     { return *exportButton; }
    SvgButton* getSaveButton() const noexcept       { return saveButton.get(); }
    SvgButton* getProjectsButton() const noexcept   { return projectsButton.get(); }
    SvgButton& getStopButton() const noexcept       { return *stopButton; }
    TransparentHotspot& getStopHotspot() const noexcept { return *stopHotspot; }
    juce::Component& getMetronomePlace() const noexcept { return *metronome; }
    MetronomeWidget& getMetronome() const noexcept { return *metronome; }

    bool isStopDisabled() const noexcept            { return stopDisabled; }
    bool isSaveDisabled() const noexcept            { return saveDisabled; }
    bool isExternalRecordMode() const noexcept      { return externalRecordMode; }
    bool isTrackPageMode() const noexcept           { return trackPageMode; }
    juce::Rectangle<float> getStopArea() const noexcept { return stopArea; }
    const std::array<juce::Rectangle<float>, 3>& getGroupAreas() const noexcept { return groupAreas; }

    // How many times a track's level outline was rebuilt (peaks read), for tests of the rule.
    int getLevelRebuilds (int track) const noexcept { return levelRebuilds[(size_t) SessionModel::clampTrack (track)]; }

    // The right-click menu of a track tab, and what its choice does once it closes.
    void showTrackTabMenuForTrack (int track);

    const ViewContext& getContext() const noexcept { return context; }
    const juce::Font& getRegularFont() const noexcept { return regularFont; }
    const juce::Font& getLightFont() const noexcept   { return lightFont; }
    const juce::Font& getBoldFont() const noexcept    { return boldFont; }

private:
    void buildTabs();
    void createIconButtons();
    std::unique_ptr<SvgButton> makeCommandButton (const juce::String& name, const juce::String& id, const TopBarIcons::Command& icon,
                                                  std::function<void()> click, std::function<juce::String()> hover);
    std::unique_ptr<SvgButton> makeArrowButton (const juce::String& name, const juce::String& id, const TopBarIcons::Arrow& icon, int delta);

    // The clicks.
    void stepTab (int delta);
    void clickCapture();
    void clickExport();
    void clickSave();
    void clickProjects();
    void clickStop();
    void enterStopArea();
    void leaveStopArea();

    // The poll's steps.
    void setExternalRecordMode (bool on);
    void setTrackPageMode (bool on);
    void updateTabWindow();
    void refreshTabs (int page);
    void refreshSaveBlock();
    void refreshCaptureIcon (bool open);
    void refreshTrackTab (int track);
    void refreshLevels (int track);
    void refreshStopState();
    void applyRestingAlpha (PageTabComponent& tab);
    void setButtonDisabled (SvgButton& button, bool isDisabled);
    void repaintStopArea();

    ViewContext context;
    const bool standalone;
    TopBarIcons icons;
    SettingsMenuLookAndFeel menuLook;
    juce::Font regularFont, lightFont, boldFont;

    std::array<std::unique_ptr<PageTabComponent>, numTracks> trackTabs;
    std::unique_ptr<PageTabComponent> recTab;
    int tabWindowIndex = 0;
    int lastActivePage = -1;
    int shownStopKey = 0;
    bool recPageShown = false;

    std::unique_ptr<SvgButton> prevButton, nextButton;
    std::unique_ptr<SvgButton> settingsButton, captureButton, importButton, exportButton;
    std::unique_ptr<SvgButton> saveButton, projectsButton;   // the standalone application's only
    std::unique_ptr<SvgButton> stopButton;
    std::unique_ptr<TransparentHotspot> stopHotspot;
    std::unique_ptr<MetronomeWidget> metronome;   // the metronome and drum strip

    // What each track tab's level outline was last built from.
    std::array<bool, numTracks> cachedHasAudio {}, cachedReversed {};
    std::array<juce::String, numTracks> cachedImportPath;
    std::array<int, numTracks> cachedAudioGeneration;
    std::array<int, numTracks> levelRebuilds {};
    int cachedImportingTrack = -1;
    bool cachedDuplicateRunning = false, cachedClearRunning = false;

    bool stopStateKnown = false;
    bool cachedStopped = false, cachedPlaying = false, cachedGateBlocked = false;
    bool captureIconOpen = true;   // so that the first check sets the icon
    bool captureUsable = true;     // it can open or close External Record; likewise
    bool externalRecordMode = false;
    juce::Rectangle<float> stopArea, stopLabelArea;
    bool stopAreaHovered = false;
    std::array<juce::Rectangle<float>, 3> groupAreas;
    bool trackPageMode = true;
    bool saveDisabled = false;
    bool stopDisabled = true;

    ViewTick::Subscription ticks;   // last: it ends before anything it refreshes goes

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarSection)
};
