/*
 * Exports a list of chops on a worker thread, either as separate files in a folder or packed into
 * one zip. The run first puts decoded stems in place of the track buffers that need them, then
 * settles every output path, then renders and writes the chops one after another. A chop that
 * fails is left out and the others go on, but the export succeeds only when all were written. Jobs
 * and paths share their indices, which is how the missing chops are named at the end.
 */
#include "ChopExportThread.h"

#include "writers/ZipBundleWriter.h"

#include "core/ExportFormats.h"
#include "platform/linux/PrivateFiles.h"
#include "stems/StemCacheReader.h"

ChopExportThread::ChopExportThread() : ExportWorker ("Chop Exporting Thread") {}

// The stop belongs in this destructor and not in a base's: the members that doExport uses are
// destroyed right after it. The -1 waits without a time limit.
ChopExportThread::~ChopExportThread()
{
    // The owner stops the thread before it deletes it; this only guards a forgotten stop.
    stopThread (-1);
}

int ChopExportThread::bitDepthFor (const juce::String& format, int requested, int sourceDepth)
{
    return resolveExportBitDepth (format, requested, sourceDepth, 0);
}

void ChopExportThread::decodeStemSources()
{
    for (size_t t = 0; t < trackSources.size(); ++t)
    {
        const auto& source = trackSources[t];

        // An exit request leaves the remaining tracks undecoded; doExport checks for it right
        // afterwards, so no chop is cut from a buffer that should have been replaced.
        if (! source.isValid || threadShouldExit())
            continue;

        auto decoded = std::make_shared<juce::AudioBuffer<float>>();
        const auto read = StemCacheReader::readStemFile (juce::File (source.stemFilePath), source.entry, source.trackChannels, *decoded);

        if (! read.ok)
        {
            trackBuffers[t].reset();   // the track's chops produce nothing
            // Tracks that fail with the same text give one entry, so the final message states each
            // reason once.
            stemFailures.addIfNotAlreadyThere ("the cached " + source.stemName + " stem they are cut from could not be used: " + read.failure);
            continue;
        }

        if (source.isReversed && decoded->getNumSamples() > 0 && ! decoded->hasBeenCleared())
            decoded->reverse (0, decoded->getNumSamples());

        trackBuffers[t] = std::move (decoded);
    }
}

// Picks a free name for every job before anything is written, so the disk alone cannot show a
// clash between two jobs; `given` does. With Kick.wav already in the folder, two jobs named Kick
// get "Kick (1)" and "Kick (2)". Names are compared in lower case, so Kick and kick stay apart on
// file systems that ignore case.
juce::StringArray ChopExportThread::chooseOutputPaths (const juce::File& folder) const
{
    juce::StringArray paths, given;
    const auto extension = "." + juce::String (exportFormatOrDefault (format).extension);

    for (const auto& job : jobs)
    {
        auto name = job.fileBaseName + extension;

        for (int k = 1; given.contains (name.toLowerCase()) || folder.getChildFile (name).existsAsFile(); ++k)
            name = job.fileBaseName + " (" + juce::String (k) + ")" + extension;

        given.add (name.toLowerCase());
        paths.add (folder.getChildFile (name).getFullPathName());
    }

    return paths;
}

bool ChopExportThread::exportChop (size_t index, const juce::String& path)
{
    const auto& job = jobs[index];
    const auto n = (int) jobs.size();

    if (path.isEmpty() || job.trackIndex < 0 || job.trackIndex >= numTracks)
        return false;

    auto progress = [this, index, n] (int p) { report (overallPercent ((int) index, n, p)); };
    auto settings = renderSettings;

    // Without a target rate each chop takes its own track's file rate. It is set in a local copy,
    // since writing it to renderSettings would impose the first chop's rate on all later ones.
    if (settings.targetSampleRate <= 0)
        settings.targetSampleRate = fileSampleRates[(size_t) job.trackIndex];

    const auto render = renderChop (job, trackBuffers[(size_t) job.trackIndex].get(), settings, this, progress);

    if (render.outcome != ChopRenderResult::Outcome::rendered)
        return false;

    return writeWholeBuffer (render.audio, render.sampleRate, juce::File (path), format, job.metadataComment,
                             bitDepthFor (format, targetBitDepth, job.sourceBitDepth));
}

bool ChopExportThread::packZip (const juce::Array<juce::File>& written)
{
    ZipBundleWriter zip (target);

    if (! zip.isOk())
        return false;

    // Entries carry the bare file name, which chooseOutputPaths has made unique among the jobs.
    for (const auto& file : written)
        if (! zip.addFile (file, file.getFileName(), {}))
            return false;

    return zip.finish();
}

bool ChopExportThread::doExport()
{
    const auto n = (int) jobs.size();

    if (n == 0)
        return true;

    decodeStemSources();

    if (threadShouldExit())
        return false;

    // The zip's files are written to a private folder of their own, deleted when the export ends.
    std::unique_ptr<PrivateTemporaryFolder> workFolder;
    // In zip mode `target` is the zip itself, so the chops need another folder; workFolder is
    // declared out here to outlive the packing.
    auto folder = target;

    if (mode == ChopExport::ChopExportMode::Zip)
    {
        workFolder = std::make_unique<PrivateTemporaryFolder> ("TavikChopExport_");
        folder = workFolder->getFolder();
    }
    else
    {
        folder.createDirectory();
    }

    const auto paths = chooseOutputPaths (folder);
    juce::Array<juce::File> written;

    for (int i = 0; i < n; ++i)
    {
        if (threadShouldExit())
            return false;

        if (exportChop ((size_t) i, paths[i]))
            written.add (juce::File (paths[i]));

        // A cancel during the chop ends here, before the unwritten chops could be described as
        // failures.
        if (threadShouldExit())
            return false;

        report (100 * (i + 1) / n);
    }

    auto result = written.size() == n;

    // A zip of nothing would only look like a result.
    if (mode == ChopExport::ChopExportMode::Zip && written.isEmpty())
    {
        describeMissingChops (paths, written, {});
        return false;
    }

    if (mode == ChopExport::ChopExportMode::Zip)
    {
        const auto packed = packZip (written);

        if (packed)
            revealFile (target);
        else
            describeFailure (writeFailureText ("The zip \"" + target.getFileName() + "\""));

        // A zip that lacks some chops is kept and shown, yet the export still returns false. When
        // the packing itself failed, that message stands alone.
        if (packed && ! result)
            describeMissingChops (paths, written, "\"" + target.getFileName() + "\"");

        return result && packed && ! threadShouldExit();
    }

    if (! written.isEmpty())
        revealFile (written.getFirst());

    if (! result)
        describeMissingChops (paths, written, "\"" + folder.getFullPathName() + "\"");

    return result && ! threadShouldExit();
}

// Names the chops that were not written (a few, then how many more) and where the others are.
void ChopExportThread::describeMissingChops (const juce::StringArray& paths, const juce::Array<juce::File>& written, const juce::String& keptIn)
{
    constexpr int namesShown = 4;
    const auto n = (int) jobs.size();
    juce::StringArray missing;

    for (int i = 0; i < n; ++i)
        if (! written.contains (juce::File (paths[i])))
            missing.add (jobs[(size_t) i].fileBaseName);

    if (missing.isEmpty())
        return;

    // Six missing chops give the first four names and "and 2 more".
    auto names = missing.size() > namesShown ? juce::StringArray (missing.strings.getRawDataPointer(), namesShown) : missing;

    if (missing.size() > namesShown)
        names.add ("and " + juce::String (missing.size() - namesShown) + " more");

    const auto what = juce::String (missing.size()) + " of " + juce::String (n) + (n == 1 ? " chop" : " chops") + " could not be written ("
                    + names.joinIntoString (", ") + ")";

    const auto kept = written.size();
    const auto keptText = kept == 0 ? juce::String ("Nothing was kept.")
                                    : "The other " + juce::String (kept) + (kept == 1 ? " was" : " were") + " kept in " + keptIn + ".";

    // A stem the cache could not give is the reason, not the disk.
    if (! stemFailures.isEmpty())
    {
        describeFailure (what + ": " + stemFailures.joinIntoString ("; ") + ". " + keptText);
        return;
    }

    if (written.isEmpty())
    {
        // writeFailureText is handed a subject alone, as with the zip above, so the verb phrase is
        // cut out: "3 of 3 chops (A, B, C)".
        describeFailure (writeFailureText (what.replaceFirstOccurrenceOf (" could not be written", "")));
        return;
    }

    describeFailure (what + ": the disk may be full, or the folder read-only. " + keptText);
}
