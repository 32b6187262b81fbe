#include "StemCacheWriteThread.h"

#include "MessageThreadDelivery.h"

#include "StemCacheFiles.h"

#include "core/StemCacheFolders.h"
#include "core/StemTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

juce::String makeStemTrackFolderName (int track, const juce::String& displayName, const juce::String& lastImportPath)
{
    const auto base = "Track " + juce::String (juce::jlimit (0, 8, track) + 1);
    auto name = displayName;

    if (name.isEmpty() && lastImportPath.isNotEmpty())
        name = lastImportPath.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);

    name = juce::File::createLegalFileName (name).trim().substring (0, 40).trim();
    return name.isEmpty() ? base : base + " - " + name;
}

StemCacheWriteThread::StemCacheWriteThread (StemCacheWriteRequest r, const juce::File& root,
                                            const juce::File& folder, ResultHandler h)
    : juce::Thread ("Stem Cache Write Thread"), request (std::move (r)), cacheRoot (root), trackFolder (folder),
      handler (std::move (h))
{
}

void StemCacheWriteThread::run()
{
    if (auto result = writeStems())
        deliverOnMessageThread (handler, std::move (*result));
}

std::optional<StemCacheWriteThread::Result> StemCacheWriteThread::writeStems()
{
    Result result;
    result.track = request.track;
    result.stemGeneration = request.stemGeneration;
    result.folderPath = trackFolder.getFullPathName();
    result.identityKey = request.identityKey;
    result.OriginalFile.numSamples = request.trackFrames;
    result.OriginalFile.sampleRate = request.trackSampleRate;

    bool failed = ! trackFolder.isDirectory() && ! trackFolder.createDirectory().wasOk();

    for (const auto& stem : stemTable)
    {
        if (failed || threadShouldExit())
            break;

        failed = ! writeStemFile (stem.name, stemFieldOf (request, stem), stem.entryOf (result), request.stemSampleRate);
    }

    for (const auto& stem : stemTable)
        stemFieldOf (request, stem) = {};

    if (failed || threadShouldExit())
    {
        StemCacheFolders::deleteTrackFolder (trackFolder.getFullPathName(), cacheRoot);
        StemCacheFolders::deleteRootIfEmpty (cacheRoot);

        if (threadShouldExit())
            return std::nullopt;

        return result;
    }

    result.ok = true;
    result.stemsSaved = true;
    return result;
}

bool StemCacheWriteThread::writeStemFile (const juce::String& stemName, juce::AudioBuffer<float>& stem,
                                          StemFileDescriptor& entry, double sampleRate)
{
    if (sampleRate <= 0.0 || stem.getNumSamples() < 1 || stem.getNumChannels() < 1)
        return false;

    const auto target = StemCacheFiles::stemFlacFile (trackFolder, stemName);

    // Only the new file may be found for this stem afterwards.
    for (const auto& old : { target, StemCacheFiles::stemWavFile (trackFolder, stemName),
                             StemCacheFiles::legacyStemWavFile (trackFolder, stemName) })
        if (old.existsAsFile())
            old.deleteFile();

    // The file never clips; the loader divides by the scale it records.
    auto gain = 1.0f;

    if (! stem.hasBeenCleared())
    {
        float peak = 0.0f;

        for (int c = 0; c < stem.getNumChannels(); ++c)
        {
            const auto range = stem.findMinMax (c, 0, stem.getNumSamples());
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }

        if (peak > 0.999f)
        {
            gain = 0.999f / peak;
            stem.applyGain (gain);
        }
    }

    auto stream = std::make_unique<juce::FileOutputStream> (target, 32768);

    if (! stream->openedOk())
        return false;

    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), sampleRate,
                                                                           (unsigned int) stem.getNumChannels(),
                                                                           24, {}, 5));

    if (writer == nullptr)
    {
        stream.reset();
        target.deleteFile();
        return false;
    }

    stream.release();   // the writer owns it now

    for (int start = 0; start < stem.getNumSamples(); start += 65536)
    {
        const auto count = juce::jmin (65536, stem.getNumSamples() - start);

        if (threadShouldExit() || ! writer->writeFromAudioSampleBuffer (stem, start, count))
        {
            writer.reset();
            target.deleteFile();
            return false;
        }
    }

    writer.reset();   // finishes and closes the file

    entry.numSamples = stem.getNumSamples();
    entry.sampleRate = sampleRate;
    entry.peakScale = gain;
    entry.md5 = StemCacheFiles::computeFileMd5Hex (target);

    if (entry.md5.isEmpty())
    {
        target.deleteFile();
        entry = {};
        return false;
    }

    return true;
}
