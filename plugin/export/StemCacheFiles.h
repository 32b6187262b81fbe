#pragma once

#include "core/StemCacheRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <memory>

// Reading the stem cache's files back for the exports: which file holds a stem, whether it is the
// file the cache recorded (length and MD5), and its samples.
namespace StemCacheFiles
{
    // The MD5 of the file's bytes, 32 lowercase hexadecimal characters; empty when unreadable.
    juce::String computeFileMd5Hex (const juce::File& file);

    // The cached stem ("Vocals", "Drums", "Bass" or "Other"): its FLAC file when there is one,
    // else its WAV file.
    juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName);

    // A reader on the file (FLAC for ".flac", else WAV); null when missing, a folder or unreadable.
    std::unique_ptr<juce::AudioFormatReader> openStemFileReader (const juce::File& file);

    // The whole file (entry.numSamples frames) into `buffer`, the entry's peak scale taken back out.
    // False when the frame count is outside 1..2^31-1 or the file cannot be read.
    bool readStemFileIntoBuffer (const juce::File& file, const StemFileDescriptor& entry, juce::AudioBuffer<float>& buffer);

    // The file is what the entry recorded: at least one frame, an MD5, the same length and digest.
    bool matchesEntry (const juce::File& file, const StemFileDescriptor& entry);
}
