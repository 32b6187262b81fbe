#pragma once

#include "core/StemCacheRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The stem cache's files: one folder per track directly inside the session's "Stems.nosync", each
// stem in it as "<folder name> - <stem>.flac" (what the cache writes), "<folder name> - <stem>.wav"
// (an older form, still read) or "<stem>.wav" (the oldest). The stem cache's loader and writer, the
// full export and the chop export read and name the files through these, and only through these.
//
// Plain functions without shared state: any thread. Files are read through the guarded stream, so
// a file cut short or a thread asked to exit ends a read as a failure, never as a short success.
namespace StemCacheFiles
{
    // The three forms of one stem's file in folder (stemName is "Vocals", "Drums", "Bass" or "Other").
    juce::File stemFlacFile (const juce::File& folder, const juce::String& stemName);
    juce::File stemWavFile (const juce::File& folder, const juce::String& stemName);
    juce::File legacyStemWavFile (const juce::File& folder, const juce::String& stemName);

    // The file to read for a stem: the FLAC form, else the WAV form, else the oldest form (which
    // may not exist; a reader then fails on it). A form that is a folder is passed over.
    juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName);

    // A reader on the file (FLAC for ".flac", else WAV); null for an empty path, a missing file, a
    // folder, or a file the format cannot read.
    std::unique_ptr<juce::AudioFormatReader> openStemFileReader (const juce::File& file);

    // The MD5 of the file's bytes as 32 lowercase hexadecimal characters; empty when the file
    // cannot be read to its end.
    juce::String computeFileMd5Hex (const juce::File& file);

    // entry.numSamples frames from the file's start into buffer (resized to the file's channels),
    // the entry's peak scale taken back out. False when the count is outside 1..2^31-1 or the file
    // cannot be read to that length.
    bool readStemFileIntoBuffer (const juce::File& file, const StemFileDescriptor& entry, juce::AudioBuffer<float>& buffer);

    // The file is what the entry recorded: at least one frame and one channel, the entry's length,
    // rate and digest.
    bool matchesEntry (const juce::File& file, const StemFileDescriptor& entry);

    // Deletes "<folder name> - Original.wav" and "Original.wav" in the folder, files only.
    void deleteLegacyOriginalFiles (const juce::File& folder);
}
