/*
 * Turns an export request into a LaunchedExport and appends it to the launched list. Each entry
 * point first returns without a message if an export is running, then fills the record and moves
 * it into start. Studio and full exports share one step that settles the track, source rate and
 * bit depth, while chop exports fill the record directly.
 */
#include "ExportLaunchers.h"

bool ExportLaunchers::isExportRunning() const noexcept
{
    return status.jobs.exportRunning.load();
}

LaunchedExport ExportLaunchers::settleTrackExport (LaunchedExport::Kind kind, const juce::String& format, const ExportOptions& options, int track) const
{
    LaunchedExport launch;
    launch.kind = kind;
    launch.format = format;
    launch.options = options;
    // An index out of range, such as -1, selects the current track. The clamp then bounds what
    // currentTrack returns, because the result indexes the facts below.
    launch.track = juce::jlimit (0, numTracks - 1, track >= 0 && track < numTracks ? track : currentTrack());

    // What the track's import recorded, else what the last import did.
    const auto all = facts();
    const auto& source = all.tracks[(size_t) launch.track];
    const auto lastRate = (double) status.importedSampleRate.load();
    // A rate of 0 counts as unknown: 0 for the track and 48000 for the last import gives 48000,
    // and 0 for both gives 44100.
    launch.sourceSampleRate = source.sourceSampleRate > 0.0 ? source.sourceSampleRate : (lastRate > 0.0 ? lastRate : 44100.0);
    launch.bitDepth = resolveExportBitDepth (format, options.bitDepth, source.sourceBitDepth, status.importedBitDepth.load());
    return launch;
}

void ExportLaunchers::handleFileDialogExport (const juce::String& path, const juce::String& format, const juce::String& comment,
                                              const ExportOptions& options, int track)
{
    if (isExportRunning())
        return;

    auto launch = settleTrackExport (LaunchedExport::Kind::studio, format, options, track);
    launch.destination = path;
    launch.comment = comment;
    start (std::move (launch));
}

void ExportLaunchers::handleFullExport (int destinationMode, const juce::String& destination, const juce::String& baseName,
                                        const juce::StringArray& partPaths, const juce::String& format, const juce::String& comment,
                                        const ExportOptions& options, int track)
{
    if (isExportRunning())
        return;

    auto launch = settleTrackExport (LaunchedExport::Kind::full, format, options, track);
    // Any mode other than 1 or 2 becomes 0, so 7 is recorded as a zip export.
    launch.destinationMode = destinationMode == 1 || destinationMode == 2 ? destinationMode : 0;
    launch.destination = destination;
    launch.baseName = baseName;
    launch.comment = comment;

    // StringArray yields an empty string past its end, so a shorter list still gives six entries
    // and a longer one is cut.
    for (int i = 0; i < 6; ++i)
        launch.partPaths.add (partPaths[i]);

    start (std::move (launch));
}

void ExportLaunchers::startChopExport (ChopExport::ChopExportJobs jobs, const juce::String& format, ChopExport::ChopExportMode mode,
                                       const juce::File& destination, const ExportOptions& options)
{
    const auto& jobFlags = status.jobs;

    // An empty job list is refused too, before anything is recorded.
    if (isExportRunning() || jobFlags.importRunning.load() || jobFlags.resampleRunning.load() || jobFlags.reverseRunning.load() || jobs.empty())
        return;

    LaunchedExport launch;
    launch.kind = LaunchedExport::Kind::chops;
    launch.destination = destination.getFullPathName();
    launch.destinationMode = (int) mode;
    launch.format = format;
    launch.options = options;
    // Taken as requested; the track and source rate keep their defaults of 0.
    launch.bitDepth = options.bitDepth;
    launch.jobs = std::move (jobs);
    start (std::move (launch));
}

void ExportLaunchers::start (LaunchedExport launch)
{
    launched.push_back (std::move (launch));
}
