#pragma once

#include "ui/shell/EditorShellHost.h"

#include <functional>

class PluginProcessorEditor;

// The editor's side of the frame views: the model, status, undo manager, hint text, scale and
// project commands come from the editor; the preferences of this computer go to the settings
// store. What only the processor can do (queue an import onto the engine, describe the engine,
// show a dialog) arrives as callbacks the processor sets; an unset one does nothing.
// Message thread only.
class EditorShellServices final : public EditorShellHost
{
public:
    explicit EditorShellServices (PluginProcessorEditor& editor);

    // Queues an import of the path onto the track; false when the engine refuses it.
    std::function<bool (const juce::String& path, int track)> queueImport;
    std::function<juce::String()> engineDiagnostics;
    std::function<void()> showLicence;
    std::function<void (juce::int64 totalBytes)> confirmClearStemCache;

    SessionModel& getSession() override;
    SessionStatus& getStatus() override;
    EngineStatusSnapshot& getEngineStatus() override;
    juce::UndoManager& getUndoManager() override;
    juce::String& hintText() override;
    juce::Component& getEditorComponent() override;
    ProjectCommands* getProjectCommands() override;
    juce::String getDiagnosticsText() override;

    void toggleHdResampleOnImport() override;
    void toggleAlwaysPromptOriginalTempo() override;
    void setStopKey (int key) override;
    void importAudioFile (const juce::File& file, int track) override;
    void requestLicenceViewer() override;
    void requestClearStemCache (juce::int64 totalBytes) override;

    int getStoredScalePercent() override;
    int getScalePercent() override;
    int computeDefaultScale() override;
    int getLargestFittingScale() override;
    void setStoredScale (int percent) override;
    void clearStoredScale() override;

    static const juce::String stopKeyTransactionName;

private:
    PluginProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (EditorShellServices)
};
