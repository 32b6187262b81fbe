#pragma once

#include "platform/linux/RegularFileHandle.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace SafeAudioFileStreams { class SafeFileInputStream; }

// The stem cache's files: one folder per track directly inside the session's "Stems.nosync", each
// stem in it as "<folder name> - <stem>.flac" (what the cache writes), "<folder name> - <stem>.wav"
// (an older form, still read) or "<stem>.wav" (the oldest). The cache's writer, its reader
// (StemCacheReader) and the engine name the files through these, and only through these.
//
// Plain functions without shared state: any thread.
namespace StemCacheFiles
{
    // The three forms of one stem's file in folder (stemName is a stem's name, StemTable).
    juce::File stemFlacFile (const juce::File& folder, const juce::String& stemName);
    juce::File stemWavFile (const juce::File& folder, const juce::String& stemName);
    juce::File legacyStemWavFile (const juce::File& folder, const juce::String& stemName);

    // The file to read for a stem: the FLAC form, else the WAV form, else the oldest form (which
    // may not exist; the reader then fails on it). A form that is a folder is passed over.
    juce::File findCachedStemFile (const juce::File& folder, const juce::String& stemName);

    // A stem file opened from its folder: a file in a track folder of a stem-cache root from the
    // root's session folder (StemCacheFolders::openTrackFolder), any other from its own folder, and
    // in either case never through a link at the file's name. Closed when it cannot be opened so.
    RegularFileHandle openStemFile (const juce::File& file);

    // Why openStemFile could not open the file, as a clause after a stem's name ("its file is
    // missing").
    juce::String whyNotOpened (const juce::File& file);

    // The MD5 of the file's bytes as 32 lowercase hexadecimal characters; empty when the file is
    // not a regular file, cannot be read to its end, or the read was cancelled (shouldCancel, asked
    // before every read, may be empty; the calling thread's exit request counts too).
    juce::String computeFileMd5Hex (const juce::File& file, std::function<bool()> shouldCancel = {});

    // The same for a stream over a file already open, read from its position to its end.
    juce::String computeMd5Hex (SafeAudioFileStreams::SafeFileInputStream& stream);

    // Deletes "<folder name> - Original.wav" and "Original.wav" in the folder, files only.
    void deleteLegacyOriginalFiles (const juce::File& folder);
}
