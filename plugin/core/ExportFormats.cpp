#include "ExportFormats.h"

FormatBitDepths getBitDepthsForFormat (const juce::String& format)
{
    if (format == "mp3" || format == "ogg" || format == "opus")
        return { {}, true };

    if (format == "flac")
        return { { 16, 24 }, false };

    if (format == "aiff")
        return { { 8, 16, 24 }, false };

    return { { 8, 16, 24, 32 }, false };
}

int resolveExportBitDepth (const juce::String& format, int requestedDepth, int sourceDepth, int fallbackDepth)
{
    const auto offered = getBitDepthsForFormat (format);

    if (offered.qualityBased)
        return 24;

    auto depth = requestedDepth > 0 ? requestedDepth : (sourceDepth > 0 ? sourceDepth : fallbackDepth);

    if (depth <= 0)
        depth = 16;

    for (const auto d : offered.depths)
        if (d >= depth)
            return d;

    return offered.depths.getLast();
}

juce::String exportFileExtension (const juce::String& format)
{
    static const juce::StringArray formats { "wav", "mp3", "ogg", "flac", "aiff", "opus" };
    return formats.contains (format) ? "." + format : juce::String();
}

juce::String exportFileWildcard (const juce::String& format)
{
    const auto extension = exportFileExtension (format);
    return extension.isEmpty() ? juce::String() : "*" + extension;
}
