/*
 * Turns one flat run of bytes into a single trial of stem cache reading or writing, and judges the
 * result against rules that must hold for any input. run decodes a header into a record and a
 * choice of use, takes the rest as file content, and either hands over to write or plants a file
 * and reads it back; make packs the same layout from chosen values. A refusal is an acceptable
 * result as long as it gives a reason and leaves nothing behind. All trials share one folder per
 * process, emptied as each Session is built, so two trials must not overlap in one process. A
 * failure to set up a trial aborts instead of being reported as a problem.
 */
#include "StemCacheFuzzInput.h"

#include "AllocationWatch.h"

#include "audio/ImportLimits.h"
#include "effects/NonFiniteGuard.h"
#include "core/StemTable.h"
#include "stems/StemCacheFiles.h"
#include "stems/StemCacheReader.h"
#include "stems/StemCacheWriteThread.h"

#include "platform/linux/PrivateFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace StemCacheFuzzInput
{
namespace
{
    // Has to stay a power of two: run masks the header byte with this value less one, so 8 gives
    // the mask 7 and channel counts from 1 to 8.
    constexpr int mostTrackChannels = 8;

    // Records past this length decode on without telling anything new, at a cost that grows with
    // them; a longer claim still runs when the file's size cannot hold it.
    constexpr juce::int64 mostDecodedFrames = (juce::int64) 1 << 22;

    // The reader's chunk, the digest's and the stream's blocks, a decoder's frame.
    constexpr size_t fixedAllowance = 2 * 1024 * 1024;

    // Builds the value from its last byte down, so the first byte ends up lowest: 01 02 followed
    // by zeros gives 0x0201, or 513. The caller must have checked that sizeof (Value) bytes are
    // there.
    template <typename Value>
    Value readLittleEndian (const juce::uint8* at)
    {
        juce::uint64 bits = 0;

        for (size_t i = sizeof (Value); i-- > 0;)
            bits = (bits << 8) | at[i];

        // memcpy keeps the bit pattern, so a float or double can arrive as NaN or infinity. For a
        // type narrower than eight bytes it takes the first bytes of bits, which are the low ones
        // on a little-endian host.
        Value value;
        std::memcpy (&value, &bits, sizeof (Value));
        return value;
    }

    template <typename Value>
    void writeLittleEndian (juce::MemoryOutputStream& out, Value value)
    {
        juce::uint64 bits = 0;
        std::memcpy (&bits, &value, sizeof (Value));

        for (size_t i = 0; i < sizeof (Value); ++i)
            out.writeByte ((char) (juce::uint8) (bits >> (8 * i)));
    }

    // A folder of this process's own (libFuzzer's workers run side by side), made once and
    // removed as the process ends, in this user's private folder. In memory where the system
    // offers it: a disk's file system writes a file replaced by a rename out at once, which would
    // cost more than the read.
    juce::File memoryOrTemporaryFolder()
    {
        const juce::File shared ("/dev/shm");
        const auto base = shared.isDirectory() && shared.hasWriteAccess() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory);
        // The user id in the name keeps users of a shared base folder apart; the Uuid added in
        // InputFolder keeps processes of one user apart.
        const auto own = base.getChildFile ("tavik-tests-" + juce::String ((int) ::geteuid()));

        if (! PrivateFiles::makePrivateFolder (own))
            std::abort();   // the target's own folder: failing to make it is no finding about the input

        return own;
    }

    // Ties the folder to the lifetime of the static in inputFolder: made on first use, deleted on
    // a normal exit. std::abort runs no destructors, so an aborted run leaves its folder behind.
    struct InputFolder
    {
        const juce::File folder = memoryOrTemporaryFolder().getChildFile ("tavik-stem-cache-fuzz-" + juce::Uuid().toString());

        InputFolder() { folder.createDirectory(); }
        ~InputFolder() { folder.deleteRecursively(); }
    };

    const juce::File& inputFolder()
    {
        static const InputFolder made;
        return made.folder;
    }

    bool allFinite (const juce::AudioBuffer<float>& audio)
    {
        return NonFiniteGuard::allFinite (audio.getArrayOfReadPointers(), audio.getNumChannels(), audio.getNumSamples());
    }

    // A peak equal to the limit passes. run calls allFinite first, so the magnitudes compared here
    // come from finite samples.
    bool withinBound (const juce::AudioBuffer<float>& audio)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (audio.getMagnitude (c, 0, audio.getNumSamples()) > largestStemPeak)
                return false;

        return true;
    }

    // A session's folder in the input folder, emptied for each input: the cache root, a track
    // folder in it, and a folder outside the cache with a producer's file.
    struct Session
    {
        juce::File folder = inputFolder().getChildFile ("Session");
        juce::File root = folder.getChildFile ("Stems.nosync");
        juce::File track = root.getChildFile ("Track 1 - Fuzz");
        juce::File outside = inputFolder().getChildFile ("Outside");

        // Deleting without following links matters, because an earlier write trial may have left a
        // link into the outside folder. The session folder, root and track are left missing on
        // purpose: each trial creates only the parts it needs.
        Session()
        {
            if (! folder.deleteRecursively (false) || ! outside.deleteRecursively (false) || ! outside.createDirectory()
                || ! outside.getChildFile ("Beat.wav").replaceWithText ("a producer's beat"))
                std::abort();   // the target's own folder: failing to fill it is no finding about the input
        }
    };

    // Gives one line per entry, its relative path and content digest, so comparing two listings
    // shows files added, removed, renamed or altered. Links are not followed while walking.
    juce::StringArray listing (const juce::File& folder)
    {
        juce::StringArray entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            entries.add (entry.getFile().getRelativePathFrom (folder) + " " + StemCacheFiles::computeFileMd5Hex (entry.getFile()));

        // Directory order is not guaranteed; without sorting, two listings of an unchanged folder
        // could differ.
        entries.sort (false);
        return entries;
    }

    void plant (bool made)
    {
        if (! made)
            std::abort();
    }

    // Writes the same audio as every stem, after planting at most one link in the way, then checks
    // what the writer reported against what is on disk. A successful write is also read back and
    // compared sample by sample.
    Outcome write (const StemFileDescriptor& entry, const juce::MemoryBlock& bytes, int point)
    {
        Outcome outcome;
        const Session session;
        plant (session.folder.createDirectory());
        const auto shape = point % 5;

        // Shape 0 leaves the root missing and plants no link. The others put a link at the cache
        // root, at the track folder, at one stem's FLAC path with a missing target, and at one
        // stem's older WAV path with the producer's file as target. A write has to refuse all
        // four.
        switch (shape)
        {
            case 1: plant (session.outside.createSymbolicLink (session.root, true)); break;
            case 2: plant (session.root.createDirectory() && session.outside.createSymbolicLink (session.track, true)); break;
            case 3: plant (session.track.createDirectory()
                           && session.outside.getChildFile ("Gone.flac").createSymbolicLink (StemCacheFiles::stemFlacFile (session.track, "Bass"), true));
                    break;
            case 4: plant (session.track.createDirectory()
                           && session.outside.getChildFile ("Beat.wav").createSymbolicLink (StemCacheFiles::legacyStemWavFile (session.track, "Drums"), true));
                    break;
            default: break;
        }

        // Taken after the links are planted and before the writer runs, so a difference later can
        // only come from the write.
        const auto outsideBefore = listing (session.outside);

        // The bytes as 16-bit stereo frames, times the scale field: stems of any level.
        const auto frames = juce::jlimit (1, 4096, (int) (bytes.getSize() / 4));
        // A NaN or infinite scale would spoil every sample, so it falls back to 1. A large finite
        // one is kept, to produce stems above the peak limit that the writer must refuse.
        const auto level = std::isfinite (entry.peakScale) ? entry.peakScale : 1.0f;
        juce::AudioBuffer<float> stem (2, frames);
        stem.clear();
        const auto* samples = static_cast<const juce::uint8*> (bytes.getData());

        // Four bytes make a frame, left then right, low byte first. Samples without both bytes
        // stay silent: 3 bytes give one frame with only its left sample set, and an empty input
        // gives one silent frame.
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                if (const auto at = (size_t) (4 * i + 2 * c); at + 1 < bytes.getSize())
                    stem.setSample (c, i, level * (float) (juce::int16) (samples[at] | (samples[at + 1] << 8)) / 32768.0f);

        float peak = 0.0f;

        for (int c = 0; c < 2; ++c)
            peak = juce::jmax (peak, stem.getMagnitude (c, 0, frames));

        StemCacheWriteRequest request;
        request.identityKey = "fuzz";
        request.trackFrames = frames;
        request.trackSampleRate = 44100.0;
        request.stemSampleRate = 44100.0;

        for (const auto& info : stemTable)
            stemFieldOf (request, info).makeCopyOf (stem);

        StemCacheWriteThread writer (std::move (request), session.root, session.track, {});
        // The frame count has no other use in a write trial, so it sets the space left: negative
        // counts become -1, others wrap below 2 MiB, so 2097152 gives 0 and 2097153 gives 1.
        writer.spaceLeftForTests = entry.numSamples < 0 ? -1 : entry.numSamples % ((juce::int64) 1 << 21);
        const auto result = writer.writeStems();
        outcome.taken = result.has_value() && result->ok;

        // The missing result is tested first because later branches dereference it. Changes
        // outside the cache count whether or not the write succeeded. After a failed write with no
        // link planted, an empty root may remain, but no track folder and no entry under the root.
        if (! result.has_value())
            outcome.problem = "a write that was never stopped delivered nothing";
        else if (listing (session.outside) != outsideBefore)
            outcome.problem = "a write changed a file outside the cache";
        else if (result->ok && (shape != 0 || peak > largestStemPeak))
            outcome.problem = shape != 0 ? "a write went through a link" : "a stem above +24 dBFS was written";
        else if (! result->ok && result->failure.isEmpty())
            outcome.problem = "a write failed without its reason";
        else if (! result->ok && shape == 0 && (session.track.exists() || (session.root.isDirectory() && session.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)))
            outcome.problem = "a failed write left files of its own";

        if (! outcome.holds() || ! outcome.taken)
            return outcome;

        const auto record = result->toRecord();

        for (const auto& info : stemTable)
        {
            juce::AudioBuffer<float> back;

            // The comma expression stores the problem first and then returns outcome, so the
            // message is part of what the caller gets.
            if (const auto read = StemCacheReader::readCachedStem (record, info, 2, back); ! read.ok)
                return outcome.problem = "a written stem does not read back: " + read.failure, outcome;

            // The tolerance grows with the peak once that passes 1: a peak of 4 allows 4 /
            // 4194304, about 0.00000095, while quieter stems are held to a quarter of that.
            const auto step = juce::jmax (peak, 1.0f) / 4194304.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < frames; ++i)
                    if (std::abs (back.getSample (c, i) - stem.getSample (c, i)) > step)
                        return outcome.problem = "a written stem reads back as other audio", outcome;
        }

        return outcome;
    }
}

// Must stay in step with the offsets run reads: 0, 8 and 16 for the numbers, 20 and 21 for the
// packed bytes. Bit 1 of the first packed byte stays clear, so inputs built here get a digest
// matching their content. Only points from 0 to 31 fit in the five bits left for them.
juce::MemoryBlock make (const StemFileDescriptor& entry, bool flac, const juce::MemoryBlock& file, Use use, int point)
{
    juce::MemoryOutputStream out;
    writeLittleEndian (out, entry.numSamples);
    writeLittleEndian (out, entry.sampleRate);
    writeLittleEndian (out, entry.peakScale);
    out.writeByte ((char) ((flac ? 1 : 0) | ((int) use << 2)));
    out.writeByte ((char) (2 | (point << 3)));   // a track of 3 channels
    out << file;
    return out.getMemoryBlock();
}

Outcome run (const juce::uint8* data, size_t size)
{
    Outcome outcome;

    if (size < headerBytes)
        return outcome;

    StemFileDescriptor entry;
    entry.numSamples = readLittleEndian<juce::int64> (data);
    entry.sampleRate = readLittleEndian<double> (data + 8);
    entry.peakScale = readLittleEndian<float> (data + 16);
    const auto flac = (data[20] & 1) != 0;
    const auto foreignDigest = (data[20] & 2) != 0;
    const auto use = (Use) ((data[20] >> 2) & 3);
    const auto trackChannels = 1 + (data[21] & (mostTrackChannels - 1));
    const auto point = data[21] >> 3;
    const auto fileBytes = (juce::int64) (size - headerBytes);

    // Dividing the claim avoids a product of two input-sized numbers. Negative counts and claims
    // too long for the file go on to the reader, which has to deal with them without a large
    // allocation.
    if (entry.numSamples > mostDecodedFrames && entry.numSamples / ImportLimits::maxFramesPerFileByte <= fileBytes)
        return outcome;

    const juce::MemoryBlock bytes (data + headerBytes, size - headerBytes);
    // Through a stream: the framework's digest of an empty block hands a null pointer on.
    juce::MemoryInputStream content (bytes, false);
    entry.md5 = foreignDigest ? juce::String::repeatedString ("0", 32) : juce::MD5 (content).toHexString().toLowerCase();

    if (use == Use::write)
        return write (entry, bytes, point);

    const Session session;
    plant (session.track.createDirectory());
    const auto file = StemCacheFiles::stemFlacFile (session.track, "Vocals").withFileExtension (flac ? "flac" : "wav");
    // For a link trial the bytes go outside the cache and the expected path only points at them;
    // otherwise they are written at that path directly.
    const auto placed = use == Use::link ? session.outside.getChildFile ("Vocals") : file;
    plant (placed.replaceWithData (bytes.getData(), bytes.getSize()));

    if (use == Use::link)
        plant (placed.createSymbolicLink (file, true));

    // The audio the file alone gives, to hold a read with a swap in it to.
    juce::AudioBuffer<float> alone;
    // Has to run before the swap can replace the file, and before the allocation watch starts, so
    // this extra read is not measured.
    const auto aloneTaken = use == Use::swap && StemCacheReader::readStemFile (file, entry, trackChannels, alone).ok;
    const auto other = session.outside.getChildFile ("Other");
    int asked = 0;
    const auto swap = [&]
    {
        // The reader calls this while it works; the point picks which call makes the swap, 0 being
        // the first. If the reader makes fewer calls, no swap happens and the read should match
        // the one made alone.
        if (++asked == 1 + point)
        {
            // Any other file: the first half of this one behind a word of its own.
            juce::MemoryBlock swapped ("swapped in", 10);
            swapped.append (bytes.getData(), bytes.getSize() / 2);
            plant (other.replaceWithData (swapped.getData(), swapped.getSize()) && other.moveFileTo (file));
        }

        return false;
    };

    juce::AudioBuffer<float> out;
    // Only the read under test belongs between start and stop; message building and checks come
    // after.
    AllocationWatch::start();
    const auto read = use == Use::swap ? StemCacheReader::readStemFile (file, entry, trackChannels, out, swap)
                                       : StemCacheReader::readStemFile (file, entry, trackChannels, out);
    outcome.largestAllocation = AllocationWatch::stop();
    outcome.taken = read.ok;

    const auto mostChannels = juce::jmax (2, trackChannels);
    const auto claimed = juce::jlimit ((juce::int64) 0, fileBytes * ImportLimits::maxFramesPerFileByte, entry.numSamples);
    // The larger of two needs is granted on top of the fixed part. For a 1000-byte file and 3
    // channels, a claim of 1000 frames the file can hold allows 18000 bytes more, while a negative
    // claim counts as 0 frames and leaves 8000.
    const auto allowed = fixedAllowance + (size_t) juce::jmax ((juce::int64) 8 * fileBytes, 6 * mostChannels * claimed);

    // The order matters: the shape check ensures a first channel exists, and the swap check
    // compares lengths before memcmp so it cannot run past either buffer. That comparison is bit
    // for bit, as both reads should decode the same content. If the file alone was refused, taking
    // it during a swap is a problem in itself.
    if (outcome.largestAllocation > allowed)
        outcome.problem = "an allocation of " + juce::String ((juce::int64) outcome.largestAllocation) + " bytes, above the "
                          + juce::String ((juce::int64) allowed) + " the record and the file allow";
    else if (read.ok && (out.getNumSamples() != entry.numSamples || out.getNumChannels() < 1 || out.getNumChannels() > mostChannels))
        outcome.problem = "a stem of " + juce::String (out.getNumChannels()) + " channels and " + juce::String (out.getNumSamples())
                          + " frames taken for a record of " + juce::String (entry.numSamples);
    else if (read.ok && ! allFinite (out))
        outcome.problem = "a stem taken with samples that are not finite";
    else if (read.ok && ! withinBound (out))
        outcome.problem = "a stem taken with samples above +24 dBFS";
    else if (read.ok && use == Use::link)
        outcome.problem = "a stem taken through a link";
    else if (read.ok && use == Use::swap && (! aloneTaken || alone.getNumSamples() != out.getNumSamples()
                                             || std::memcmp (alone.getReadPointer (0), out.getReadPointer (0), sizeof (float) * (size_t) out.getNumSamples()) != 0))
        outcome.problem = "a read with another file swapped in took other audio";
    else if (! read.ok && (read.failure.isEmpty() || out.getNumSamples() != 0))
        outcome.problem = "a refusal without its reason, or with audio left";

    return outcome;
}
}
