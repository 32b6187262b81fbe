/*
 * Checks the JPEG writer from both ends: frames encoded in memory are decoded and compared, and
 * files written to a temporary home are measured and read back. Encoding reports a refusal as an
 * empty block, writing as false.
 */
#include "export/ReelJpegWriter.h"

#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

// The reel frames' JPEG writer, read back by the framework's own JPEG reader: the frame's size and
// its colours where they are flat, in both pixel formats the frames come in; what it refuses.
TEST (ReelJpegWriter, FramesReadBackWithTheirSizeAndColours)
{
    const juce::Colour left { 0xff2060c0 }, right { 0xffe0a030 };
    struct Row { const char* name; juce::Image::PixelFormat format; int width, height; float quality; };
    const Row rows[] = {
        { "an HD frame, as the ring holds it", juce::Image::ARGB, 1080, 1920, 0.92f },
        { "a small RGB frame", juce::Image::RGB, 540, 960, 0.85f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The image starts uncleared, so the two fills below must cover it between them; the right
        // one takes width minus half, which leaves no column out at an odd width.
        juce::Image frame (row.format, row.width, row.height, false);
        frame.clear ({ 0, 0, row.width / 2, row.height }, left);
        frame.clear ({ row.width / 2, 0, row.width - row.width / 2, row.height }, right);

        const auto jpeg = ReelJpegWriter::encode (frame, row.quality);
        ASSERT_GT (jpeg.getSize(), 100u);
        const auto decoded = juce::ImageFileFormat::loadFrom (jpeg.getData(), jpeg.getSize());
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getBounds(), frame.getBounds());

        // Samples sit in the middle of each half, at x 270 and 810 for a width of 1080, far from
        // the colour edge at 540 where JPEG smears. The tolerance of 6 covers lossy rounding in
        // the flat areas.
        for (const auto& [x, expected] : { std::pair { row.width / 4, left }, std::pair { row.width * 3 / 4, right } })
        {
            const auto got = decoded.getPixelAt (x, row.height / 2);
            EXPECT_NEAR (got.getRed(), expected.getRed(), 6) << x;
            EXPECT_NEAR (got.getGreen(), expected.getGreen(), 6) << x;
            EXPECT_NEAR (got.getBlue(), expected.getBlue(), 6) << x;
        }
    }
}

TEST (ReelJpegWriter, WritesAFileAndRefusesWhatItCannotWrite)
{
    ScopedTemporaryHome home;
    juce::Image frame (juce::Image::ARGB, 64, 32, true);
    const auto file = home.getHome().getChildFile ("frame.jpg");
    file.replaceWithText (juce::String::repeatedString ("x", 100000));   // an older, longer file is replaced whole

    ASSERT_TRUE (ReelJpegWriter::write (frame, file, 0.9f));
    // Equal sizes show that nothing of the 100000 old characters is left behind the new image,
    // which a decoder alone could miss.
    EXPECT_EQ ((juce::uint64) file.getSize(), (juce::uint64) ReelJpegWriter::encode (frame, 0.9f).getSize());
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid());

    EXPECT_FALSE (ReelJpegWriter::write (frame, home.getHome().getChildFile ("missing/frame.jpg"), 0.9f)) << "a folder that is not there";
    EXPECT_TRUE (ReelJpegWriter::encode (juce::Image (juce::Image::SingleChannel, 8, 8, true), 0.9f).isEmpty());
    EXPECT_TRUE (ReelJpegWriter::encode ({}, 0.9f).isEmpty());
}
