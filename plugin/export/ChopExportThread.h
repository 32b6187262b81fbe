#pragma once

#include "ChopExportSnapshot.h"
#include "ChopRender.h"
#include "ExportWorker.h"

#include "core/ChopExportJob.h"

// "Chop Exporting Thread": one chop export. It decodes the cached stems the launch named (a stem
// the stem cache's reader refuses leaves its track's chops unwritten, and the failure says why), gives
// every chop a free file name, renders and writes each chop, packs the files into a zip in the Zip
// mode, and reveals the result. A chop that cannot be rendered or written leaves the others be,
// but the export counts as failed.
//
// Names: a chop's file is its base name and the format's extension; a name already given out in
// this export (compared without case) or taken by a file in the folder gets " (1)", " (2)", ...
//
// Progress: job i of n reports its own percent p as (100 i + p) / n, and 100 (i + 1) / n once its
// file is written or failed.
//
// Threads: built on the message thread with everything it needs, then only read by its own
// thread; stopped and deleted by its owner on the message thread.
class ChopExportThread : public ExportWorker
{
public:
    ChopExportThread();
    ~ChopExportThread() override;

    ChopExport::ChopExportJobs jobs;
    ExportTrackBuffers trackBuffers;
    ChopExportTrackSources trackSources;
    juce::String format;
    ChopExport::ChopExportMode mode = ChopExport::ChopExportMode::Zip;
    juce::File target;                 // the zip file, or the folder
    ChopRenderSettings renderSettings;
    std::array<int, numTracks> fileSampleRates {};   // per track, the rate a chop without a set rate is written at; 0 keeps its own
    int targetBitDepth = 0;            // 0 or less: each chop's source depth

    // The bit depth a chop is written at: the requested depth, else the chop's source depth, else
    // 16, moved onto what the format offers; 24 for a quality-based format.
    static int bitDepthFor (const juce::String& format, int requested, int sourceDepth);

    // Job `job` of `jobs` at its own `chopPercent`, as a percent of the whole export.
    static int overallPercent (int job, int jobs, int chopPercent) noexcept
    {
        return (int) ((100.0 * job + chopPercent) / juce::jmax (1, jobs));
    }

private:
    bool doExport() override;
    void decodeStemSources();
    juce::StringArray chooseOutputPaths (const juce::File& folder) const;
    bool exportChop (size_t index, const juce::String& path);
    bool packZip (const juce::Array<juce::File>& written);
    void describeMissingChops (const juce::StringArray& paths, const juce::Array<juce::File>& written, const juce::String& keptIn);

    juce::StringArray stemFailures;   // why a track's cached stem was not taken, for the failure's text

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopExportThread)
};
