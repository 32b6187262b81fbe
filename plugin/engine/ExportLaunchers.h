#pragma once

#include "core/ChopExportJob.h"
#include "core/ExportFormats.h"
#include "core/ExportTrackFacts.h"
#include "core/SessionStatus.h"

#include <functional>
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

// The export starters: each checks that no export runs (a chop export also waits for imports,
// resamples and reversals), settles the track, its source rate and the bit depth, and hands the
// export to `start`. Refusals are silent. The writing jobs are not there yet: until they are,
// `start` records the launch (getLaunched) and raises no export status, which nothing would lower.
//
// Threads: the message thread.
class ExportLaunchers
{
public:
    ExportLaunchers (SessionStatus& sessionStatus, std::function<ExportFacts()> readFacts, std::function<int()> readCurrentTrack)
        : status (sessionStatus), facts (std::move (readFacts)), currentTrack (std::move (readCurrentTrack))
    {
    }

    void handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                 const ExportOptions& options, int track);

    void handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName,
                           const juce::StringArray& partPaths, const juce::String& format, const juce::String& comment,
                           const ExportOptions& options, int track);

    void startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                          const juce::File& destination, const ExportOptions& options);

    // Every export launched so far, oldest first.
    const std::vector<LaunchedExport>& getLaunched() const noexcept { return launched; }

private:
    bool isExportRunning() const noexcept;
    LaunchedExport settleTrackExport (LaunchedExport::Kind kind, const juce::String& format, const ExportOptions& options, int track) const;
    void start (LaunchedExport launch);

    SessionStatus& status;
    std::function<ExportFacts()> facts;
    std::function<int()> currentTrack;
    std::vector<LaunchedExport> launched;
};
