#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ExportHost;
class ExternalRecordHost;
class ProjectCommands;
class ReelRecorderHost;

// What only the editor window can do for the frame views (the information bar, the settings menu,
// the sampler settings and projects cards): its scale, its picture, the project commands it owns,
// the engine's description and the dialogs it opens. The editor implements it; views reach it
// through their context like everything else. Message thread only.
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    // The editor component itself, which the screenshot paints.
    virtual juce::Component& getEditorComponent() = 0;

    // The project commands of the standalone wrapper; null inside a host.
    virtual ProjectCommands* getProjectCommands() = 0;

    // The engine's export side (the starters and its facts about the tracks' audio); null where
    // there is no engine.
    virtual ExportHost* getExportHost() { return nullptr; }

    // External Record's session (the capture client, takes and their import); null where there is
    // no processor.
    virtual ExternalRecordHost* getExternalRecordHost() { return nullptr; }

    // The processor's reel session (the recorder card's recording); null where there is no
    // processor.
    virtual ReelRecorderHost* getReelRecorderHost() { return nullptr; }

    // The diagnostics report that Shift on the logo copies.
    virtual juce::String getDiagnosticsText() = 0;

    // Dialogs the editor's dialog host shows.
    virtual void requestLicenceViewer() = 0;
    virtual void requestClearStemCache (juce::int64 totalBytes) = 0;

    // The save-preset dialog's name: saved as a user preset under a unique, cleaned name.
    virtual void savePreset (const juce::String& name) = 0;

    // The editor's scale: the stored choice (0 = Auto), the scale in force, what Auto would pick
    // now, and the largest scale that fits the display.
    virtual int getStoredScalePercent() = 0;
    virtual int getScalePercent() = 0;
    virtual int computeDefaultScale() = 0;
    virtual int getLargestFittingScale() = 0;
    virtual void setStoredScale (int percent) = 0;
    virtual void clearStoredScale() = 0;
};
