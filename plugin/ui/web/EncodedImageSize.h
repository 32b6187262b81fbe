#pragma once

#include <cstddef>
#include <optional>

// The pixel size a PNG, JPEG or GIF file declares in its header, read without decoding it, so that
// a small file claiming an enormous picture is refused before memory is set aside for it.
namespace EncodedImageSize
{
    struct Size
    {
        int width = 0;
        int height = 0;
    };

    // nullopt when the data is none of the three formats or ends before its size is given.
    std::optional<Size> read (const void* data, size_t numBytes);
}
