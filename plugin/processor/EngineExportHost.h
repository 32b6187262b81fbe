#pragma once

#include "commands/ExportHost.h"

#include "engine/jobs/ExportLaunchers.h"
#include "engine/block/RealtimeManager.h"
#include "platform/linux/DesktopLauncher.h"

#include <memory>

// The export dialog's services over the engine that `engine` holds (the owner may replace it; every
// call goes to the current one): the engine's facts about the tracks' audio and the export starters.
// A full export separates with the backend the engine's stem jobs use.
//
// Threads: the message thread.
class EngineExportHost : public ExportHost
{
public:
    EngineExportHost (std::unique_ptr<RealtimeManager>& engineHolder, SessionModel& sessionModel, SessionStatus& sessionStatus)
        : engine (engineHolder), session (sessionModel),
          launchers (sessionStatus, [this] { return getExportFacts(); },
                     [this] { return SessionModel::trackShownOnPage (session.activePage.load()); },
                     std::make_unique<ExportSources> (ExportSources { sessionModel,
                                                                      [this] (int t) { return engine != nullptr ? engine->getTrackAudio (t) : TrackAudioSnapshot(); },
                                                                      [] (const juce::File& f) { return DesktopLauncher::revealInFileManager (f).wasOk(); },
                                                                      [this] { return engine != nullptr ? engine->makeStemBackend() : nullptr; } }))
    {
    }

    ExportFacts getExportFacts() override { return engine != nullptr ? engine->getExportFacts() : ExportFacts(); }

    void startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                          const juce::File& destination, const ExportOptions& options) override
    {
        launchers.startChopExport (std::move (jobs), format, mode, destination, options);
    }

    void handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName, const juce::StringArray& partPaths,
                           const juce::String& format, const juce::String& comment, const ExportOptions& options, int track) override
    {
        launchers.handleFullExport (destinationMode, destination, baseName, partPaths, format, comment, options, track);
    }

    void handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                 const ExportOptions& options, int track) override
    {
        launchers.handleFileDialogExport (path, format, comment, options, track);
    }

    // The running export's owner.
    ExportThreads& getExportThreads() noexcept { return *launchers.getThreads(); }

private:
    std::unique_ptr<RealtimeManager>& engine;
    SessionModel& session;
    ExportLaunchers launchers;

    JUCE_DECLARE_NON_COPYABLE (EngineExportHost)
};
