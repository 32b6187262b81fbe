/*
 * Finds, opens, verifies and loads the stem files of a cache folder. Reading goes through a
 * guarded stream whose failure flag is checked again after the work, since a reader or digest can
 * look complete although the stream failed beneath it. matchesEntry decides whether a file is the
 * one its entry describes, and readStemFileIntoBuffer loads the samples and undoes their scaling.
 * The functions share no state.
 */
#include "StemCacheFiles.h"

#include "audio/SafeFileInputStream.h"

#include <juce_cryptography/juce_cryptography.h>

#include <limits>

namespace StemCacheFiles
{
namespace
{
    constexpr int digestReadBlockBytes = 1 << 16;

    // In a folder named Song, the stem Vocals gives "Song - Vocals.flac".
    juce::File namedInFolder (const juce::File& folder, const juce::String& name, const char* extension)
    {
        return folder.getChildFile (folder.getFileName() + " - " + name + extension);
    }

    bool isReadableFile (const juce::File& file)
    {
        return file.getFullPathName().isNotEmpty() && file.exists() && ! file.isDirectory();
    }

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> openGuarded (const juce::File& file)
    {
        auto stream = std::make_unique<SafeAudioFileStreams::SafeFileInputStream> (file, nullptr);
        return stream->openedOk() ? std::move (stream) : nullptr;
    }
}

juce::File stemFlacFile (const juce::File& folder, const juce::String& stemName)      { return namedInFolder (folder, stemName, ".flac"); }
juce::File stemWavFile (const juce::File& folder, const juce::String& stemName)       { return namedInFolder (folder, stemName, ".wav"); }
juce::File legacyStemWavFile (const juce::File& folder, const juce::String& stemName) { return folder.getChildFile (stemName + ".wav"); }

juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName)
{
    // FLAC wins when both files exist. The older name is returned without a check, so the caller
    // must expect a file that does not exist.
    for (const auto& candidate : { stemFlacFile (folder, stemName), stemWavFile (folder, stemName) })
        if (candidate.exists() && ! candidate.isDirectory())
            return candidate;

    return legacyStemWavFile (folder, stemName);
}

std::unique_ptr<juce::AudioFormatReader> openStemFileReader (const juce::File& file)
{
    if (! isReadableFile (file))
        return nullptr;

    auto stream = openGuarded (file);

    if (stream == nullptr)
        return nullptr;

    // Kept because release() gives the stream away. It stays valid only while the reader lives, so
    // the check below tests the reader first.
    auto* guarded = stream.get();
    std::unique_ptr<juce::AudioFormat> format;

    // The extension decides, not the content: anything but .flac is read as WAV.
    if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // The format takes the stream over, and deletes it when it cannot read it.
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));

    if (reader != nullptr && guarded->hasFailed())
        return nullptr;

    return reader;
}

juce::String computeFileMd5Hex (const juce::File& file)
{
    if (! isReadableFile (file))
        return {};

    auto stream = openGuarded (file);

    if (stream == nullptr)
        return {};

    // The guarded stream fails on a file cut short, so a short read never passes as a digest. The
    // digest takes 512 bytes at a time; the buffer reads the file in larger blocks beneath it.
    juce::BufferedInputStream buffered (*stream, digestReadBlockBytes);
    const juce::MD5 digest (buffered);

    // The MD5 object cannot report a read error, so the stream is asked once the digest is done.
    if (stream->hasFailed())
        return {};

    return digest.toHexString().toLowerCase();
}

bool readStemFileIntoBuffer (const juce::File& file, const StemFileDescriptor& entry, juce::AudioBuffer<float>& buffer)
{
    // The buffer counts samples in int, so a longer entry is refused before the cast below.
    if (entry.numSamples < 1 || entry.numSamples > std::numeric_limits<int>::max())
        return false;

    const auto reader = openStemFileReader (file);

    // A longer file is accepted here and only its first numSamples are read; matchesEntry insists
    // on the exact length.
    if (reader == nullptr || reader->lengthInSamples < entry.numSamples)
        return false;

    const auto frames = (int) entry.numSamples;
    const auto channels = juce::jmax (1, (int) reader->numChannels);

    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != frames)
        buffer.setSize (channels, frames);

    if (! reader->read (&buffer, 0, frames, 0, true, true))
        return false;

    if (auto* guarded = dynamic_cast<SafeAudioFileStreams::SafeFileInputStream*> (reader->input); guarded != nullptr && guarded->hasFailed())
        return false;

    // The cache wrote the stem multiplied by its peak scale.
    if (entry.peakScale > 0.0f && entry.peakScale != 1.0f && buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
        buffer.applyGain (1.0f / entry.peakScale);

    return true;
}

bool matchesEntry (const juce::File& file, const StemFileDescriptor& entry)
{
    if (entry.numSamples < 1 || entry.md5.isEmpty())
        return false;

    const auto reader = openStemFileReader (file);

    // The header is compared first, so a file of the wrong length or rate is refused without
    // hashing all of it.
    if (reader == nullptr || reader->lengthInSamples != entry.numSamples || reader->numChannels < 1
        || entry.sampleRate <= 0.0 || ! juce::approximatelyEqual (reader->sampleRate, entry.sampleRate))
        return false;

    // The comparison is case-sensitive and the computed digest is lower case, so the entry's must
    // be too. A failed digest is empty and cannot match, as an empty entry was refused above.
    return computeFileMd5Hex (file) == entry.md5;
}

void deleteLegacyOriginalFiles (const juce::File& folder)
{
    // Covers both WAV names; a FLAC of that name stays.
    for (const auto& original : { stemWavFile (folder, "Original"), legacyStemWavFile (folder, "Original") })
        if (isReadableFile (original))
            original.deleteFile();
}
}
