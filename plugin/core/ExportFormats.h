#pragma once

#include "ExportFormatTable.h"

// What the export formats' table (ExportFormatTable.h) says of a format's word, and the options
// every export starter takes after its own arguments.

// The depths a format offers, ascending; none for a format whose quality is not a bit depth.
struct FormatBitDepths
{
    juce::Array<int> depths;
    bool qualityBased = false;
};

// The table's depths for the word; any other word the "wav" list.
FormatBitDepths getBitDepthsForFormat (const juce::String& format);

// The depth an export writes: 24 for a quality-based format; otherwise the requested depth, else
// the source's, else `fallbackDepth`, else 16, moved to the format's first depth at or above it, or
// its largest (20 becomes 24 for "wav", 8 becomes 16 for "flac", 32 becomes 24 for "aiff").
int resolveExportBitDepth (const juce::String& format, int requestedDepth, int sourceDepth, int fallbackDepth);

// ".wav" and "*.wav" for "wav", and so on; empty for a word outside the table.
juce::String exportFileExtension (const juce::String& format);
juce::String exportFileWildcard (const juce::String& format);

// What the export dialog's choices become for every export: 0 keeps the source's rate or depth.
// The dialog's gain-stage and limiter switches arrive negated, as what the render skips.
struct ExportOptions
{
    int sampleRate = 0;
    int bitDepth = 0;
    bool includeEffectTails = false;
    bool skipGainStage = false;
    bool skipLimiter = false;

    bool operator== (const ExportOptions& o) const noexcept
    {
        return sampleRate == o.sampleRate && bitDepth == o.bitDepth && includeEffectTails == o.includeEffectTails
            && skipGainStage == o.skipGainStage && skipLimiter == o.skipLimiter;
    }
};
