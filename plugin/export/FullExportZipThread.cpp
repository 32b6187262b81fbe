/*
 * Exports one track as a set of files: the effected version, the original audio and one file per
 * stem, loose in a folder or packed into a zip. doExport takes the stems from the cache or else
 * separates them, then writes the parts in one fixed order shared by suffixes, paths and zip:
 * effected, original, stems. A step that fails or sees a stop request returns false and ends the
 * export. The stems stay in a member from loading until they are encoded.
 */
#include "FullExportZipThread.h"

#include "writers/ZipBundleWriter.h"

#include "audio/ParallelResampler.h"
#include "core/ExportFormatTable.h"
#include "platform/linux/PrivateFiles.h"
#include "stems/StemCacheReader.h"
#include "stems/StemSeparationRun.h"

#include <cmath>

// Indices 0 and 1 are the two mixes and stems start at 2, so index 3 is stemTable[1]. numParts
// must not exceed the table's size plus two.
juce::String FullExportZipThread::partSuffix (int index)
{
    jassert (index >= 0 && index < numParts);

    if (index < 2)
        return index == 0 ? " (Effected)" : " (Original)";

    return juce::String (" (") + stemTable[(size_t) (index - 2)].name + ")";
}

namespace
{
    // A part's file name: the base, the part's suffix and the extension of the format's files.
    juce::String partFileName (const juce::String& base, const juce::String& suffix, const juce::String& format)
    {
        return base + suffix + "." + exportFormatOrDefault (format).extension;
    }
}

FullExportZipThread::FullExportZipThread() : ExportWorker ("Full Export Zip Thread") {}

// Waits without a time limit, because the running thread still uses this object's members; waiting
// in the base class would be too late.
FullExportZipThread::~FullExportZipThread()
{
    stopThread (-1);
}

// A path set for the part beforehand wins over the name built from base and suffix.
juce::File FullExportZipThread::partFile (int index, const juce::File& folder, const juce::String& base) const
{
    if (partPaths[index].isNotEmpty())
        return juce::File (partPaths[index]);

    return folder.getChildFile (partFileName (base, partSuffix (index), render.formatName));
}

juce::String FullExportZipThread::settleBaseName() const
{
    // In the zip mode the destination is the zip itself, and its name without extension becomes
    // the base.
    if (exportMode == 0)
        return destination.getFileNameWithoutExtension();

    auto anyPartExists = [this] (const juce::String& base)
    {
        for (int part = 0; part < numParts; ++part)
            if (destination.getChildFile (partFileName (base, partSuffix (part), render.formatName)).existsAsFile())
                return true;

        return false;
    };

    // One taken name moves the whole set on, so the parts keep a common base: "Song", then "Song
    // 2", then "Song 3".
    auto base = baseName;

    for (int n = 2; anyPartExists (base); ++n)
        base = baseName + " " + juce::String (n);

    return base;
}

// All or nothing: one unreadable stem gives false, even if earlier ones are already in place.
// cacheMiss stays untouched when the record holds no stems, and doExport words its failure by
// that.
bool FullExportZipThread::loadCachedStems()
{
    if (! stemCacheRecord.stemsSaved)
        return false;

    for (const auto& stem : stemTable)
    {
        if (threadShouldExit())
            return false;

        auto& taken = stems[stemIndexOf (stem)];
        const auto read = StemCacheReader::readCachedStem (stemCacheRecord, stem, source->getNumChannels(), taken.audio);

        if (! read.ok)
        {
            cacheMiss = juce::String (stem.name) + ": " + read.failure;
            return false;
        }

        taken.sampleRate = stem.entryOf (stemCacheRecord).sampleRate;
    }

    return true;
}

// Replaces whatever a broken-off cache read left behind. The run's 0 to 100 becomes 2 to 60, where
// the rendering takes over: 50 gives 2 + 29 = 31.
bool FullExportZipThread::separateStems()
{
    for (auto& stem : stems)
        stem = {};

    // The source is written again as the Original part, so the separation only borrows it.
    const StemSeparationRun::Hooks hooks { [this] (int p) { report (2 + juce::jlimit (0, 100, p) * 58 / 100); },
                                           [this] { return threadShouldExit(); },
                                           {} };
    auto run = StemSeparationRun::separate (makeBackend, *source, sourceSampleRate, hooks);

    if (! run.ok)
        return false;

    for (const auto& stem : stemTable)
        stems[stemIndexOf (stem)] = { std::move (stemFieldOf (run.stems, stem)), run.stems.sampleRate };

    return true;
}

// Works on a copy, because reversing and converting must not reach the source, which is written
// afterwards as the Original part.
bool FullExportZipThread::renderEffected (const juce::File& file, int progressStart, int progressSpan)
{
    juce::AudioBuffer<float> audio (*source);

    if (isReversed && audio.getNumChannels() > 0 && ! audio.hasBeenCleared())
        audio.reverse (0, audio.getNumSamples());

    auto rate = sourceSampleRate;

    // Converted before rendering, so the track's effects run at the target rate.
    if (targetSampleRate >= 1 && targetSampleRate != (int) std::lround (sourceSampleRate))
    {
        juce::AudioBuffer<float> converted;
        const auto ok = ParallelResampler::resample (audio, converted, sourceSampleRate, targetSampleRate, ParallelResampler::Quality::hd,
                                                     [this] { return threadShouldExit(); }, {}, ParallelResampler::Alignment::aligned);
        if (threadShouldExit())
            return false;

        // If the conversion fails without a stop request, audio and rate stay as they were and the
        // part is rendered at the source's rate.
        if (ok)
        {
            audio = std::move (converted);
            rate = targetSampleRate;
        }
    }

    // The job points at the local audio, so rendering has to end within this call. Its own reveal
    // is emptied because doExport reveals the destination once at the end.
    auto job = render;
    job.source = &audio;
    job.sampleRate = rate;
    job.outputPath = file.getFullPathName();
    job.firstSample = 0;
    job.endSample = audio.getNumSamples();
    job.revealWhenDone = {};

    auto progress = [this, progressStart, progressSpan] (int p)
    {
        // With a start of 10 and a span of 55, half way is 10 + 27 = 37.
        report (juce::jlimit (0, 100, progressStart + juce::jlimit (0, 100, p) * progressSpan / 100));
    };

    return renderTrackToFile (job, this, progress) && ! threadShouldExit();
}

// Writes a buffer without effects or reversal, converted first when its rate differs from the
// target. Here a failed conversion fails the part.
bool FullExportZipThread::encodeBufferToFile (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file)
{
    if (targetSampleRate > 0 && targetSampleRate != (int) std::lround (rate))
    {
        juce::AudioBuffer<float> converted;
        const auto ok = ParallelResampler::resample (audio, converted, rate, targetSampleRate, ParallelResampler::Quality::hd,
                                                     [this] { return threadShouldExit(); }, {}, ParallelResampler::Alignment::aligned);
        if (! ok || threadShouldExit())
            return false;

        return writeWholeBuffer (converted, targetSampleRate, file, render.formatName, render.metadataComment, render.bitDepth);
    }

    return writeWholeBuffer (audio, rate, file, render.formatName, render.metadataComment, render.bitDepth);
}

bool FullExportZipThread::packZip (const juce::Array<juce::File>& parts, const juce::String& base)
{
    ZipBundleWriter zip (destination);

    if (! zip.isOk())
        return false;

    for (int i = 0; i < parts.size(); ++i)
    {
        // The two mixes keep the names of their files, while stems are named from base and suffix
        // even when their files were given other paths.
        const auto name = i < 2 ? parts[i].getFileName() : partFileName (base, partSuffix (i), render.formatName);

        if (! zip.addFile (parts[i], name, {}) || (i >= 1 && i <= 4 && threadShouldExit()))
            return false;
    }

    // Reached only when each part was added; the zip counts as written only if closing it succeeds
    // too.
    return zip.finish();
}

bool FullExportZipThread::doExport()
{
    if (source == nullptr || source->getNumSamples() == 0 || sourceSampleRate <= 0.0)
        return false;

    while (partPaths.size() < numParts)
        partPaths.add ({});

    // A zip's parts are written to a private folder of their own, deleted when the export ends.
    std::unique_ptr<PrivateTemporaryFolder> workFolder;

    // Owned by this call, so each way out of it, failure and stop included, deletes the parts with
    // their folder.
    if (exportMode == 0)
        workFolder = std::make_unique<PrivateTemporaryFolder> ("TavikFullExport_");

    const auto folder = exportMode == 0 ? workFolder->getFolder() : destination;
    const auto base = settleBaseName();

    const auto cached = loadCachedStems();
    report (cached ? 10 : 2);

    if (! cached && ! separateStems())
    {
        // The producer learns why the cached stems were not taken, when they were there to take.
        if (! threadShouldExit())
            describeFailure ("The stems could not be separated" + (cacheMiss.isNotEmpty() ? ", and the cached ones could not be used ("
                             + cacheMiss + ")" : juce::String()) + ". Nothing was kept.");

        return false;
    }

    // Separation has used up the range to 60, so rendering gets 60 to 80; with cached stems it
    // gets 10 to 65.
    const auto start = cached ? 10 : 60;
    const auto span = cached ? 55 : 20;
    juce::Array<juce::File> parts;

    for (int i = 0; i < numParts; ++i)
        parts.add (partFile (i, folder, base));

    if (! renderEffected (parts[0], start, span) || ! encodeBufferToFile (*source, sourceSampleRate, parts[1]))
        return false;

    // Gives 70 with cached stems and 85 after a separation, both below the 95 that follows the
    // stems.
    report (juce::jmin (start + span, 95) + 5);

    for (size_t s = 0; s < stems.size(); ++s)
    {
        // An empty stem or one without a rate fails the export rather than leaving a gap in the
        // set.
        if (threadShouldExit() || stems[s].audio.getNumSamples() == 0 || stems[s].sampleRate <= 0.0
            || ! encodeBufferToFile (stems[s].audio, stems[s].sampleRate, parts[(int) s + 2]))
            return false;
    }

    report (95);

    if (exportMode == 0 && ! packZip (parts, base))
    {
        describeFailure (writeFailureText ("The zip \"" + destination.getFileName() + "\""));
        return false;
    }

    report (100);
    revealFile (destination);
    // A stop request that comes this late still gives false, and the base class then stores the
    // outcome as cancelled.
    return ! threadShouldExit();
}
