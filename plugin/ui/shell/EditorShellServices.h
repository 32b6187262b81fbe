#pragma once

#include "ui/context/EditorServices.h"

#include <functional>

class PluginProcessorEditor;

// The editor's side of what only its window can do for the views: the scale, the window's picture,
// the project commands and the preset saving come from the editor; the dialogs it is asked for are
// raised as requests for the dialog host. What only the processor can do (its diagnostics report)
// arrives as a callback the processor sets; unset, the text names only the product and build.
// Message thread only.
class EditorShellServices final : public EditorServices
{
public:
    explicit EditorShellServices (PluginProcessorEditor& editor);

    std::function<juce::String()> diagnosticsReport;
    ExportHost* exportHost = nullptr;   // the processor's, set with the diagnostics
    ExternalRecordHost* externalRecordHost = nullptr;   // the processor's, likewise
    ReelRecorderHost* reelRecorderHost = nullptr;       // the processor's reel session, likewise

    juce::Component& getEditorComponent() override;
    ProjectCommands* getProjectCommands() override;
    ExportHost* getExportHost() override { return exportHost; }
    ExternalRecordHost* getExternalRecordHost() override { return externalRecordHost; }
    ReelRecorderHost* getReelRecorderHost() override { return reelRecorderHost; }
    juce::String getDiagnosticsText() override;
    void requestLicenceViewer() override;
    void requestClearStemCache (juce::int64 totalBytes) override;
    void savePreset (const juce::String& name) override;

    int getStoredScalePercent() override;
    int getScalePercent() override;
    int computeDefaultScale() override;
    int getLargestFittingScale() override;
    void setStoredScale (int percent) override;
    void clearStoredScale() override;

private:
    PluginProcessorEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (EditorShellServices)
};
