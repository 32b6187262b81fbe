#include "EditorShellServices.h"

#include "PluginProcessorEditor.h"
#include "RelativeTimeText.h"

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"
#include "core/UndoableStateCommand.h"
#include "platform/linux/PathKind.h"

namespace
{
    // Flips a preference of this computer and keeps it for every instance.
    void togglePreference (std::atomic<bool>& flag, const char* key)
    {
        flag = ! flag.load();
        SettingsManager::setValue (key, SettingsValues::formatBool (flag.load()));
    }
}

const juce::String EditorShellServices::stopKeyTransactionName { "Stopping Key" };

EditorShellServices::EditorShellServices (PluginProcessorEditor& owner)
    : editor (owner)
{
}

SessionModel& EditorShellServices::getSession()                { return editor.getContext().session; }
SessionStatus& EditorShellServices::getStatus()                { return editor.getStatus(); }
EngineStatusSnapshot& EditorShellServices::getEngineStatus()   { return editor.getContext().engineStatus; }
juce::UndoManager& EditorShellServices::getUndoManager()       { return editor.getUndoManager(); }
juce::String& EditorShellServices::hintText()                  { return editor.hintText; }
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

void EditorShellServices::toggleHdResampleOnImport()
{
    togglePreference (getStatus().fastResampleOnImport, SettingsKeys::fastResampleOnImport);
}

void EditorShellServices::toggleAlwaysPromptOriginalTempo()
{
    togglePreference (getStatus().alwaysPromptOriginalTempo, SettingsKeys::alwaysPromptOriginalTempo);
}

void EditorShellServices::setStopKey (int key)
{
    auto& session = getSession();

    if (session.stopKey.key.load() == key)
        return;

    Model::StopKey chosen;
    chosen.key = key;
    UndoableStateCommand::performEdit (session, getUndoManager(), stopKeyTransactionName,
                                       UndoableStateCommand::makeStopKeyAction (session, chosen));
}

void EditorShellServices::importAudioFile (const juce::File& file, int track)
{
    if (const auto why = whyNotARegularFile (file.getFullPathName()); why.isNotEmpty())
    {
        hintText() = "Cannot import " + file.getFileName() + ": " + why;
        return;
    }

    hintText() = {};

    if (queueImport != nullptr)
        queueImport (file.getFullPathName(), track);

    SettingsManager::setValue (SettingsKeys::lastImportFolder, file.getParentDirectory().getFullPathName());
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
