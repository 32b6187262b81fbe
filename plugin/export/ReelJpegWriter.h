#pragma once

#include <juce_graphics/juce_graphics.h>

// Writes a reel frame as a baseline JPEG through the system's libjpeg-turbo (its SIMD transform,
// one pass, no optimised Huffman tables): about a third of the framework's writer's time for an HD
// frame, whose float transform and two-pass coding took most of a frame's 33 ms. The frame's
// pixels are read as they lie (ARGB or RGB, alpha ignored: frames are opaque).
//
// Threads: any; each call is independent.
namespace ReelJpegWriter
{
    // The JPEG of the image at the quality (0..1); empty when the image is not ARGB or RGB or the
    // library reported an error.
    juce::MemoryBlock encode (const juce::Image& image, float quality);

    // encode() written into file; false when nothing was encoded or the file could not be written whole.
    bool write (const juce::Image& image, const juce::File& file, float quality);
}
