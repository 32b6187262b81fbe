#pragma once

#include "core/StemCacheRecord.h"
#include "core/StemTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The stem cache's one reader: the loader, the chop export and the full export take a cached stem
// only through it. A session folder is a thing producers share, and its saved state names the
// cache files with their length, rate, scale and digest, so a cache file is read as warily as a
// file given to the import: it is opened from its folder's handle, never through a link at its
// name or its track folder's (StemCacheFiles::openStemFile), once: its digest is taken and its audio
// decoded through that one descriptor, so a file renamed over the name meanwhile is never read. It
// is read as the import reads one (regular files only, identified by its content, through a
// watched stream that a cancellation or a cut file ends), and nothing it or its record states
// sizes anything before it is checked:
//  - the record: 1 to 2^31-1 frames, a digest, a rate the import takes;
//  - the file: the recorded digest, the form its name says (FLAC, else WAV), the recorded rate and
//    length, at most max (2, the track's channels) channels, no more frames than its size can hold;
//  - what it decodes to: exactly the recorded frame count, every sample finite and, with its scale
//    taken out, within +24 dBFS (largestStemPeak), the bound beyond which the import takes samples
//    as damage.
// The decoded audio grows only as frames are decoded, so a file that claims more than it holds
// costs no more memory than what it holds, and no more time than reading it.
//
// Plain functions without shared state: any thread (the loader's reading threads, the exports).
struct StemCacheReader
{
    struct Outcome
    {
        bool ok = false;
        juce::String failure;   // why not, as a clause after the stem's name: "its file changed after it was cached"
    };

    // The file, checked against entry, into out (the file's channels, entry.numSamples frames), with
    // the entry's scale taken back out (a scale the writer cannot have applied counts as 1).
    // shouldCancel may be empty; it and the calling thread's exit request are asked before every
    // read of the file.
    static Outcome readStemFile (const juce::File& file, const StemFileDescriptor& entry, int trackChannels,
                                 juce::AudioBuffer<float>& out, const std::function<bool()>& shouldCancel = {});

    // One stem of record from its track folder (StemCacheFiles::findCachedStemFile), as
    // readStemFile reads it. Only an absolute folder path names a folder.
    static Outcome readCachedStem (const StemCacheRecord& record, const StemInfo& stem, int trackChannels,
                                   juce::AudioBuffer<float>& out, const std::function<bool()>& shouldCancel = {});
};
