#pragma once

#include "OggLinkCheck.h"
#include "PcmHeaderCheck.h"

#include <juce_core/juce_core.h>

// Decides from a file's content, never its name, which decoder may read it: WAV and AIFF by their
// RIFF, RF64 or FORM header (checked by PcmHeaderCheck), FLAC by its "fLaC" marker, Ogg by its
// pages and the codec its first packet names (checked by OggLinkCheck), MPEG audio by a run of
// consistent frames. ID3 tags at the start are skipped and what follows them decides; a tag alone
// makes nothing audio. A file marked as another container (a video, say: ContainerSignature) is
// refused before any frame search. What matches none is refused; no decoder is tried on a file that
// another signature claimed.
struct AudioFileIdentifier
{
    enum class Kind { none, pcm, flac, oggFlac, vorbis, opus, mpeg };

    struct Result
    {
        Kind kind = Kind::none;
        juce::String refusal;        // empty when a decoder may read the file
        PcmLayout layout;            // for pcm
        juce::int64 start = 0;       // for flac and mpeg: where the audio begins, after any ID3 tag
                                     // (a pcm layout counts its data from the file's start too)
        bool endsEarly = false;      // for Ogg: the page walk found the file cut
        int oggLinks = 0;            // for Ogg: how many audio links follow one another
        bool oggDamaged = false;     // for Ogg: something that is no page stands between its pages
    };

    static constexpr const char* notAudio = "not an audio file this plug-in can read";

    // Reads from the stream's start; leaves its position anywhere. A failed stream's result says
    // nothing; its caller asks the stream.
    static Result identify (juce::InputStream& file);
};
