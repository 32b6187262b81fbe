#include "AudioFileIdentifier.h"

#include "ContainerSignature.h"
#include "ImportLimits.h"
#include "MpegFrameHeader.h"

#include <cstring>
#include <optional>
#include <vector>

namespace
{
using Kind = AudioFileIdentifier::Kind;

// How far into a file (after its ID3 tags) a run of MPEG frames may begin: encoders and taggers
// leave a little padding or junk before the first frame, never more.
constexpr int mpegSearchBytes = 65536;

std::vector<juce::uint8> readAt (juce::InputStream& in, juce::int64 position, int bytes)
{
    std::vector<juce::uint8> data ((size_t) juce::jmax (0, bytes));

    if (! in.setPosition (position))
        return {};

    data.resize ((size_t) juce::jmax (0, in.read (data.data(), (int) data.size())));
    return data;
}

// Taggers write one ID3v2 tag, now and then two; a file of more stacked tags is not a tagged
// audio file, and walking millions of them would keep the import at 0 % for many seconds.
constexpr int mostId3Tags = 16;

// The offset just past the ID3v2 tags at the file's start (0 when there are none).
juce::int64 skipId3Tags (juce::InputStream& in)
{
    juce::int64 position = 0;

    for (int tags = 0; tags < mostId3Tags; ++tags)
    {
        const auto header = readAt (in, position, 10);

        if (header.size() < 10 || std::memcmp (header.data(), "ID3", 3) != 0 || ((header[6] | header[7] | header[8] | header[9]) & 0x80) != 0)
            return position;

        const auto size = ((juce::int64) header[6] << 21) | ((juce::int64) header[7] << 14) | ((juce::int64) header[8] << 7) | header[9];
        position += 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
    }

    return position;
}

AudioFileIdentifier::Result found (Kind kind, juce::int64 start = 0)
{
    AudioFileIdentifier::Result result;
    result.kind = kind;
    result.start = start;
    return result;
}

AudioFileIdentifier::Result fromOgg (const OggLinkCheck::Result& ogg)
{
    auto result = found (ogg.codec == "Opus" ? Kind::opus : (ogg.codec == "FLAC" ? Kind::oggFlac : Kind::vorbis));
    result.endsEarly = ogg.endsEarly;
    result.oggLinks = ogg.links;
    result.oggDamaged = ogg.damaged;
    result.refusal = ogg.refusal;

    if (result.refusal.isEmpty())
        result.refusal = ImportLimits::checkChannels (ogg.channels);

    return result;
}

// A WAV or AIFF header at tagsEnd, positions counted from the file's start.
std::optional<AudioFileIdentifier::Result> pcmAt (juce::InputStream& file, juce::int64 tagsEnd)
{
    juce::SubregionStream afterTags (&file, tagsEnd, -1, false);
    const auto pcm = PcmHeaderCheck::check (afterTags);

    if (! pcm.isPcmContainer)
        return std::nullopt;

    auto result = found (Kind::pcm);
    result.refusal = pcm.refusal;
    result.layout = pcm.layout;
    result.layout.dataStart += tagsEnd;
    return result;
}
}

AudioFileIdentifier::Result AudioFileIdentifier::identify (juce::InputStream& file)
{
    auto refused = found (Kind::none);
    refused.refusal = notAudio;

    // What follows the ID3 tags decides, never the tags: a tag says nothing about what it heads.
    const auto tagsEnd = skipId3Tags (file);

    if (auto pcm = pcmAt (file, tagsEnd))
        return *pcm;

    // A video holds stretches that pass for MPEG frames: its container's mark refuses it first.
    const auto mark = readAt (file, tagsEnd, ContainerSignature::headBytes);

    if (ContainerSignature::marksOtherContainer (mark.data(), mark.size()))
        return refused;

    if (const auto marker = readAt (file, tagsEnd, 4); marker.size() == 4 && std::memcmp (marker.data(), "fLaC", 4) == 0)
        return found (Kind::flac, tagsEnd);

    if (const auto ogg = OggLinkCheck::check (file); ogg.isOgg)
        return fromOgg (ogg);

    const auto head = readAt (file, tagsEnd, mpegSearchBytes + MpegFrameHeader::longestRunBytes);
    const auto endsTheFile = tagsEnd + (juce::int64) head.size() >= file.getTotalLength();
    const auto run = MpegFrameHeader::findRun (head.data(), head.size(), 0, endsTheFile);

    if (run >= 0 && run <= mpegSearchBytes)
        return found (Kind::mpeg, tagsEnd + run);

    return refused;
}
