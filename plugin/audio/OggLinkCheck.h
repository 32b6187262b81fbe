#pragma once

#include <juce_core/juce_core.h>

// Walks the pages of an Ogg file (Vorbis, Opus or FLAC) before a reader sees it. A chained file (links
// one after the other) must keep one codec, channel count and sample rate over all its links: the
// readers size their buffers from the first link. The walk also tells whether the file stops
// before its last page (no end-of-stream page, or a page cut off at the end of the file), and
// whether bytes that are no page (zeros, a page whose checksum fails) stand between its pages.
class OggLinkCheck
{
public:
    struct Result
    {
        bool isOgg = false;       // false: no Vorbis or Opus stream begins near the file's start
        juce::String refusal;     // empty when accepted
        bool endsEarly = false;
        bool damaged = false;     // something that is no page stands between two of its pages
        juce::String codec;       // the first audio link's: "Vorbis", "Opus" or "FLAC"
        int channels = 0;         // the first audio link's
        int links = 0;            // audio links, one after the other
    };

    // Reads from the stream's start; leaves its position anywhere.
    static Result check (juce::InputStream& file);
};
