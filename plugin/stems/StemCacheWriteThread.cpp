#include "StemCacheWriteThread.h"

#include "MessageThreadDelivery.h"

#include "StemCacheFiles.h"

#include "audio/SafeFileInputStream.h"
#include "core/StemCacheFolders.h"
#include "core/StemTable.h"
#include "platform/linux/WritableFileHandle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>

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

namespace
{
    // The writer's own stream over the file it creates: the framework's FLAC writer writes, seeks
    // back for its header and is destroyed with the stream; what became of every write stays in
    // the file's handle, which outlives them both.
    class HandleOutputStream final : public juce::OutputStream
    {
    public:
        explicit HandleOutputStream (WritableFileHandle& f) : file (f) {}

        void flush() override {}
        bool setPosition (juce::int64 position) override { return file.seek (position); }
        juce::int64 getPosition() override { return file.getPosition(); }
        bool write (const void* data, size_t bytes) override { return file.write (data, bytes); }

    private:
        WritableFileHandle& file;
    };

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

    const auto root = StemCacheFolders::openRoot (cacheRoot, true);
    const auto name = trackFolder.getFileName();
    juce::String staging;

    if (! root.isOpen())
        result.failure = root.getError() == ELOOP || root.getError() == ENOTDIR
                             ? juce::String ("the session's stem cache folder is a link or not a folder")
                             : FolderHandle::describeError (root.getError());
    else
        result.failure = checkTrackFolder (root);

    if (result.failure.isEmpty())
    {
        staging = root.createUniqueFolder ("." + name + ".");

        if (staging.isEmpty())
            result.failure = FolderHandle::describeError (root.getError());
    }

    const auto folder = staging.isNotEmpty() ? root.openFolder (staging) : FolderHandle();

    for (const auto& stem : stemTable)
    {
        if (result.failure.isNotEmpty() || threadShouldExit())
            break;

        result.failure = writeStemFile (folder, stem.name, stemFieldOf (request, stem), stem.entryOf (result), request.stemSampleRate);
    }

    if (result.failure.isEmpty() && ! threadShouldExit())
    {
        if (! folder.sync())
            result.failure = FolderHandle::describeError (folder.getError());
        else if (result.failure = install (root, staging, result); result.failure.isEmpty() && threadShouldExit())
            uninstall (root, staging, result);   // stopped at the last moment: the folder it displaced comes back
    }

    if (result.failure.isNotEmpty() || threadShouldExit())
    {
        if (staging.isNotEmpty())
            root.removeEntry (staging);

        StemCacheFolders::deleteRootIfEmpty (cacheRoot);

        if (threadShouldExit())
            return std::nullopt;

        // The stems go back as they came (the written ones scaled back), for another try.
        for (const auto& stem : stemTable)
        {
            if (const auto gain = stem.entryOf (result).peakScale; gain != 1.0f && gain > 0.0f)
                stemFieldOf (request, stem).applyGain (1.0f / gain);

            stem.entryOf (result) = {};
        }

        result.unwritten = std::move (request);
        return result;
    }

    for (const auto& stem : stemTable)
        stemFieldOf (request, stem) = {};

    result.ok = true;
    result.stemsSaved = true;
    return result;
}

juce::String StemCacheWriteThread::checkTrackFolder (const FolderHandle& root) const
{
    const auto name = trackFolder.getFileName();

    switch (root.kindOf (name))
    {
        case FolderEntryKind::missing: return {};
        case FolderEntryKind::link:    return "the track's folder in the stem cache is a link";
        case FolderEntryKind::file:
        case FolderEntryKind::other:   return "the track's folder in the stem cache is not a folder";
        case FolderEntryKind::folder:  break;
    }

    // The folder the write will displace: a link in it would be kept and read with the new stems.
    const auto existing = root.openFolder (name);

    if (! existing.isOpen())
        return "the track's folder in the stem cache cannot be opened";

    for (const auto& stem : stemTable)
        for (const auto& form : { StemCacheFiles::stemFlacFile (trackFolder, stem.name), StemCacheFiles::stemWavFile (trackFolder, stem.name),
                                  StemCacheFiles::legacyStemWavFile (trackFolder, stem.name) })
            if (existing.kindOf (form.getFileName()) == FolderEntryKind::link)
                return "the " + juce::String (stem.name).toLowerCase() + " stem's name in the stem cache is a link";

    return {};
}

juce::String StemCacheWriteThread::install (const FolderHandle& root, const juce::String& staging, Result& result) const
{
    const auto name = trackFolder.getFileName();

    if (const auto why = checkTrackFolder (root); why.isNotEmpty())
        return why;

    const auto replacing = root.kindOf (name) == FolderEntryKind::folder;

    if (! root.rename (staging, name, replacing ? FolderHandle::Rename::exchange : FolderHandle::Rename::noReplace))
        return FolderHandle::describeError (root.getError());

    if (replacing)
        result.displacedName = staging;

    // The folder is in place whatever the sync says; the files in it were synced one by one.
    root.sync();
    return {};
}

void StemCacheWriteThread::uninstall (const FolderHandle& root, const juce::String& staging, Result& result) const
{
    const auto name = trackFolder.getFileName();

    if (result.displacedName.isNotEmpty())
        root.rename (staging, name, FolderHandle::Rename::exchange);
    else
        root.rename (name, staging, FolderHandle::Rename::noReplace);

    result.displacedName = {};
}

juce::String StemCacheWriteThread::writeStemFile (const FolderHandle& folder, const juce::String& stemName,
                                                  juce::AudioBuffer<float>& stem, StemFileDescriptor& entry, double sampleRate)
{
    const auto fileName = StemCacheFiles::stemFlacFile (trackFolder, stemName).getFileName();
    const auto stemWord = stemName.toLowerCase();

    if (sampleRate <= 0.0 || stem.getNumSamples() < 1 || stem.getNumChannels() < 1)
        return "the " + stemWord + " stem is empty";

    // The file never clips; the loader divides by the scale it records. A stem louder than the
    // import ever takes is no separation of ours.
    auto gain = 1.0f;

    if (! stem.hasBeenCleared())
    {
        float peak = 0.0f;

        for (int c = 0; c < stem.getNumChannels(); ++c)
        {
            const auto range = stem.findMinMax (c, 0, stem.getNumSamples());
            peak = juce::jmax (peak, -range.getStart(), range.getEnd());
        }

        if (! std::isfinite (peak) || peak > largestStemPeak)
            return "the " + stemWord + " stem has samples above +24 dBFS";

        if (peak > 0.999f)
        {
            gain = 0.999f / peak;
            stem.applyGain (gain);
        }
    }

    // A file whose write failed is removed again: none is left half written, and the stem is as it
    // came.
    auto failed = [&] (int error)
    {
        folder.removeEntry (fileName);
        entry = {};

        if (gain != 1.0f)
            stem.applyGain (1.0f / gain);

        return FolderHandle::describeError (error);
    };

    WritableFileHandle file (folder, fileName);
    file.spaceLeft = spaceLeftForTests;

    if (! file.isOpen())
        return failed (file.getError());

    {
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<HandleOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), sampleRate,
                                                                               (unsigned int) stem.getNumChannels(), 24, {}, 5));

        if (writer == nullptr)
            return failed (file.getError());

        stream.release();   // the writer owns it now

        for (int start = 0; start < stem.getNumSamples() && ! file.hasFailed(); start += 65536)
        {
            const auto count = juce::jmin (65536, stem.getNumSamples() - start);

            if (threadShouldExit())
                return failed (ECANCELED);

            if (! writer->writeFromAudioSampleBuffer (stem, start, count) && ! file.hasFailed())
                return failed (EIO);
        }

        // The writer's end writes the encoder's last frames and the stream's header: its failures
        // show in the file's handle.
    }

    if (spaceLeftForTests >= 0)
        spaceLeftForTests = file.spaceLeft;

    // Synced before its digest is taken, and the digest read through the same open file.
    if (! file.sync())
        return failed (file.getError());

    SafeAudioFileStreams::SafeFileInputStream written (file.readBack(), {});
    entry.numSamples = stem.getNumSamples();
    entry.sampleRate = sampleRate;
    entry.peakScale = gain;
    entry.md5 = StemCacheFiles::computeMd5Hex (written);

    if (! file.close())
        return failed (file.getError());

    if (entry.md5.isEmpty())
        return failed (EIO);

    return {};
}
