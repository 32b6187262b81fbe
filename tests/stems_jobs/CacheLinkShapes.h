#pragma once

#include "stems/StemCacheFiles.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <unistd.h>
#include <vector>

// The links a shared session may hold in its stem cache, each planted by its row, with the reason
// a cache write under it fails with. The session folder and a producer's folder outside it
// (`victim`) exist; the cache root and the track folder are made as each shape needs them.
struct CacheLinkShape
{
    const char* name;
    std::function<bool()> plant;
    const char* reason;
};

inline std::vector<CacheLinkShape> cacheLinkShapes (const juce::File& root, const juce::File& track, const juce::File& victim)
{
    return {
        { "a linked Stems.nosync", [=] { return victim.createSymbolicLink (root, true); },
          "the session's stem cache folder is a link or not a folder" },
        { "a track folder linked absolutely", [=] { return root.createDirectory() && victim.createSymbolicLink (track, true); },
          "the track's folder in the stem cache is a link" },
        { "a track folder linked relatively", [=]
          {
              return root.createDirectory()
                  && ::symlink (victim.getRelativePathFrom (root).toRawUTF8(), track.getFullPathName().toRawUTF8()) == 0;
          }, "the track's folder in the stem cache is a link" },
        { "a dangling link at a stem's name", [=]
          {
              return track.createDirectory()
                  && victim.getChildFile ("Gone.flac").createSymbolicLink (StemCacheFiles::stemFlacFile (track, "Drums"), true);
          }, "the drums stem's name in the stem cache is a link" },
        { "a link at a stem's name to a file outside", [=]
          {
              return track.createDirectory()
                  && victim.getChildFile ("Vocals.wav").createSymbolicLink (StemCacheFiles::stemWavFile (track, "Vocals"), true);
          }, "the vocals stem's name in the stem cache is a link" },
    };
}

// Takes away the last row's cache root and the producer's folder (what `outside` holds), fills
// the producer's folder `victim` in it again with four stems of their own, and plants the row.
inline bool replantCacheLink (const CacheLinkShape& row, const juce::File& root, const juce::File& outside, const juce::File& victim)
{
    root.deleteFile();
    root.deleteRecursively (false);
    outside.deleteRecursively();
    victim.createDirectory();

    for (const auto* name : { "Vocals.wav", "Drums.wav", "Bass.wav", "Other.wav" })
        if (! victim.getChildFile (name).replaceWithText (name))
            return false;

    return row.plant();
}
