#include "PluginProcessorEditor.h"

#include "core/ApplicationPaths.h"
#include "core/SessionStatus.h"

namespace
{
    // Only the standalone wrapper keeps projects; inside a host the host stores the session.
    std::unique_ptr<ProjectLibrary> makeProjectLibrary (const SessionStatus& status)
    {
        if (! status.isStandalone.load())
            return nullptr;

        return std::make_unique<ProjectLibrary> (ApplicationPaths::getDataRootFolder(), ApplicationPaths::getSessionFolderPrefix());
    }
}

PluginProcessorEditor::PluginProcessorEditor (juce::AudioProcessor& p, EditorContext editorContext,
                                              ProjectSessionHost& projectHost, SessionStatus& status)
    : juce::AudioProcessorEditor (p),
      context (editorContext),
      presetStore (ApplicationPaths::getPresetRootFolder(), ApplicationPaths::getPresetExtension()),
      projectCommands (context.session, status, projectHost, undoManager, hintText, makeProjectLibrary (status))
{
    presetStore.syncBuiltInPresets ({ PresetStore::createDefaultPreset() }, ApplicationPaths::getRunningVersion());
    projectCommands.adoptCurrentSession();
    setSize (742, 446);
}

PluginProcessorEditor::~PluginProcessorEditor() = default;

void PluginProcessorEditor::savePreset (const juce::String& name)
{
    const auto outcome = presetStore.saveUserPreset (context.session, name);

    if (! outcome.attempted)
        return;

    if (outcome.result.failed())
    {
        hintText = "Could not save the preset: " + outcome.result.getErrorMessage();
        return;
    }

    undoManager.clearUndoHistory();
    ++context.session.modelRevision;
}

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (22.0f);
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}
