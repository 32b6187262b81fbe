#pragma once

#include "ExportHost.h"
#include "TrackTuning.h"

#include "core/HintText.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <optional>

// What the export dialog's Export button asks for, as its eight values.
struct ExportRequest
{
    juce::String source;        // "pool", "chops" + 1..9, "full" + 1..9
    juce::String format;        // a word of the export formats' table: "wav", "mp3", ...
    juce::String destination;   // "zip" or "folder"
    int sampleRate = 0;
    int bitDepth = 0;
    bool includeEffectTails = false;
    bool gainStage = true;
    bool hardLimiter = true;

    // The switches as every export takes them: what the render skips.
    ExportOptions options() const noexcept { return { sampleRate, bitDepth, includeEffectTails, ! gainStage, ! hardLimiter }; }
};

// The chooser an export needs before it starts, and everything its answer launches.
struct ExportChooserPlan
{
    enum class Kind { chopZip, chopFolder, singleFile, trackZip, trackFolder };

    Kind kind = Kind::singleFile;
    juce::String title;                 // "Save Chops Zip", "Choose Export Folder", "Save Audio File", "Save Export Archive"
    juce::File initialFileOrFolder;
    juce::String wildcard;

    ChopExport::ChopExportJobs jobs;    // chop exports
    int track = 0;                      // track exports
    juce::String trackExportName, trackExportComment;
    juce::String format;
    ExportOptions options;

    bool choosesFolder() const noexcept { return kind == Kind::chopFolder || kind == Kind::trackFolder; }
};

// Turns the export dialog's request into the chooser to show, and the chooser's answer into the
// export. It renders and writes nothing; the only thing it stores is the folder of the last export.
//
// Threads: the message thread.
class ExportDispatch
{
public:
    static constexpr const char* nothingToExport = "Nothing to export: the selected source has no chops.";

    ExportDispatch (const SessionModel& model, const SessionStatus& sessionStatus, const TrackTuning& trackTuning, HintText& hintText,
                    ExportHost& exportHost)
        : session (model), status (sessionStatus), tuning (trackTuning), hint (hintText), host (exportHost)
    {
    }

    // The chooser the request needs; none, with the reason in the hint slot, when the source has
    // nothing to export.
    std::optional<ExportChooserPlan> plan (const ExportRequest& request);

    // The chooser's answer. An empty one, or a folder chooser's path that is no folder, counts as a
    // cancel: false, and nothing changes. Otherwise the export is handed to its starter, the folder
    // is remembered and true comes back (also when the starter refuses because an export runs).
    bool accept (ExportChooserPlan plan, const juce::File& chosen);

    // The folder the choosers start in: the last export's, else the documents folder.
    static juce::File startFolder();

private:
    std::optional<ExportChooserPlan> planChops (const ExportRequest& request, int source, const juce::File& folder);
    ExportChooserPlan planTrack (const ExportRequest& request, int track, const juce::File& folder) const;

    const SessionModel& session;
    const SessionStatus& status;
    const TrackTuning& tuning;
    HintText& hint;
    ExportHost& host;
};
