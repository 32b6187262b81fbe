#pragma once

#include "ui/context/EditorServices.h"

#include <functional>

class PluginProcessorEditor;

// The editor's side of what only its window can do for the views: the scale, the window's picture
// and the project commands come from the editor. What only the processor can do (describe the
// engine, show a dialog) arrives as callbacks the processor sets; an unset one does nothing.
// Message thread only.
class EditorShellServices final : public EditorServices
{
public:
    explicit EditorShellServices (PluginProcessorEditor& editor);

    std::function<juce::String()> engineDiagnostics;
    std::function<void()> showLicence;
    std::function<void (juce::int64 totalBytes)> confirmClearStemCache;

    juce::Component& getEditorComponent() override;
    ProjectCommands* getProjectCommands() override;
    juce::String getDiagnosticsText() override;
    void requestLicenceViewer() override;
    void requestClearStemCache (juce::int64 totalBytes) override;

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
