#pragma once

#include "ui/shell/EditorScale.h"
#include "ui/shell/EditorShellHost.h"

#include <cmath>

#include <memory>
#include <vector>

// The editor as the frame views see it: a real model, status and undo manager, a display just
// large enough for the scale `fitsUpTo`, and a record of every request the views make.
struct FakeShellHost : EditorShellHost
{
    SessionModel& getSession() override               { return *session; }
    SessionStatus& getStatus() override               { return *status; }
    EngineStatusSnapshot& getEngineStatus() override  { return *engineStatus; }
    juce::UndoManager& getUndoManager() override      { return undo; }
    juce::String& hintText() override                 { return hint; }
    juce::Component& getEditorComponent() override    { return editor; }
    ProjectCommands* getProjectCommands() override    { return projectCommands; }
    juce::String getDiagnosticsText() override        { return diagnostics; }

    void toggleHdResampleOnImport() override          { status->fastResampleOnImport = ! status->fastResampleOnImport.load(); calls.push_back ("hd"); }
    void toggleAlwaysPromptOriginalTempo() override   { status->alwaysPromptOriginalTempo = ! status->alwaysPromptOriginalTempo.load(); calls.push_back ("tempo prompt"); }
    void setStopKey (int key) override                { session->stopKey.key = key; calls.push_back ("stop key " + juce::String (key)); }
    void importAudioFile (const juce::File& file, int track) override
    {
        calls.push_back ("import " + file.getFileName() + " onto " + juce::String (track));
    }
    void requestLicenceViewer() override              { calls.push_back ("licence"); }
    void requestClearStemCache (juce::int64 bytes) override { calls.push_back ("clear stems " + juce::String (bytes)); }

    int getStoredScalePercent() override              { return storedScale; }
    int getScalePercent() override                    { return storedScale != 0 ? juce::jmin (storedScale, getLargestFittingScale()) : autoScale; }
    int computeDefaultScale() override                { return autoScale; }
    int getLargestFittingScale() override
    {
        const auto side = [this] (int design) { return (int) std::ceil (design * fitsUpTo / 100.0) + EditorScale::displayMargin; };
        return EditorScale::largestFittingScale (juce::Rectangle<int> (side (EditorScale::designWidth), side (EditorScale::designHeight)));
    }
    void setStoredScale (int percent) override        { storedScale = percent; calls.push_back ("scale " + juce::String (percent)); }
    void clearStoredScale() override                  { storedScale = 0; calls.push_back ("scale auto"); }

    std::unique_ptr<SessionModel> session = std::make_unique<SessionModel>();
    std::unique_ptr<SessionStatus> status = std::make_unique<SessionStatus>();
    std::unique_ptr<EngineStatusSnapshot> engineStatus = std::make_unique<EngineStatusSnapshot>();
    juce::UndoManager undo;
    juce::String hint;
    juce::Component editor;
    ProjectCommands* projectCommands = nullptr;
    juce::String diagnostics { "Engine: idle" };
    int storedScale = 0, autoScale = 100, fitsUpTo = 400;
    std::vector<juce::String> calls;
};
