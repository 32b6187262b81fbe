#include "ContainerSignature.h"

#include <cstring>

namespace
{
bool startsWith (const juce::uint8* head, size_t size, size_t offset, const void* mark, size_t length)
{
    return offset + length <= size && std::memcmp (head + offset, mark, length) == 0;
}

// ISO base media (and the QuickTime files before it): a box's size, then its type.
bool isoBaseMedia (const juce::uint8* head, size_t size)
{
    for (const auto* box : { "ftyp", "moov", "mdat", "wide", "free", "skip" })
        if (startsWith (head, size, 4, box, 4))
            return true;

    return false;
}

// RIFF holds WAVE, which the header check reads, and AVI, WebP, MIDI and more, which it does not.
bool otherRiffForm (const juce::uint8* head, size_t size)
{
    return (startsWith (head, size, 0, "RIFF", 4) && size >= 12 && ! startsWith (head, size, 8, "WAVE", 4))
           || startsWith (head, size, 0, "RIFX", 4);
}

// A transport stream's 188-byte packets each begin with 0x47.
bool mpegTransportStream (const juce::uint8* head, size_t size)
{
    for (size_t packet = 0; packet < 4; ++packet)
        if (packet * 188 >= size || head[packet * 188] != 0x47)
            return false;

    return true;
}
}

bool ContainerSignature::marksOtherContainer (const juce::uint8* head, size_t size)
{
    static constexpr juce::uint8 matroska[] = { 0x1a, 0x45, 0xdf, 0xa3 };
    static constexpr juce::uint8 asf[] = { 0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11, 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c };
    static constexpr juce::uint8 flv[] = { 'F', 'L', 'V', 0x01 };
    static constexpr juce::uint8 mpegProgramStream[] = { 0x00, 0x00, 0x01, 0xba };
    static constexpr juce::uint8 mpegVideoSequence[] = { 0x00, 0x00, 0x01, 0xb3 };
    static constexpr juce::uint8 mpeg4VisualSequence[] = { 0x00, 0x00, 0x01, 0xb0 };

    const auto marked = [head, size] (const auto& mark) { return startsWith (head, size, 0, mark, sizeof (mark)); };

    return isoBaseMedia (head, size) || otherRiffForm (head, size) || mpegTransportStream (head, size)
           || marked (matroska) || marked (asf) || marked (flv) || marked (mpegProgramStream) || marked (mpegVideoSequence)
           || marked (mpeg4VisualSequence) || startsWith (head, size, 0, ".RMF", 4) || startsWith (head, size, 0, "caff", 4);
}
