#pragma once

#include <juce_core/juce_core.h>

// The six formats an export writes, and what each writes them with.
enum class ExportAudioFormat
{
    wav = 0,
    ogg = 1,
    flac = 2,
    aiff = 3,
    mp3 = 4,
    opus = 5
};

namespace ExportAudioFormats
{
    // "wav", "ogg", "flac", "aiff", "mp3", "opus"; any other name is WAV.
    ExportAudioFormat fromName (const juce::String& name);

    // The extension of the files the format writer produces: MP3 is staged as WAV.
    juce::String writerExtension (ExportAudioFormat format);

    // The bit depth actually written: FLAC holds 16 or 24, AIFF 8, 16 or 24, Opus is float (32).
    int resolveBitDepth (ExportAudioFormat format, int requestedBitDepth);

    // Bytes one sample takes at that depth (8, 16, 24 or 32 bits); 0 for any other depth.
    int bytesPerSample (int bitDepth);
}
