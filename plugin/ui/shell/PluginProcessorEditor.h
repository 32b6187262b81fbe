#pragma once

#include "ui/context/ViewContext.h"
#include "ui/shell/EditorShellServices.h"
#include "ui/shell/ScalingManager.h"

#include "core/DelayedCall.h"
#include "state/PresetStore.h"
#include "state/ProjectCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class PluginInterface;

// What the processor hands its editor: the model and its status, the engine's view-facing API
// (requests, the status snapshot, the peaks), the editing commands' services and the project host.
struct EditorPorts
{
    SessionModel& session;
    SessionStatus& status;
    EngineRequests& requests;
    EngineStatusSnapshot& engineStatus;
    PeakService& peaks;
    CommandHost& commandHost;
    ProjectSessionHost& projectHost;
};

// The editor window. It keeps the window scale and the root view on its 1484 x 848 canvas, and
// owns what the views share: the undo manager that every undoable edit is performed on (for as long
// as the window is open), the one hint slot, the editing commands over both, the screen state, the
// one tick that refreshes the views, and the view context that hands all of it to every view. It
// also keeps the preset store and the project commands. It owns no model data.
//
// Threads: message thread only, including the delayed display fit.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;
    static constexpr int delayedFitMs = 300;

    PluginProcessorEditor (juce::AudioProcessor& processor, EditorPorts ports);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A HiDPI host's own scale, drawn on top of the window scale: the window keeps its size in the
    // editor's units, and what fits the display is reckoned at both scales together.
    void setScaleFactor (float newScale) override;
    float getHostScale() const noexcept                { return hostScale; }
    // When the host attaches the window the display may not be known yet: fit once more, later.
    void parentHierarchyChanged() override;

    const ViewContext& getContext() const noexcept     { return context; }
    juce::UndoManager& getUndoManager() noexcept       { return undoManager; }
    EditingCommands& getCommands() noexcept            { return commands; }
    ProjectCommands& getProjectCommands() noexcept     { return projectCommands; }
    const PresetStore& getPresetStore() const noexcept { return presetStore; }
    PluginInterface& getRootView() const noexcept      { return *pluginInterface; }
    EditorShellServices& getShellServices() noexcept   { return shellServices; }
    ViewTick& getTick() noexcept                       { return tick; }

    // The save-preset dialog's name: saved under a unique name; a failed write says why.
    void savePreset (const juce::String& name);

    // The window scale (in percent): a chosen one is kept for every instance on this computer and
    // capped by what fits the display; Auto follows the display.
    bool fitsOnDisplay (float scale) const;
    int computeDefaultScale() const;
    int getLargestFittingScale() const;
    void setStoredScale (int percent);
    void clearStoredScale();

    ScalingManager scalingManager;

private:
    std::optional<juce::Rectangle<int>> findUserArea() const;
    int getTargetScale() const;
    void applyScale (int percent);

    // Declared so that the views go first and everything they hold outlives them.
    EditorPorts ports;
    juce::UndoManager undoManager { undoUnits, undoTransactions };
    HintText hintText;   // the information bar's line: hover help and the outcome of the last command
    EditingCommands commands { ports.session, ports.status, undoManager, hintText, ports.commandHost, ports.requests };
    PresetStore presetStore;
    ProjectCommands projectCommands;
    ScreenState screenState;
    ViewTick tick { ports.engineStatus };
    EditorShellServices shellServices { *this };
    ViewContext context;
    std::unique_ptr<PluginInterface> pluginInterface;
    DelayedCall delayedFit;   // the first fit once a parent has placed the editor
    bool initialFitDone = false;
    float hostScale = 1.0f;   // the host's factor, as setScaleFactor last gave it

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
