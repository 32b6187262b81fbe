/*
 * Carries out the views' window requests by forwarding them to the plug-in editor that owns this
 * object. Scale and preset calls go straight to the editor, while dialogs are only flagged in the
 * editor's context, so those calls return before any dialog is answered. The editor is held by
 * reference and must outlive this object.
 */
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
    // An unavailable set of commands becomes null, so callers test the pointer and nothing else.
    return editor.getProjectCommands().isAvailable() ? &editor.getProjectCommands() : nullptr;
}

juce::String EditorShellServices::getDiagnosticsText()
{
    if (diagnosticsReport != nullptr)
        return diagnosticsReport();

    return ApplicationPaths::getProductName() + " " + ApplicationPaths::getRunningVersion() + "\nBuild Date: " + RelativeTimeText();
}

void EditorShellServices::requestLicenceViewer()
{
    editor.getContext().dialogs.licenceAgreement = true;
}

void EditorShellServices::requestClearStemCache (juce::int64 totalBytes)
{
    auto& requests = editor.getContext().dialogs;
    requests.clearStemCacheBytes = totalBytes;
    // Raised after the byte count is stored, so whoever finds the flag set also finds its size.
    requests.clearStemCache = true;
}

void EditorShellServices::savePreset (const juce::String& name)
{
    editor.savePreset (name);
}

int EditorShellServices::getStoredScalePercent()    { return editor.scalingManager.storedScalePercent; }
int EditorShellServices::getScalePercent()          { return editor.scalingManager.scalePercent; }
int EditorShellServices::computeDefaultScale()      { return editor.computeDefaultScale(); }
int EditorShellServices::getLargestFittingScale()   { return editor.getLargestFittingScale(); }
void EditorShellServices::setStoredScale (int percent) { editor.setStoredScale (percent); }
void EditorShellServices::clearStoredScale()        { editor.clearStoredScale(); }
