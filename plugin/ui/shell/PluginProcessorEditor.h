#pragma once

#include "ui/shell/EditorContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The editor window. It owns the undo manager that every undoable edit is performed on, for as long
// as the window is open, and reaches the session only through its context.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;

    PluginProcessorEditor (juce::AudioProcessor& processor, EditorContext context);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    const EditorContext& getContext() const noexcept   { return context; }
    juce::UndoManager& getUndoManager() noexcept       { return undoManager; }

private:
    EditorContext context;
    juce::UndoManager undoManager { undoUnits, undoTransactions };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
