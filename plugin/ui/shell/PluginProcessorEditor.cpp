/*
 * Runs the editor window: wires the shared services into the views and keeps window size and scale
 * in step. A scale comes from the stored choice or from what fits the display, goes through
 * applyScale into scalingManager.scalePercent, and from there sets the window size; resized then
 * enforces that size, and the root view picks the factor up in refreshState. The tick starts at
 * the end of the constructor and stops first in the destructor, so no refresh meets half-built
 * views.
 */
#include "PluginProcessorEditor.h"

#include "ExportLeftoverSweep.h"
#include "Infobar.h"
#include "PluginInterface.h"

#include "ui/context/EditorScale.h"
#include "ui/screen/RealtimeScreen.h"

#include "core/ApplicationPaths.h"
#include "platform/linux/FrameworkChildren.h"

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

// Members initialise in the order the header declares them, not the order written here: ports come
// first because later members are built from them, and context comes after the objects it is
// given.
PluginProcessorEditor::PluginProcessorEditor (juce::AudioProcessor& p, EditorPorts editorPorts)
    : juce::AudioProcessorEditor (p),
      ports (editorPorts),
      presetStore (ApplicationPaths::getPresetRootFolder(), ApplicationPaths::getPresetExtension()),
      projectCommands (ports.session, ports.status, ports.projectHost, undoManager, hintText, makeProjectLibrary (ports.status)),
      context { ports.session, ports.status, commands, ports.requests, tick.frame(), ports.peaks, ports.status.dialogs,
                screenState, tick, shellServices }
{
    pluginInterface = std::make_unique<PluginInterface> (context);
    pluginInterface->setInformationBar (std::make_unique<Infobar> (context));
    pluginInterface->setMainScreen (std::make_unique<RealtimeScreen> (context));
    addAndMakeVisible (*pluginInterface);

    presetStore.syncBuiltInPresets ({ PresetStore::createDefaultPreset() }, ApplicationPaths::getRunningVersion());
    ExportLeftoverSweep::postOncePerProcess();
    projectCommands.adoptCurrentSession();

    applyScale (getTargetScale());
    repaint();
    resized();
    tick.start();
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    tick.stop();
    pluginInterface.reset();

    // The framework's window layer may have left a settings query behind (FrameworkChildren).
    FrameworkChildren::reapEnded();
}

// Clearing the undo history and raising modelRevision happen on success alone. A failed write puts
// its reason in the hint slot and leaves undo intact; a save that was not attempted changes
// nothing here.
void PluginProcessorEditor::savePreset (const juce::String& name)
{
    const auto outcome = presetStore.saveUserPreset (ports.session, name);

    if (! outcome.attempted)
        return;

    if (outcome.result.failed())
    {
        hintText.setStatus ("Could not save the preset: " + outcome.result.getErrorMessage());
        return;
    }

    undoManager.clearUndoHistory();
    ++ports.session.modelRevision;
}

//==============================================================================
void PluginProcessorEditor::paint (juce::Graphics& g)
{
    // The root view covers the canvas; this shows only where no view is placed yet.
    g.fillAll (juce::Colours::black);
}

void PluginProcessorEditor::resized()
{
    // The window's size follows its scale. Bounds a host sets otherwise are put back: the VST3
    // wrapper hands the size back through its own units when its scale factor changes, which
    // rounds it by a pixel at fractional factors.
    if (const auto size = EditorScale::windowSize (scalingManager.scalePercent); getWidth() != size.x || getHeight() != size.y)
    {
        // setSize calls resized again with the new size, and that second pass places the root
        // view.
        setSize (size.x, size.y);
        return;
    }

    if (pluginInterface != nullptr)
        pluginInterface->setBounds (PluginInterface::canvasBounds());
}

void PluginProcessorEditor::setScaleFactor (float newScale)
{
    // Zero or a negative factor counts as 1. The value is set before getTargetScale, which reads
    // it through findUserArea.
    hostScale = newScale > 0.0f ? newScale : 1.0f;
    juce::AudioProcessorEditor::setScaleFactor (hostScale);
    applyScale (getTargetScale());
}

std::optional<juce::Rectangle<int>> PluginProcessorEditor::findUserArea() const
{
    // Without a parent or a desktop window the editor's position means nothing, so an empty
    // rectangle goes in its place.
    const bool onScreen = getParentComponent() != nullptr || isOnDesktop();
    const auto onScreenArea = onScreen ? getScreenBounds() : juce::Rectangle<int>();
    const auto area = EditorScale::chooseUserArea (juce::Desktop::getInstance().getDisplays().displays, onScreenArea, onScreen);
    return EditorScale::inEditorUnits (area, hostScale);
}

bool PluginProcessorEditor::fitsOnDisplay (float scale) const
{
    return EditorScale::fits (findUserArea(), scale);
}

int PluginProcessorEditor::computeDefaultScale() const
{
    return EditorScale::defaultScale (findUserArea());
}

int PluginProcessorEditor::getLargestFittingScale() const
{
    return EditorScale::largestFittingScale (findUserArea());
}

// A stored 0 stands for Auto. A stored 150 where 125 is the largest fit gives 125, and the stored
// value stays 150 for a larger display.
int PluginProcessorEditor::getTargetScale() const
{
    const auto area = findUserArea();
    const auto stored = scalingManager.storedScalePercent;
    return stored != 0 ? std::min (stored, EditorScale::largestFittingScale (area)) : EditorScale::defaultScale (area);
}

void PluginProcessorEditor::applyScale (int percent)
{
    // Set before setSize, which calls resized at once: with the old percentage still in place,
    // resized would put the old window size back.
    scalingManager.scalePercent = EditorScale::roundToStep (percent);
    const auto size = EditorScale::windowSize (scalingManager.scalePercent);
    setSize (size.x, size.y);
    pluginInterface->refreshState();
}

void PluginProcessorEditor::setStoredScale (int percent)
{
    if (scalingManager.storedScalePercent != 0 && scalingManager.storedScalePercent == percent)
        return;

    scalingManager.storeChoice (percent);
    applyScale (std::min (scalingManager.storedScalePercent, getLargestFittingScale()));
}

void PluginProcessorEditor::clearStoredScale()
{
    if (scalingManager.storedScalePercent == 0)
        return;

    scalingManager.storeAuto();
    applyScale (computeDefaultScale());
}

void PluginProcessorEditor::parentHierarchyChanged()
{
    if (initialFitDone || (getParentComponent() == nullptr && ! isOnDesktop()))
        return;

    // Owned by the editor, so a fit still due when it closes goes with it.
    delayedFit.callAfter (delayedFitMs, [this]
    {
        // Returning before initialFitDone is set leaves the fit due, so a later hierarchy change
        // can schedule it again.
        if (! isShowing() || getScreenBounds().isEmpty())
            return;

        initialFitDone = true;

        if (const auto target = getTargetScale(); target != scalingManager.scalePercent)
            applyScale (target);
    });
}
