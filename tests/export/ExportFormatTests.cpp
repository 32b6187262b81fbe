/*
 * Checks the table of export formats and the helpers that read it, from the depths on offer to the
 * depth finally written. Words are compared exactly, and an unknown one is handled differently by
 * each helper: a null row, an index of -1, an empty extension or the wav row as default.
 */
#include "core/ExportFormats.h"

#include <gtest/gtest.h>

TEST (ExportFormats, EachFormatOffersItsDepths)
{
    struct Case { const char* format; juce::Array<int> depths; bool qualityBased; };
    const Case cases[] = {
        { "wav", { 8, 16, 24, 32 }, false }, { "flac", { 16, 24 }, false }, { "aiff", { 8, 16, 24 }, false },
        { "mp3", {}, true }, { "ogg", {}, true }, { "opus", {}, true }, { "anything", { 8, 16, 24, 32 }, false },
    };

    for (const auto& c : cases)
    {
        const auto offered = getBitDepthsForFormat (c.format);
        EXPECT_EQ (offered.depths, c.depths) << c.format;
        EXPECT_EQ (offered.qualityBased, c.qualityBased) << c.format;
    }
}

// A request of 0 takes the source's depth, then the fallback, then 16. The result moves up to the
// next depth the format offers, or down to its largest if none is higher: flac with 0 and a 32-bit
// source starts at 32, exceeds 16 and 24, and ends at 24. Quality-based formats skip all this and
// give 24.
TEST (ExportFormats, TheWrittenDepthResolvesFromTheRequestTheSourceAndTheFormat)
{
    struct Case { const char* format; int requested, source, fallback, expected; const char* name; };
    const Case cases[] = {
        { "mp3", 16, 24, 16, 24, "a quality-based format is always 24" },
        { "ogg", 0, 8, 16, 24, "ogg" },
        { "wav", 0, 24, 16, 24, "wav with 0 takes the source's depth" },
        { "wav", 0, 0, 16, 16, "an unknown source takes the last import's" },
        { "wav", 0, 0, 0, 16, "nothing known is 16" },
        { "flac", 0, 32, 16, 24, "flac with a 32-bit source is its largest, 24" },
        { "wav", 20, 16, 16, 24, "20 moves up to 24" },
        { "wav", 12, 16, 16, 16, "12 moves up to 16" },
        { "wav", 40, 16, 16, 32, "40 is the largest, 32" },
        { "flac", 8, 16, 16, 16, "8 is no flac depth" },
        { "aiff", 32, 16, 16, 24, "32 is no aiff depth" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (resolveExportBitDepth (c.format, c.requested, c.source, c.fallback), c.expected) << c.name;
}

// An unknown word gives empty text and not wav's, so "../x" can't find its way into a file name.
TEST (ExportFormats, ExtensionsAndWildcardsFollowTheFormatWord)
{
    EXPECT_EQ (exportFileExtension ("aiff"), ".aiff");
    EXPECT_EQ (exportFileWildcard ("opus"), "*.opus");
    EXPECT_EQ (exportFileExtension ("zip"), "");
    EXPECT_EQ (exportFileWildcard ("../x"), "");
}

TEST (ExportFormats, EveryRowIsFoundByItsWordAndAnyOtherWordIsWav)
{
    for (int i = 0; i < numExportFormats; ++i)
    {
        const auto& row = exportFormatTable[i];
        EXPECT_EQ (exportFormatIndexOf (row.word), i) << row.word;
        // Addresses are compared, so the lookup has to return the table's own row and not a copy.
        EXPECT_EQ (&exportFormatOrDefault (row.word), &row) << row.word;
        EXPECT_EQ (exportFileExtension (row.word), "." + juce::String (row.extension)) << row.word;
        EXPECT_EQ (getBitDepthsForFormat (row.word).depths, row.offeredDepths()) << row.word;
    }

    // Case and spaces count, so "WAV" and "mp3 " are as unknown as "zip".
    for (const auto* word : { "", "WAV", "zip", "mp3 " })
    {
        EXPECT_EQ (exportFormatOfWord (word), nullptr) << word;
        EXPECT_EQ (exportFormatIndexOf (word), -1) << word;
        EXPECT_STREQ (exportFormatOrDefault (word).word, "wav") << word;
    }
}

TEST (ExportFormats, OnlyMp3WaitsForItsEncoder)
{
    // The argument says whether the MP3 encoder is available.
    for (const auto& row : exportFormatTable)
    {
        EXPECT_TRUE (row.isOffered (true)) << row.word;
        EXPECT_EQ (row.isOffered (false), juce::String (row.word) != "mp3") << row.word;
    }
}
