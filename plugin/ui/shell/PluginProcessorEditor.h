#pragma once

#include "ui/shell/EditorContext.h"

#include "state/PresetStore.h"
#include "state/ProjectCommands.h"

#include <juce_audio_processors/juce_audio_processors.h>

struct SessionStatus;

// The editor window. It owns the undo manager that every undoable edit is performed on, for as long
// as the window is open, the preset store and the project commands, and reaches the session only
// through its context.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;

    PluginProcessorEditor (juce::AudioProcessor& processor, EditorContext context,
                           ProjectSessionHost& projectHost, SessionStatus& status);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    const EditorContext& getContext() const noexcept   { return context; }
    juce::UndoManager& getUndoManager() noexcept       { return undoManager; }
    ProjectCommands& getProjectCommands() noexcept     { return projectCommands; }
    const PresetStore& getPresetStore() const noexcept { return presetStore; }

    // The save-preset dialog's name: saved under a unique name; a failed write says why.
    void savePreset (const juce::String& name);

    // The information bar's text: the outcome of the last preset or project command.
    juce::String hintText;

private:
    EditorContext context;
    juce::UndoManager undoManager { undoUnits, undoTransactions };
    PresetStore presetStore;
    ProjectCommands projectCommands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
