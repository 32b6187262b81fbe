#pragma once

#include "ui/context/EditorScale.h"
#include "ui/context/ViewContext.h"

#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

// Everything a view takes, without a processor or an engine: a model and its status, an undo
// history and the hint slot, the editing commands over a stand-in for the engine's services, the
// engine's requests and status snapshot (a test publishes frames into it), peaks, the screen state,
// the tick, and a stand-in for the editor window whose display fits scales up to `fitsUpTo`. Views
// are built over `context`; `tick.tick()` moves them on.
struct ViewContextRig
{
    // The model, counting what the host is told.
    struct CountingSession : SessionModel
    {
        void notifyHostStateChanged() override { ++hostNotices; }
        int hostNotices = 0;
    };

    // The engine's services as an idle engine answers them, recording the imports.
    struct StubCommandHost : CommandHost
    {
        bool isStandaloneApplication() const override { return standalone; }
        std::vector<WaveformPeak> computeTrackRangePeaks (int, int, float, float) override { return {}; }
        bool duplicateTrackAudio (int, int, std::function<void()> onAccepted, std::function<void()>) override { onAccepted(); return true; }
        bool deleteTrackAudio (int, std::function<void()> onAccepted) override { onAccepted(); return true; }
        bool queueImport (const juce::String& path, int track) override { imports.emplace_back (juce::File (path).getFileName(), track); return true; }

        bool standalone = false;
        std::vector<std::pair<juce::String, int>> imports;   // file name, track
    };

    struct StubPeaks : PeakService
    {
        bool hasPeaks (int track) const override { return ! peaks[(size_t) clamp (track)].empty(); }
        std::vector<WaveformPeak> copyPeaks (int track) const override { return peaks[(size_t) clamp (track)]; }
        int peaksRevision (int track) const override { return revisions[(size_t) clamp (track)]; }
        int audioLength (int track) const override { return lengths[(size_t) clamp (track)]; }

        // A range of the test's display peaks, resampled column by column (enough for views).
        std::vector<WaveformPeak> rangePeaks (int track, int numPeaks, float startPercent, float endPercent) const override
        {
            ++rangeCalls;
            const auto& all = peaks[(size_t) clamp (track)];

            if (numPeaks <= 0 || all.empty() || ! (endPercent > startPercent))
                return {};

            std::vector<WaveformPeak> range ((size_t) numPeaks);

            for (int i = 0; i < numPeaks; ++i)
            {
                const auto at = (startPercent + (endPercent - startPercent) * ((float) i + 0.5f) / (float) numPeaks) / 100.0f;
                range[(size_t) i] = all[(size_t) juce::jlimit (0, (int) all.size() - 1, (int) (at * (float) all.size()))];
            }

            return range;
        }

        // Gives the track display peaks and a length, as an import does.
        void set (int track, std::vector<WaveformPeak> newPeaks, int length)
        {
            peaks[(size_t) clamp (track)] = std::move (newPeaks);
            lengths[(size_t) clamp (track)] = length;
            ++revisions[(size_t) clamp (track)];
        }

        static int clamp (int track) { return juce::jlimit (0, 8, track); }

        std::array<std::vector<WaveformPeak>, 9> peaks;
        std::array<int, 9> revisions {}, lengths {};
        mutable int rangeCalls = 0;
    };

    // The editor window as the frame views see it, recording what they ask of it.
    struct StubEditor : EditorServices
    {
        juce::Component& getEditorComponent() override    { return window; }
        ProjectCommands* getProjectCommands() override    { return projectCommands; }
        ExportHost* getExportHost() override              { return exportHost; }
        ExternalRecordHost* getExternalRecordHost() override { return externalRecordHost; }
        ReelRecorderHost* getReelRecorderHost() override  { return reelRecorderHost; }
        juce::String getDiagnosticsText() override        { return diagnostics; }
        void requestLicenceViewer() override              { calls.push_back ("licence"); }
        void requestClearStemCache (juce::int64 bytes) override { calls.push_back ("clear stems " + juce::String (bytes)); }
        void savePreset (const juce::String& name) override { calls.push_back ("save preset " + name); }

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

        juce::Component window;
        ProjectCommands* projectCommands = nullptr;
        ExportHost* exportHost = nullptr;
        ExternalRecordHost* externalRecordHost = nullptr;
        ReelRecorderHost* reelRecorderHost = nullptr;
        juce::String diagnostics { "Engine: idle" };
        int storedScale = 0, autoScale = 100, fitsUpTo = 400;
        std::vector<juce::String> calls;
    };

    // Publishes the engine's frame as the engine does at the end of a block; the next tick reads it.
    void publish() { engineStatus->publish (engineFrame); }

    EngineStatusFrame engineFrame;   // what the engine publishes next

    std::unique_ptr<CountingSession> session = std::make_unique<CountingSession>();
    std::unique_ptr<SessionStatus> status = std::make_unique<SessionStatus>();
    std::unique_ptr<EngineStatusSnapshot> engineStatus = std::make_unique<EngineStatusSnapshot>();
    std::unique_ptr<EngineRequests> requests = std::make_unique<EngineRequests>();
    juce::UndoManager undo;
    HintText hint;
    StubCommandHost commandHost;
    EditingCommands commands { *session, *status, undo, hint, commandHost, *requests };
    StubPeaks peaks;
    ScreenState screen;
    ViewTick tick { *engineStatus };
    StubEditor editorServices;
    ViewContext context { *session, *status, commands, *requests, tick.frame(), peaks, status->dialogs, screen, tick, editorServices };
};
