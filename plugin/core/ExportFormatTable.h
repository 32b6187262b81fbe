#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <iterator>

// What writes an export format's files; the export writers (plugin/export/writers) switch on it.
enum class ExportWriterKind
{
    wav,         // the framework's WAV writer
    aiff,        // the framework's AIFF writer
    flac,        // the framework's FLAC writer; the comment goes in once the file is closed
    oggVorbis,   // the framework's Ogg Vorbis writer
    opus,        // libopusenc
    lameMp3      // a WAV stage that the LAME encoder converts
};

// One format an export writes. Its word is a stored format (the settings' last export format, the
// export requests) and never changes.
struct ExportFormat
{
    const char* word;             // "wav": as the settings store it and an export is asked for it
    const char* shownName;        // "Wav": its item in the export dialog's format list
    const char* extension;        // "wav": of the files it writes, without the dot
    std::array<int, 4> depths;    // the bit depths the dialog offers, ascending; 0 pads
    bool qualityBased;            // no depth to choose: the dialog says so and the render writes 24
    ExportWriterKind writer;

    juce::Array<int> offeredDepths() const
    {
        juce::Array<int> offered;

        for (const auto depth : depths)
            if (depth > 0)
                offered.add (depth);

        return offered;
    }

    // The first depth offered at or above depth, else the largest; depth itself for a format
    // that offers none.
    int depthAtOrAbove (int depth) const noexcept
    {
        auto largest = depth;

        for (const auto d : depths)
        {
            if (d <= 0)
                break;

            if (d >= depth)
                return d;

            largest = d;
        }

        return largest;
    }

    // The dialog and the settings offer MP3 only while its encoder is installed.
    bool isOffered (bool mp3EncoderInstalled) const noexcept
    {
        return writer != ExportWriterKind::lameMp3 || mp3EncoderInstalled;
    }
};

// Every export format, in the export dialog's order (its item ids are 1 and up in this order). The
// first row is the format any other word falls back to. Adding a format is a row here, plus a
// writer kind and its writer where the framework has none.
inline constexpr ExportFormat exportFormatTable[] = {
    { "wav",  "Wav",  "wav",  { 8, 16, 24, 32 }, false, ExportWriterKind::wav },
    { "mp3",  "Mp3",  "mp3",  {},                true,  ExportWriterKind::lameMp3 },
    { "ogg",  "Ogg",  "ogg",  {},                true,  ExportWriterKind::oggVorbis },
    { "flac", "Flac", "flac", { 16, 24 },        false, ExportWriterKind::flac },
    { "aiff", "Aiff", "aiff", { 8, 16, 24 },     false, ExportWriterKind::aiff },
    { "opus", "Opus", "opus", {},                true,  ExportWriterKind::opus },
};

inline constexpr int numExportFormats = (int) std::size (exportFormatTable);

namespace ExportFormatTableChecks
{
    // A quality-based format offers no depth, any other at least one, ascending.
    constexpr bool depthsAgree (const ExportFormat& format)
    {
        if (format.qualityBased)
            return format.depths[0] == 0;

        for (size_t i = 1; i < format.depths.size(); ++i)
            if (format.depths[i] != 0 && format.depths[i] <= format.depths[i - 1])
                return false;

        return format.depths[0] > 0;
    }

    constexpr bool allDepthsAgree()
    {
        for (const auto& format : exportFormatTable)
            if (! depthsAgree (format))
                return false;

        return true;
    }

    static_assert (allDepthsAgree(), "a format offers depths unless it is quality-based, ascending");
    static_assert (exportFormatTable[0].writer == ExportWriterKind::wav, "the fallback format is written as WAV");
}

// Where the format of a word stands in the table; -1 for any other word.
inline int exportFormatIndexOf (const juce::String& word)
{
    for (int i = 0; i < numExportFormats; ++i)
        if (word == exportFormatTable[i].word)
            return i;

    return -1;
}

// The format of a word; null for any other word.
inline const ExportFormat* exportFormatOfWord (const juce::String& word)
{
    const auto index = exportFormatIndexOf (word);
    return index >= 0 ? &exportFormatTable[index] : nullptr;
}

// The format of a word; the first row (WAV) for any other word.
inline const ExportFormat& exportFormatOrDefault (const juce::String& word)
{
    const auto* format = exportFormatOfWord (word);
    return format != nullptr ? *format : exportFormatTable[0];
}
