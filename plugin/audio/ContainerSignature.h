#pragma once

#include <juce_core/juce_core.h>

// The marks at the start of media containers that the import does not read (ISO base media: MP4,
// MOV, M4A, 3GP; Matroska and WebM; AVI and other RIFF forms than WAVE; ASF; FLV; MPEG program and
// transport streams and MPEG video; RealMedia; CAF). A video holds stretches that look like MPEG
// audio frames, so such a file is refused by its mark before any frame search sees it. Reads
// memory only.
struct ContainerSignature
{
    // How many bytes of a file's start the check looks at (fewer are fine: what is missing
    // matches nothing).
    static constexpr int headBytes = 4 * 188;

    // True when head, the first bytes of a file (after any ID3 tags), is another container's mark.
    static bool marksOtherContainer (const juce::uint8* head, size_t size);
};
