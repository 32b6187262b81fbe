#include "StemCacheFuzzInput.h"

#include "AllocationWatch.h"

#include "audio/ImportLimits.h"
#include "effects/NonFiniteGuard.h"
#include "stems/StemCacheReader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace StemCacheFuzzInput
{
namespace
{
    constexpr int mostTrackChannels = 8;

    // Records past this length decode on without telling anything new, at a cost that grows with
    // them; a longer claim still runs when the file's size cannot hold it.
    constexpr juce::int64 mostDecodedFrames = (juce::int64) 1 << 22;

    // The reader's chunk, the digest's and the stream's blocks, a decoder's frame.
    constexpr size_t fixedAllowance = 2 * 1024 * 1024;

    template <typename Value>
    Value readLittleEndian (const juce::uint8* at)
    {
        juce::uint64 bits = 0;

        for (size_t i = sizeof (Value); i-- > 0;)
            bits = (bits << 8) | at[i];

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
    // removed as the process ends. In memory where the system offers it: a disk's file system
    // writes a file replaced by a rename out at once, which would cost more than the read.
    juce::File memoryOrTemporaryFolder()
    {
        const juce::File shared ("/dev/shm");
        return shared.isDirectory() && shared.hasWriteAccess() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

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
}

juce::MemoryBlock make (const StemFileDescriptor& entry, bool flac, const juce::MemoryBlock& file)
{
    juce::MemoryOutputStream out;
    writeLittleEndian (out, entry.numSamples);
    writeLittleEndian (out, entry.sampleRate);
    writeLittleEndian (out, entry.peakScale);
    out.writeByte ((char) (flac ? 1 : 0));
    out.writeByte (2);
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
    const auto trackChannels = 1 + data[21] % mostTrackChannels;
    const auto fileBytes = (juce::int64) (size - headerBytes);

    if (entry.numSamples > mostDecodedFrames && entry.numSamples / ImportLimits::maxFramesPerFileByte <= fileBytes)
        return outcome;

    const juce::MemoryBlock bytes (data + headerBytes, size - headerBytes);
    // Through a stream: the framework's digest of an empty block hands a null pointer on.
    juce::MemoryInputStream content (bytes, false);
    entry.md5 = foreignDigest ? juce::String::repeatedString ("0", 32) : juce::MD5 (content).toHexString().toLowerCase();

    const auto file = inputFolder().getChildFile (flac ? "Track 1 - Vocals.flac" : "Track 1 - Vocals.wav");

    if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
        std::abort();   // the target's own folder: failing to fill it is no finding about the input

    juce::AudioBuffer<float> out;
    AllocationWatch::start();
    const auto read = StemCacheReader::readStemFile (file, entry, trackChannels, out);
    outcome.largestAllocation = AllocationWatch::stop();
    outcome.taken = read.ok;

    const auto mostChannels = juce::jmax (2, trackChannels);
    const auto claimed = juce::jlimit ((juce::int64) 0, fileBytes * ImportLimits::maxFramesPerFileByte, entry.numSamples);
    const auto allowed = fixedAllowance + (size_t) juce::jmax ((juce::int64) 8 * fileBytes, 6 * mostChannels * claimed);

    if (outcome.largestAllocation > allowed)
        outcome.problem = "an allocation of " + juce::String ((juce::int64) outcome.largestAllocation) + " bytes, above the "
                          + juce::String ((juce::int64) allowed) + " the record and the file allow";
    else if (read.ok && (out.getNumSamples() != entry.numSamples || out.getNumChannels() < 1 || out.getNumChannels() > mostChannels))
        outcome.problem = "a stem of " + juce::String (out.getNumChannels()) + " channels and " + juce::String (out.getNumSamples())
                          + " frames taken for a record of " + juce::String (entry.numSamples);
    else if (read.ok && ! allFinite (out))
        outcome.problem = "a stem taken with samples that are not finite";
    else if (! read.ok && (read.failure.isEmpty() || out.getNumSamples() != 0))
        outcome.problem = "a refusal without its reason, or with audio left";

    return outcome;
}
}
