/*
 * Checks the text that goes to the encoder, the progress that comes back from it, and the wording
 * shown to the user. All of it is built by functions that take plain values, so no session,
 * process or component is needed. The encoder's strings are compared character by character, since
 * another program parses them. The session tests build on the same functions: they expect this
 * concat list and this argument vector from a real run.
 */
#include "reel/ReelConcatList.h"
#include "reel/ReelEncoderCommand.h"
#include "ui/reel/ReelCanvasLayout.h"
#include "ui/reel/ReelRecorderTexts.h"

#include <gtest/gtest.h>

#include <numeric>

TEST (ReelConcatList, FramesLastUntilTheNextAndTheLastUntilTheAudioEnds)
{
    // A duration is the next frame's time minus its own, 0.05 - 0.016667 = 0.033333, and the last
    // one runs to the audio's end, 0.1 - 0.05. The last file is then named again without a
    // duration, so that each duration line has a file after it.
    EXPECT_EQ (ReelConcatList::build ({ 0.0, 0.016667, 0.05 }, 0.1),
               "file 'frame000000.jpg'\r\nduration 0.016667\r\n"
               "file 'frame000001.jpg'\r\nduration 0.033333\r\n"
               "file 'frame000002.jpg'\r\nduration 0.050000\r\n"
               "file 'frame000002.jpg'\r\n");

    // A last frame taken as the audio ends still shows for a frame's time at 30 frames a second.
    EXPECT_EQ (ReelConcatList::build ({ 2.0 }, 2.0), "file 'frame000000.jpg'\r\nduration 0.033333\r\nfile 'frame000000.jpg'\r\n");
    EXPECT_EQ (ReelConcatList::build ({}, 1.0), "");
    // Six digits are a minimum: a longer number is written in full, not cut.
    EXPECT_EQ (ReelConcatList::frameFileName (1234567), "frame1234567.jpg");
}

TEST (ReelConcatList, TenSecondsOfThreeHundredFramesAddUpToTheAudio)
{
    std::vector<double> times;

    for (int i = 0; i < 300; ++i)
        times.push_back (i / 30.0);

    const auto lines = juce::StringArray::fromLines (ReelConcatList::build (times, 10.0).trimEnd());
    // Two lines for each of 300 frames and the repeated last file make 601. Frame 299 therefore
    // stands at index 2 * 299 = 598, its duration at 599 and the repeat at 600.
    ASSERT_EQ (lines.size(), 601);
    EXPECT_EQ (lines[598], "file 'frame000299.jpg'");
    EXPECT_EQ (lines[600], "file 'frame000299.jpg'");

    double total = 0.0;

    for (const auto& line : lines)
        if (line.startsWith ("duration "))
            total += line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

    // Six decimals put each duration off by at most half a millionth, and 300 of them can add up
    // to 0.00015 s.
    EXPECT_NEAR (total, 10.0, 300 * 0.5e-6);
}

TEST (ReelEncoderCommand, TheArgumentVectorIsExactlyTheReelsCommandLine)
{
    // The output path has a space and stays one element without quotes, because the arguments are
    // a vector and not a shell line.
    const auto args = ReelEncoderCommand::arguments (juce::File ("/opt/x/ffmpeg"), juce::File ("/tmp/s/frames.txt"),
                                                     juce::File ("/tmp/s/audio.wav"), juce::File ("/home/u/Reels/Reel 1.mp4"));
    const juce::StringArray expected { "/opt/x/ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", "/tmp/s/frames.txt",
                                       "-i", "/tmp/s/audio.wav", "-vf", "scale=1080:1920:flags=lanczos,fps=30,format=yuv420p",
                                       "-c:v", "libx264", "-preset", "medium", "-crf", "17", "-c:a", "aac", "-b:a", "256k",
                                       "-shortest", "-movflags", "+faststart", "-progress", "pipe:1", "-nostats",
                                       "/home/u/Reels/Reel 1.mp4" };
    EXPECT_EQ (args, expected);
}

TEST (ReelEncoderCommand, ProgressComesFromTheLastCompleteOutTimeLine)
{
    struct Row { const char* name; juce::String output; double totalMicros; int percent; };
    // Despite its name, out_time_ms counts microseconds: 5000000 of 10.0e6 is 50 percent. Values
    // outside the length are held to 0 and 100, while -1 means that no figure can be given. A
    // cut-off last line gives -1 too, not the 10 percent of the line before: its 30 may be the
    // start of a longer number. A total of 0 gives -1 instead of a division by zero.
    const std::vector<Row> rows {
        { "half of ten seconds", "frame=1\nout_time_ms=5000000\nprogress=continue\n", 10.0e6, 50 },
        { "beyond the end", "out_time_ms=25000000\n", 10.0e6, 100 },
        { "negative", "out_time_ms=-40000\n", 10.0e6, 0 },
        { "the last line counts", "out_time_ms=1000000\nout_time_ms=3000000\n", 10.0e6, 30 },
        { "spaces around the value", "out_time_ms= 7500000 \r\n", 10.0e6, 75 },
        { "an unfinished last line", "out_time_ms=1000000\nout_time_ms=30", 10.0e6, -1 },
        { "no progress line", "Stream mapping:\n", 10.0e6, -1 },
        { "no length", "out_time_ms=1000000\n", 0.0, -1 },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ReelEncoderCommand::progressPercent (row.output, row.totalMicros), row.percent) << row.name;
}

TEST (ReelCanvasTexts, TheWatermarkShowsOneAtSignBeforeTheHandle)
{
    struct Row { const char* tag; const char* line; };
    // At signs are dropped wherever they stand, even inside d@j, and spaces only at the ends. If
    // nothing remains, the "by" part goes as well.
    const std::vector<Row> rows {
        { "", "Made in Tavik Sampler" },
        { "@", "Made in Tavik Sampler" },
        { " @@ ", "Made in Tavik Sampler" },
        { "dj", "Made in Tavik Sampler by @dj" },
        { "@@dj", "Made in Tavik Sampler by @dj" },
        { "d@j ", "Made in Tavik Sampler by @dj" },
        { "  @beat maker", "Made in Tavik Sampler by @beat maker" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ReelCanvasTexts::watermark (row.tag), row.line) << '"' << row.tag << '"';
}

TEST (ReelRecorderTexts, TheEndOfASessionIsSaidByItsCodeAndProgress)
{
    struct Row { int code; int progress; const char* text; };
    // The code decides before the progress: code 3 is a failure even at 100 percent. With code 0
    // only 100 counts as saved, and anything less was cancelled.
    const std::vector<Row> rows {
        { 0, 100, "Saved to /r/Reel.mp4" },
        { 0, 42, "Export cancelled" },
        { 0, 0, "Export cancelled" },
        { 1, 0, "Export failed: the recording session could not be set up" },
        { 2, 0, "Export failed: the recording session could not be set up" },
        { 3, 100, "Export failed: the audio could not be written (check disk space)" },
        { 4, 0, "Export failed: the video frames could not be written (check disk space)" },
        { 5, 37, "Export failed: the video encoder reported an error" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ReelRecorderTexts::endOfSession (row.code, row.progress, "/r/Reel.mp4"), row.text) << row.code << " " << row.progress;

    EXPECT_EQ (ReelRecorderTexts::recordingTime (0), "REC 0:00");
    // Two minutes and 59 seconds, the last full second before the 180 second limit.
    EXPECT_EQ (ReelRecorderTexts::recordingTime (179), "REC 2:59");
    EXPECT_EQ (ReelRecorderTexts::exporting (7), "Exporting reel... 7%");
    EXPECT_EQ (ReelRecorderTexts::producerInputText (""), "@");
    // A blank name counts as empty, so the input shows the bare at sign for the user to type
    // after.
    EXPECT_EQ (ReelRecorderTexts::producerInputText ("   "), "@");
    EXPECT_EQ (ReelRecorderTexts::producerInputText ("@dj"), "@dj");
}
