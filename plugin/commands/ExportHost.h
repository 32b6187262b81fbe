#pragma once

#include "core/ChopExportJob.h"
#include "core/ExportFormats.h"
#include "core/ExportTrackFacts.h"

// The engine's side of an export as the export dialog sees it: what the engine knows of each
// track's audio, and the three export starters. A starter refuses silently while an export runs;
// it reports nothing itself (the export status in SessionStatus::jobs tells the views). The
// processor implements it over the engine; tests give a stand-in.
//
// Threads: the message thread.
class ExportHost
{
public:
    virtual ~ExportHost() = default;

    virtual ExportFacts getExportFacts() = 0;

    // The chops of `jobs`, into the zip file or the folder `destination`.
    virtual void startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                                  const juce::File& destination, const ExportOptions& options) = 0;

    // A whole track's six parts: mode 0 one zip file at `destination`, 1 into the folder
    // `destination` under names that start with `baseName`, 2 each part at its path in `partPaths`.
    // A track outside 0..8 is the engine's current track.
    virtual void handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName,
                                   const juce::StringArray& partPaths, const juce::String& format, const juce::String& comment,
                                   const ExportOptions& options, int track) = 0;

    // A whole track as one audio file at `path`. A track outside 0..8 is the engine's current track.
    virtual void handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                         const ExportOptions& options, int track) = 0;
};
