#pragma once

#include "ui/shell/EditorContext.h"
#include "ui/shell/ScalingManager.h"

#include "commands/ChopLayoutEdits.h"
#include "core/ChopFrames.h"
#include "state/PresetStore.h"
#include "state/ProjectCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class EditorShellServices;
class PluginInterface;
struct SessionStatus;

// The editor window, the hub every view holds by reference. It keeps the window scale, the root
// view on its 1484 x 848 canvas, the undo manager that every undoable edit is performed on (for as
// long as the window is open), the preset store, the project commands, the scratch copies views
// take while a drag runs, and the hint text the information bar shows. It owns no model data.
//
// Threads: message thread only, including the delayed display fit.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;
    static constexpr int delayedFitMs = 300;

    PluginProcessorEditor (juce::AudioProcessor& processor, EditorContext context,
                           ProjectSessionHost& projectHost, SessionStatus& status);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A HiDPI host's own scale, drawn on top of the window scale: the window keeps its size in the
    // editor's units, and what fits the display is reckoned at both scales together.
    void setScaleFactor (float newScale) override;
    float getHostScale() const noexcept                { return hostScale; }
    // When the host attaches the window the display may not be known yet: fit once more, later.
    void parentHierarchyChanged() override;

    const EditorContext& getContext() const noexcept   { return context; }
    SessionStatus& getStatus() const noexcept          { return status; }
    juce::UndoManager& getUndoManager() noexcept       { return undoManager; }
    ProjectCommands& getProjectCommands() noexcept     { return projectCommands; }
    const PresetStore& getPresetStore() const noexcept { return presetStore; }
    PluginInterface& getRootView() const noexcept      { return *pluginInterface; }
    EditorShellServices& getShellServices() noexcept   { return *shellServices; }
    ChopLayoutEdits& getChopLayoutEdits() noexcept     { return chopLayoutEdits; }

    // The save-preset dialog's name: saved under a unique name; a failed write says why.
    void savePreset (const juce::String& name);

    // Undo and redo are refused while an export, an import or a reversal runs.
    bool isUndoRefused() const;

    // Undoes the last transaction or redoes the next unless refused; counts a revision whenever it
    // was allowed, and tells the host only when something changed.
    void undo();
    void redo();

    // The window scale (in percent): a chosen one is kept for every instance on this computer and
    // capped by what fits the display; Auto follows the display.
    bool fitsOnDisplay (float scale) const;
    int computeDefaultScale() const;
    int getLargestFittingScale() const;
    void setStoredScale (int percent);
    void clearStoredScale();

    ScalingManager scalingManager;

    // Scratch copies of the drag in progress: the state from before it, for its undo transaction.
    float visibleRangeStart = 0.0f, visibleRangeEnd = 1.0f;   // the shown part of the current waveform, 0..1
    Model::ChopFrames frameEditFrames {};
    int frameEditTrack = -1, frameEditIndex = -1;
    int heldPlaybackTrack = -1, heldPlaybackSavedChop = -1;   // what a press on the waveform plays
    bool heldPlaybackGapSpan = false;

    // The information bar's text: hover help and the outcome of the last command. Last writer wins.
    juce::String hintText;

private:
    std::optional<juce::Rectangle<int>> findUserArea() const;
    int getTargetScale() const;
    void applyScale (int percent);

    EditorContext context;
    SessionStatus& status;
    std::unique_ptr<EditorShellServices> shellServices;   // outlives the views that hold it
    std::unique_ptr<PluginInterface> pluginInterface;
    bool initialFitDone = false;
    float hostScale = 1.0f;   // the host's factor, as setScaleFactor last gave it
    juce::UndoManager undoManager { undoUnits, undoTransactions };
    ChopLayoutEdits chopLayoutEdits { context.session, undoManager };   // holds the chop count drag's snapshot
    PresetStore presetStore;
    ProjectCommands projectCommands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
