/*
 * Maps a format name to its enum value, and that value to the staged file's extension and the bit
 * depth it can hold. The functions keep no state, and each has a fallback instead of an error:
 * WAV, the requested depth, or 0 bytes.
 */
#include "ExportAudioFormat.h"

namespace ExportAudioFormats
{
ExportAudioFormat fromName (const juce::String& name)
{
    // The comparison is case-sensitive, so "FLAC" in capitals falls through to WAV.
    if (name == "ogg")  return ExportAudioFormat::ogg;
    if (name == "flac") return ExportAudioFormat::flac;
    if (name == "aiff") return ExportAudioFormat::aiff;
    if (name == "mp3")  return ExportAudioFormat::mp3;
    if (name == "opus") return ExportAudioFormat::opus;
    return ExportAudioFormat::wav;
}

juce::String writerExtension (ExportAudioFormat format)
{
    switch (format)
    {
        case ExportAudioFormat::ogg:  return "ogg";
        case ExportAudioFormat::flac: return "flac";
        case ExportAudioFormat::aiff: return "aiff";
        case ExportAudioFormat::opus: return "opus";
        case ExportAudioFormat::wav:
        case ExportAudioFormat::mp3:  break;
    }

    return "wav";
}

int resolveBitDepth (ExportAudioFormat format, int requested)
{
    switch (format)
    {
        case ExportAudioFormat::flac:
            // Other depths go to the nearer end of the pair: 8 gives 16, while 20 and 32 give 24.
            return requested == 16 || requested == 24 ? requested : (requested > 16 ? 24 : 16);
        case ExportAudioFormat::aiff:
            // An unlisted depth becomes 24, even a low one: 12 gives 24, not 16.
            return requested == 8 || requested == 16 || requested == 24 ? requested : 24;
        case ExportAudioFormat::opus:
            return 32;
        case ExportAudioFormat::wav:
        case ExportAudioFormat::ogg:
        case ExportAudioFormat::mp3:
            break;
    }

    return requested;
}

int bytesPerSample (int bitDepth)
{
    switch (bitDepth)
    {
        case 8:  return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: return 0;
    }
}
}
