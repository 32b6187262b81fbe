#include "EditorShellServices.h"

#include "PluginProcessorEditor.h"
#include "RelativeTimeText.h"

#include "core/ApplicationPaths.h"

EditorShellServices::EditorShellServices (PluginProcessorEditor& owner)
    : editor (owner)
{
}

juce::Component& EditorShellServices::getEditorComponent()     { return editor; }

ProjectCommands* EditorShellServices::getProjectCommands()
{
    return editor.getProjectCommands().isAvailable() ? &editor.getProjectCommands() : nullptr;
}

juce::String EditorShellServices::getDiagnosticsText()
{
    const auto header = ApplicationPaths::getProductName() + " " + ApplicationPaths::getRunningVersion() + "\nBuild Date: " + RelativeTimeText();
    return engineDiagnostics != nullptr ? header + "\n" + engineDiagnostics() : header;
}

void EditorShellServices::requestLicenceViewer()
{
    if (showLicence != nullptr)
        showLicence();
}

void EditorShellServices::requestClearStemCache (juce::int64 totalBytes)
{
    if (confirmClearStemCache != nullptr)
        confirmClearStemCache (totalBytes);
}

int EditorShellServices::getStoredScalePercent()    { return editor.scalingManager.storedScalePercent; }
int EditorShellServices::getScalePercent()          { return editor.scalingManager.scalePercent; }
int EditorShellServices::computeDefaultScale()      { return editor.computeDefaultScale(); }
int EditorShellServices::getLargestFittingScale()   { return editor.getLargestFittingScale(); }
void EditorShellServices::setStoredScale (int percent) { editor.setStoredScale (percent); }
void EditorShellServices::clearStoredScale()        { editor.clearStoredScale(); }
