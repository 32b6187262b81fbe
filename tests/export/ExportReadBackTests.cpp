#include "ExportTestKit.h"

#include "export/writers/ExportFileWriter.h"

#include <gtest/gtest.h>

using ExportTestKit::TestFolder;

namespace
{
    constexpr auto comment = "Tavik Sampler export, track A";

    // One second of stereo at 44.1 kHz in the format, written to Song.<extension>.
    juce::File writeOneSecond (const TestFolder& folder, const char* format, int bitDepth)
    {
        ExportFileWriter writer;
        writer.configure (false, (folder / "Song.out").getFullPathName(), format, comment, 2, 44100.0f, bitDepth, nullptr);

        if (! writer.writeBufferChunked (ExportTestKit::sine (2, 44100), 0) || ! writer.finish())
            return {};

        return writer.getOutputFile();
    }
}

// Every format is read back by ffprobe (container, codec, rate, channels, depth, length, comment)
// and by the format's own tool where it has one.
TEST (ExportReadBack, EveryFormatReadsBackWithItsRateDepthLengthAndComment)
{
    REQUIRE_TOOL ("ffprobe");

    struct Case
    {
        const char* format;
        int requestedDepth;
        const char* container;
        const char* codec;
        const char* bits;        // null for lossy codecs
        const char* probedRate;  // Opus decodes at 48 kHz; its header keeps the source rate
    };

    const Case cases[] = {
        { "wav",  16, "wav",  "pcm_s16le", "16", "44100" },
        { "wav",  24, "wav",  "pcm_s24le", "24", "44100" },
        { "aiff", 32, "aiff", "pcm_s24be", "24", "44100" },
        { "flac", 32, "flac", "flac",      "24", "44100" },
        { "flac", 8,  "flac", "flac",      "16", "44100" },
        { "ogg",  24, "ogg",  "vorbis",    nullptr, "44100" },
        { "opus", 24, "ogg",  "opus",      nullptr, "48000" },
        { "mp3",  24, "mp3",  "mp3",       nullptr, "44100" },
    };

    for (const auto& c : cases)
    {
        const TestFolder folder;
        const auto file = writeOneSecond (folder, c.format, c.requestedDepth);
        const auto name = juce::String (c.format) + " " + juce::String (c.requestedDepth);
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_EQ (folder.names(), juce::StringArray (file.getFileName())) << name;

        auto probed = ExportTestKit::probe (file);
        EXPECT_EQ (probed["format_name"], c.container) << name;
        EXPECT_EQ (probed["codec_name"], c.codec) << name;
        EXPECT_EQ (probed["sample_rate"], c.probedRate) << name;
        EXPECT_EQ (probed["channels"], "2") << name;
        // MP3 frames round the length up by the encoder's padding.
        EXPECT_NEAR (probed["duration"].getDoubleValue(), 1.0, 0.05) << name;

        // PCM shows its depth as bits per sample, FLAC as its raw samples' depth.
        if (c.bits != nullptr)
        {
            const auto shown = probed["bits_per_sample"] != "0" ? probed["bits_per_sample"] : probed["bits_per_raw_sample"];
            EXPECT_EQ (shown, juce::String (c.bits)) << name;
        }

        // AIFF's comment chunk is not among what ffprobe reads; sox reads it below.
        if (juce::String (c.format) != "aiff")
        {
            EXPECT_EQ (probed["tag:comment"], comment) << name;
        }
    }
}

TEST (ExportReadBack, FlacPassesTheReferenceDecodersOwnTest)
{
    REQUIRE_TOOL ("flac");
    const TestFolder folder;
    const auto file = writeOneSecond (folder, "flac", 24);

    const auto tested = ExportTestKit::runTool ("flac", { "-t", "-s", file.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.text;
}

TEST (ExportReadBack, SoxReadsTheAiffCommentAndDepth)
{
    REQUIRE_TOOL ("sox");
    const TestFolder folder;
    const auto file = writeOneSecond (folder, "aiff", 16);

    EXPECT_EQ (ExportTestKit::runTool ("sox", { "--i", "-a", file.getFullPathName() }).text.trim(), comment);
    EXPECT_EQ (ExportTestKit::runTool ("sox", { "--i", "-b", file.getFullPathName() }).text.trim(), "16");
    EXPECT_EQ (ExportTestKit::runTool ("sox", { "--i", "-s", file.getFullPathName() }).text.trim(), "44100");
}

TEST (ExportReadBack, OpusinfoReadsTheSourceRateLengthAndComment)
{
    REQUIRE_TOOL ("opusinfo");
    const TestFolder folder;
    const auto file = writeOneSecond (folder, "opus", 24);

    const auto info = ExportTestKit::runTool ("opusinfo", { file.getFullPathName() });
    EXPECT_EQ (info.exitCode, 0) << info.text;
    EXPECT_TRUE (info.text.contains ("Original sample rate: 44100 Hz")) << info.text;
    EXPECT_TRUE (info.text.contains ("Channels: 2")) << info.text;
    EXPECT_TRUE (info.text.contains ("Playback length: 0m:01.000s")) << info.text;
    EXPECT_TRUE (info.text.contains (juce::String ("COMMENT=") + comment)) << info.text;
}

TEST (ExportReadBack, Mp3IsConstant320kbpsWithItsTitle)
{
    REQUIRE_TOOL ("ffprobe");
    const TestFolder folder;
    const auto file = writeOneSecond (folder, "mp3", 24);
    auto probed = ExportTestKit::probe (file);

    EXPECT_EQ (probed["bit_rate"], "320000");
    EXPECT_EQ (probed["tag:title"], "Song");
}
