#pragma once

#include "ExportThreads.h"
#include "TrackAudioSnapshot.h"

#include "core/ChopExportJob.h"
#include "core/ExportFormats.h"
#include "core/ExportTrackFacts.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "shared/stems/StemSeparationBackend.h"

#include <functional>
#include <memory>
#include <vector>

// One export as its launcher settled it: the destination, the resolved track, source rate and bit
// depth, the options, and for chops the job list.
struct LaunchedExport
{
    enum class Kind { studio, full, chops };

    Kind kind = Kind::studio;
    juce::String destination;        // the file, zip or folder
    juce::String baseName;           // full exports into a folder
    juce::StringArray partPaths;     // full exports part by part: six paths, empty ones skipped
    juce::String format, comment;
    int destinationMode = 0;         // full: 0 zip, 1 folder, 2 part by part; chops: ChopExport::ChopExportMode
    int track = 0;                   // 0..8
    double sourceSampleRate = 0.0;
    int bitDepth = 0;                // resolved for track exports; chop exports resolve it per chop
    ExportOptions options;
    ChopExport::ChopExportJobs jobs;
};

// Where the export threads take their audio and settings from, at launch: the model (the
// tracks' speed, pitch, tempo, racks and stem caches, and the engine's fades) and the engine's
// published track audio, both read on the message thread.
struct ExportSources
{
    SessionModel& session;
    std::function<TrackAudioSnapshot (int)> trackAudio;
    std::function<void (const juce::File&)> reveal;    // shows a finished export; may be empty
    StemSeparation::BackendFactory stemBackend;        // separates for a full export; may be empty
};

// The export starters: each checks that no export runs (a chop export also waits for imports,
// resamples and reversals), settles the track, its source rate and the bit depth, and starts the
// export's thread with a snapshot of the audio and settings it needs (ExportThreads then owns it
// and ends it). Refusals are silent. Built without sources (tests of the settling alone), a
// launch is only recorded (getLaunched) and raises no export status.
//
// Threads: the message thread.
class ExportLaunchers
{
public:
    ExportLaunchers (SessionStatus& sessionStatus, std::function<ExportFacts()> readFacts, std::function<int()> readCurrentTrack,
                     std::unique_ptr<ExportSources> exportSources = nullptr);

    void handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                 const ExportOptions& options, int track);

    void handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName,
                           const juce::StringArray& partPaths, const juce::String& format, const juce::String& comment,
                           const ExportOptions& options, int track);

    void startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                          const juce::File& destination, const ExportOptions& options);

    // Every export launched so far, oldest first, when built without sources.
    const std::vector<LaunchedExport>& getLaunched() const noexcept { return launched; }

    // The running export's owner; null without sources.
    ExportThreads* getThreads() noexcept { return threads.get(); }

private:
    bool isExportRunning() const noexcept;
    LaunchedExport settleTrackExport (LaunchedExport::Kind kind, const juce::String& format, const ExportOptions& options, int track) const;
    void start (LaunchedExport launch);
    std::unique_ptr<ExportWorker> makeStudioExport (const LaunchedExport& launch) const;
    std::unique_ptr<ExportWorker> makeFullExport (const LaunchedExport& launch) const;
    std::unique_ptr<ExportWorker> makeChopExport (LaunchedExport& launch) const;

    SessionStatus& status;
    std::function<ExportFacts()> facts;
    std::function<int()> currentTrack;
    std::unique_ptr<ExportSources> sources;
    std::unique_ptr<ExportThreads> threads;
    std::vector<LaunchedExport> launched;
};
