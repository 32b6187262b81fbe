/*
 * Looks up a format word in the table: the depth functions treat an unknown word as WAV, while the
 * extension and wildcard come back empty for it.
 */
#include "ExportFormats.h"

FormatBitDepths getBitDepthsForFormat (const juce::String& format)
{
    const auto& row = exportFormatOrDefault (format);
    return { row.offeredDepths(), row.qualityBased };
}

int resolveExportBitDepth (const juce::String& format, int requestedDepth, int sourceDepth, int fallbackDepth)
{
    const auto& row = exportFormatOrDefault (format);

    if (row.qualityBased)
        return 24;

    // For "flac" with no request and an 8-bit source this gives 8, which depthAtOrAbove then
    // raises to 16.
    auto depth = requestedDepth > 0 ? requestedDepth : (sourceDepth > 0 ? sourceDepth : fallbackDepth);

    if (depth <= 0)
        depth = 16;

    return row.depthAtOrAbove (depth);
}

juce::String exportFileExtension (const juce::String& format)
{
    const auto* row = exportFormatOfWord (format);
    return row != nullptr ? "." + juce::String (row->extension) : juce::String();
}

juce::String exportFileWildcard (const juce::String& format)
{
    const auto extension = exportFileExtension (format);
    return extension.isEmpty() ? juce::String() : "*" + extension;
}
