#include "StemCacheFiles.h"

#include "audio/SafeFileInputStream.h"

#include <juce_cryptography/juce_cryptography.h>

namespace StemCacheFiles
{
namespace
{
    constexpr int digestReadBlockBytes = 1 << 16;

    juce::File namedInFolder (const juce::File& folder, const juce::String& name, const char* extension)
    {
        return folder.getChildFile (folder.getFileName() + " - " + name + extension);
    }

    bool isReadableFile (const juce::File& file)
    {
        return file.getFullPathName().isNotEmpty() && file.exists() && ! file.isDirectory();
    }
}

juce::File stemFlacFile (const juce::File& folder, const juce::String& stemName)      { return namedInFolder (folder, stemName, ".flac"); }
juce::File stemWavFile (const juce::File& folder, const juce::String& stemName)       { return namedInFolder (folder, stemName, ".wav"); }
juce::File legacyStemWavFile (const juce::File& folder, const juce::String& stemName) { return folder.getChildFile (stemName + ".wav"); }

juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName)
{
    for (const auto& candidate : { stemFlacFile (folder, stemName), stemWavFile (folder, stemName) })
        if (candidate.exists() && ! candidate.isDirectory())
            return candidate;

    return legacyStemWavFile (folder, stemName);
}

juce::String computeFileMd5Hex (const juce::File& file, std::function<bool()> shouldCancel)
{
    if (! isReadableFile (file))
        return {};

    // The guarded stream opens regular files only and fails on a file cut short, so a short read
    // never passes as a digest. The digest takes 512 bytes at a time; the buffer reads the file in
    // larger blocks beneath it.
    SafeAudioFileStreams::SafeFileInputStream stream (file, std::move (shouldCancel));

    if (! stream.openedOk())
        return {};

    juce::BufferedInputStream buffered (stream, digestReadBlockBytes);
    const juce::MD5 digest (buffered);

    if (stream.hasFailed())
        return {};

    return digest.toHexString().toLowerCase();
}

void deleteLegacyOriginalFiles (const juce::File& folder)
{
    for (const auto& original : { stemWavFile (folder, "Original"), legacyStemWavFile (folder, "Original") })
        if (isReadableFile (original))
            original.deleteFile();
}
}
