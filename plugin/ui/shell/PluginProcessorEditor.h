#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The editor window. It owns the undo manager that every undoable edit is performed on, for as long
// as the window is open.
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;

    explicit PluginProcessorEditor (PluginProcessor& processor);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    PluginProcessor& getProcessor() noexcept       { return processor; }
    juce::UndoManager& getUndoManager() noexcept   { return undoManager; }

private:
    PluginProcessor& processor;
    juce::UndoManager undoManager { undoUnits, undoTransactions };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
