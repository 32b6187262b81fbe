/*
 * Compresses an image to JPEG in memory with libjpeg and then writes the bytes to a file. encode
 * checks the format, picks the colour layout and quality, and returns an empty block on failure;
 * write opens the file only after encode has produced something, so a failed compression leaves an
 * existing file as it was.
 */
#include "ReelJpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace
{
    // libjpeg ends the process on an error unless its handler jumps out.
    struct ErrorExit
    {
        // Must stay first: jumpOut casts the pointer to this member back to the whole struct.
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    };

    void jumpOut (j_common_ptr info)
    {
        std::longjmp (reinterpret_cast<ErrorExit*> (info->err)->jump, 1);
    }

    void sayNothing (j_common_ptr) {}

    // Compresses the pixels into a buffer libjpeg allocates (the caller frees it, also after a
    // failure). Nothing here has a destructor, so the jump out skips none.
    bool compress (const juce::Image::BitmapData& pixels, J_COLOR_SPACE space, int quality, unsigned char** out, unsigned long* size)
    {
        jpeg_compress_struct info {};
        ErrorExit error {};
        info.err = jpeg_std_error (&error.manager);
        error.manager.error_exit = jumpOut;
        error.manager.output_message = sayNothing;

        // An error in the calls below comes back here as a nonzero return, so this has to precede
        // them.
        if (setjmp (error.jump) != 0)
        {
            jpeg_destroy_compress (&info);
            return false;
        }

        jpeg_create_compress (&info);
        jpeg_mem_dest (&info, out, size);
        info.image_width = (JDIMENSION) pixels.width;
        info.image_height = (JDIMENSION) pixels.height;
        info.input_components = pixels.pixelStride;
        info.in_color_space = space;
        // Reads the input colour space set above and resets the quality, so it belongs between the
        // two.
        jpeg_set_defaults (&info);
        jpeg_set_quality (&info, quality, TRUE);
        info.dct_method = JDCT_ISLOW;
        info.optimize_coding = FALSE;
        jpeg_start_compress (&info, TRUE);

        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = pixels.getLinePointer ((int) info.next_scanline);
            jpeg_write_scanlines (&info, &row, 1);
        }

        jpeg_finish_compress (&info);
        jpeg_destroy_compress (&info);
        return true;
    }
}

namespace ReelJpegWriter
{
juce::MemoryBlock encode (const juce::Image& image, float quality)
{
    if (! image.isValid() || (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB))
        return {};

    // The framework keeps a pixel's channels in memory as blue, green, red (and alpha) on this platform.
    static_assert (JUCE_LITTLE_ENDIAN, "the pixel layouts below are little-endian ones");
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The X layout skips the fourth byte, so alpha is ignored.
    const auto space = image.getFormat() == juce::Image::ARGB ? JCS_EXT_BGRX : JCS_EXT_BGR;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A quality of 0.85 becomes 85, and 1.5 is clamped to 100.
    const auto compressed = compress (pixels, space, juce::jlimit (0, 100, juce::roundToInt (quality * 100.0f)), &buffer, &size);

    juce::MemoryBlock jpeg;

    if (compressed && buffer != nullptr)
        jpeg.append (buffer, (size_t) size);

    std::free (buffer);
    return jpeg;
}

bool write (const juce::Image& image, const juce::File& file, float quality)
{
    const auto jpeg = encode (image, quality);

    if (jpeg.isEmpty())
        return false;

    juce::FileOutputStream stream (file);

    // The stream opens an existing file at its end, so without the rewind and the cut the new
    // image would follow the old bytes.
    if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
        return false;

    // The stream buffers, so a failed disk write may show only in the status after the flush.
    return stream.write (jpeg.getData(), jpeg.getSize()) && (stream.flush(), stream.getStatus().wasOk());
}
}
