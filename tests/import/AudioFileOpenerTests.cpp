/*
 * Checks that opening an audio file picks a decoder by content and that the decoded audio matches
 * what the file was made from. The fixture writes a WAV of known tones into a temporary folder;
 * tests then turn a WAV into other formats with command-line encoders, open the results and
 * compare samples, tones, lengths or channel order. One table of encodings drives four of the
 * tests, and two of those depend on its order. Where an encoder is not installed, its row prints a
 * skip line and the loop goes on, so a passing run may have covered fewer formats. The remaining
 * tests cover unreadable files, a huge hand-written AIFF and 64-channel Opus.
 */
#include "audio/AudioFileIdentifier.h"
#include "audio/AudioFileOpener.h"
#include "import/ImportTestFiles.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace ImportTestFiles;

namespace
{
// The source lasts exactly one second, so a lossless copy has 44,100 frames and a format decoded
// at 48 kHz has 48,000.
constexpr double sourceRate = 44100.0;
constexpr int sourceLength = 44100;

// One encoded test file: how it is made from the source WAV and what reading it must give.
struct Encoding
{
    const char* name;
    const char* tool;          // the encoder it needs; empty for files written here
    // The part after the last dot is also passed to sox as the output type, so it must name a
    // format sox knows.
    juce::String fileName;
    double sampleRate;
    // Counted in frames at sampleRate above, not at the source's rate. The MP3 row accepts 44,100
    // to 47,100 frames, while equal bounds demand an exact length.
    int minLength, maxLength;  // lossy encoders pad and delay
    // Selects the check in expectTones: sample by sample when true, by tone and level when false.
    bool lossless;
};

// The order is relied on: one test keeps a parallel list of expected kinds, another picks rows by
// index. A new row needs a matching kind, and inserting one before the end shifts the indices.
const Encoding encodings[] = {
    { "WAV", "", "tones.wav", 44100.0, sourceLength, sourceLength, true },
    { "AIFF", "sox", "tones.aiff", 44100.0, sourceLength, sourceLength, true },
    { "FLAC", "sox", "tones.flac", 44100.0, sourceLength, sourceLength, true },
    { "Ogg Vorbis", "sox", "tones.ogg", 44100.0, sourceLength, sourceLength, false },
    { "Opus", "opusenc", "tones.opus", 48000.0, 48000, 48000, false },
    { "MP3", "lame", "tones.mp3", 44100.0, sourceLength, sourceLength + 3000, false },
};

class AudioFileOpenerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps gtest from running the test body, so no test works with a source
    // that was not written.
    void SetUp() override
    {
        ASSERT_TRUE (writeWav (source, makeTones (2, sourceLength, sourceRate), sourceRate));
    }

    // Encodes the source into the encoding's file; false when its encoder is missing.
    bool make (const Encoding& e, const juce::File& target) { return make (e, target, source); }

    // A failed copy, a missing encoder, a failed run and an empty output all give false, and the
    // callers treat them alike by skipping the row.
    bool make (const Encoding& e, const juce::File& target, const juce::File& from)
    {
        const juce::String tool (e.tool);

        // The source already is a WAV, so a plain copy serves as its encoding.
        if (tool.isEmpty())
            return from.copyFileTo (target);

        const auto exe = findExecutable (tool);

        // A default-constructed File stands for "nothing found".
        if (exe == juce::File())
            return false;

        juce::StringArray args { exe.getFullPathName() };

        // The type for sox comes from the table's file name, not from the target: "tones.flac"
        // gives "flac" whatever the target is called.
        if (tool == "sox")
            args.addArray ({ "-q", from.getFullPathName(), "-t", e.fileName.fromLastOccurrenceOf (".", false, false), target.getFullPathName() });
        else if (tool == "opusenc")
            args.addArray ({ "--quiet", "--bitrate", "128", from.getFullPathName(), target.getFullPathName() });
        else if (tool == "lame")
            args.addArray ({ "--quiet", "-b", "192", from.getFullPathName(), target.getFullPathName() });

        return runTool (args) && target.getSize() > 0;
    }

    // Keeps only the decoder and drops the refusal text; a test that needs the reason calls
    // openAudioFile itself. Without a second argument the cancel callback is empty.
    std::unique_ptr<AudioFileDecoder> open (const juce::File& file, std::function<bool()> cancel = {})
    {
        return openAudioFile (file, std::move (cancel)).decoder;
    }

    // Must stay declared before source, whose initialiser uses it: members are initialised in
    // declaration order.
    TemporaryFolder folder;
    juce::File source = folder.file ("source.wav");
};

// Reads the decoder to its end, so it can be used once per decoder. Format and length are checked
// for every encoding, the content according to the lossless flag.
void expectTones (AudioFileDecoder& decoder, const Encoding& e)
{
    const auto& format = decoder.getFormat();
    EXPECT_EQ (format.channels, 2);
    EXPECT_EQ (format.sampleRate, e.sampleRate);

    const auto audio = decodeAll (decoder);
    const auto length = audio.getNumSamples();
    EXPECT_GE (length, e.minLength);
    EXPECT_LE (length, e.maxLength);
    EXPECT_FALSE (decoder.getReport().streamFailed);
    EXPECT_FALSE (decoder.getReport().endsEarly);
    EXPECT_TRUE (decoder.getReport().refusal.isEmpty());

    if (e.lossless)
    {
        // Generated with the same arguments as the source in SetUp, so any difference comes from
        // encoding or decoding. The tolerance below is one step of 16-bit audio.
        const auto expected = makeTones (2, sourceLength, sourceRate);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (audio.getSample (c, i), expected.getSample (c, i), 1.0f / 32768.0f) << "channel " << c << " sample " << i;
    }
    else
    {
        // Lossy codecs delay and colour the signal; each channel must still be its own tone.
        for (int c = 0; c < 2; ++c)
        {
            // Only the middle half is measured, which keeps encoder padding and delay at the ends
            // out of the result: for 44,100 frames it starts at 11,025 and spans 22,050.
            const auto* middle = audio.getReadPointer (c, length / 4);
            // Channel 0 must hold 220 Hz and channel 1 440 Hz, so swapped or mixed channels fail.
            // The decoded rate is passed because Opus comes back at 48 kHz, where the same tone
            // spans more samples per cycle.
            EXPECT_GT (toneShare (middle, length / 2, 220.0 * (c + 1), format.sampleRate), 0.95) << "channel " << c;
            EXPECT_NEAR (audio.getMagnitude (c, length / 4, length / 2), 0.5f, 0.05f) << "channel " << c;
        }
    }
}
}

TEST_F (AudioFileOpenerTest, TheContentDecidesTheDecoder)
{
    using Kind = AudioFileIdentifier::Kind;
    // Parallel to encodings, row by row. WAV and AIFF share one kind, while Vorbis and Opus must
    // be told apart although both sit in an Ogg container.
    const Kind kinds[] = { Kind::pcm, Kind::pcm, Kind::flac, Kind::vorbis, Kind::opus, Kind::mpeg };

    for (size_t i = 0; i < std::size (encodings); ++i)
    {
        const auto& e = encodings[i];
        SCOPED_TRACE (e.name);
        const auto file = folder.file (e.fileName);

        if (! make (e, file))
        {
            // GTEST_SKIP would return from the whole test; printing and continuing lets the other
            // formats still be checked.
            std::cout << "[  SKIPPED ] " << e.name << ": encoder \"" << e.tool << "\" not found on PATH\n";
            continue;
        }

        juce::FileInputStream in (file);
        const auto content = AudioFileIdentifier::identify (in);
        EXPECT_EQ (content.kind, kinds[i]);
        EXPECT_TRUE (content.refusal.isEmpty()) << content.refusal;
    }
}

TEST_F (AudioFileOpenerTest, ReadsEveryFormatMadeByTheSystemEncoders)
{
    for (const auto& e : encodings)
    {
        SCOPED_TRACE (e.name);
        const auto file = folder.file (e.fileName);

        if (! make (e, file))
        {
            std::cout << "[  SKIPPED ] " << e.name << ": encoder \"" << e.tool << "\" not found on PATH\n";
            continue;
        }

        auto decoder = open (file);
        // Fatal because the decoder is dereferenced next. It ends the whole test, so the formats
        // after a failing one are not tried.
        ASSERT_NE (decoder, nullptr);
        expectTones (*decoder, e);
    }
}

TEST_F (AudioFileOpenerTest, AFileWithAnotherFormatsExtensionIsStillRead)
{
    // The encoding is an index into the table at the top: 4 is Opus, which here gets the .ogg name
    // that the Vorbis row uses.
    struct Row { const char* name; int encoding; const char* misleadingName; };
    const Row rows[] = {
        { "FLAC named .wav", 2, "flac.wav" },
        { "Opus named .ogg", 4, "opus.ogg" },
        { "MP3 named .aif", 5, "mp3.aif" },
        { "WAV without extension", 0, "wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto& e = encodings[row.encoding];
        const auto file = folder.file (row.misleadingName);

        // Encoded under the proper name first and renamed afterwards, so the misleading name
        // reaches only the opener and never the encoder.
        if (! make (e, folder.file (e.fileName)) || ! folder.file (e.fileName).moveFileTo (file))
        {
            std::cout << "[  SKIPPED ] " << row.name << ": encoder \"" << e.tool << "\" not found on PATH\n";
            continue;
        }

        auto decoder = open (file);
        ASSERT_NE (decoder, nullptr);
        expectTones (*decoder, e);
    }
}

TEST_F (AudioFileOpenerTest, FilesNoFormatCanReadGiveNoDecoder)
{
    const auto text = folder.file ("notes.wav");
    // 17 characters repeated 2,000 times make 34,000, so a lack of data is not what gets this file
    // refused.
    text.replaceWithText (juce::String::repeatedString ("not audio at all\n", 2000));

    const auto empty = folder.file ("empty.flac");
    empty.create();

    struct Row { const char* name; juce::File file; juce::String refusal; };
    // Two outcomes are kept apart: a file that can be read but is not recognised gives the
    // notAudio text, while a missing file or a folder gives no decoder and an empty refusal.
    const Row rows[] = {
        { "text named .wav", text, AudioFileIdentifier::notAudio },
        { "empty file", empty, AudioFileIdentifier::notAudio },
        { "missing file", folder.file ("missing.mp3"), {} },
        { "folder", source.getParentDirectory(), {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto opening = openAudioFile (row.file, {});
        EXPECT_EQ (opening.decoder, nullptr);
        EXPECT_EQ (opening.refusal, row.refusal);
    }
}

TEST_F (AudioFileOpenerTest, ACancelledStreamGivesNoDecoderAndFailsDecoding)
{
    // Long enough that reading it needs the stream again after the reader was built.
    const auto longSource = folder.file ("long.wav");
    // Ten seconds, 441,000 frames.
    const int longLength = 10 * (int) sourceRate;
    ASSERT_TRUE (writeWav (longSource, makeTones (2, longLength, sourceRate), sourceRate));

    for (const auto& e : encodings)
    {
        SCOPED_TRACE (e.name);
        const auto file = folder.file ("long-" + e.fileName);

        if (! make (e, file, longSource))
        {
            std::cout << "[  SKIPPED ] " << e.name << ": encoder \"" << e.tool << "\" not found on PATH\n";
            continue;
        }

        // This callback reports a cancel from its first call, so opening itself has to fail.
        EXPECT_EQ (open (file, [] { return true; }), nullptr) << "cancelled before the header was read";

        // The callback holds a reference to this flag, so it is declared before the decoder and
        // outlives it.
        std::atomic<bool> cancel { false };
        auto decoder = open (file, [&] { return cancel.load(); });
        ASSERT_NE (decoder, nullptr);

        cancel = true;
        const auto audio = decodeAll (*decoder);
        // A full Opus decode would give 480,000 frames at 48 kHz, so staying below 441,000 shows
        // an early stop there too.
        EXPECT_LT (audio.getNumSamples(), longLength) << "decoding stops within a block or so";
        EXPECT_TRUE (decoder->getReport().streamFailed) << "the importer checks this after every chunk";
    }
}

// ChannelOrder: a 5.1 and a 7.1 source with a tone of its own in each channel, written in the WAV
// order and encoded by tools that no one here wrote: channel k of what the import decodes holds
// the same tone in every format. Opus codes the LFE channel band-limited, so its tone is the
// lowest. A row whose encoder is missing skips and names it.
TEST_F (AudioFileOpenerTest, FiveOneAndSevenOneSourcesKeepTheirChannelsInEveryFormat_ChannelOrder)
{
    // Per WAV channel: FL, FR, C, LFE, then the rears and sides.
    constexpr double toneHz[] = { 330.0, 440.0, 550.0, 110.0, 660.0, 770.0, 880.0, 990.0 };

    struct Row { const char* name; const char* tool; const char* extension; };
    const Row rows[] = {
        { "WAV", "", "wav" },
        { "FLAC", "sox", "flac" },
        { "Opus", "opusenc", "opus" },
        { "Ogg Vorbis", "oggenc", "ogg" },
    };

    // 5.1 uses the first six tones and 7.1 all eight, so the 110 Hz LFE tone sits at index 3 in
    // both.
    for (const auto channels : { 6, 8 })
    {
        juce::AudioBuffer<float> tones (channels, sourceLength);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < sourceLength; ++i)
                tones.setSample (c, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * toneHz[c] * i / sourceRate));

        const auto wav = folder.file ("tones" + juce::String (channels) + ".wav");
        ASSERT_TRUE (writeWav (wav, tones, sourceRate));

        for (const auto& row : rows)
        {
            const auto what = juce::String (channels == 6 ? "5.1 " : "7.1 ") + row.name;
            SCOPED_TRACE (what);
            const juce::String tool (row.tool);
            // The row without a tool decodes this source directly, which checks the WAV order
            // itself before any encoder is involved.
            auto file = wav;

            if (tool.isNotEmpty())
            {
                const auto exe = findExecutable (tool);

                if (exe == juce::File())
                {
                    std::cout << "[  SKIPPED ] " << what << ": encoder \"" << row.tool << "\" not found on PATH\n";
                    continue;
                }

                file = wav.withFileExtension (row.extension);
                // No type is passed to sox here, so it goes by the extension of the output name.
                // The oggenc call names its output with -o ahead of the input; the other two take
                // input, then output.
                const auto args = tool == "sox"     ? juce::StringArray { exe.getFullPathName(), "-q", wav.getFullPathName(), file.getFullPathName() }
                                : tool == "oggenc" ? juce::StringArray { exe.getFullPathName(), "--quiet", "-o", file.getFullPathName(), wav.getFullPathName() }
                                                   : juce::StringArray { exe.getFullPathName(), "--quiet", wav.getFullPathName(), file.getFullPathName() };
                // Once the encoder has been found, a failed run is a test failure and not a skip.
                ASSERT_TRUE (runTool (args));
            }

            auto decoder = open (file);
            ASSERT_NE (decoder, nullptr);
            // Fatal because the loops below index this many channels in the decoded audio.
            ASSERT_EQ (decoder->getFormat().channels, channels);

            const auto audio = decodeAll (*decoder);
            const auto length = audio.getNumSamples();

            for (int c = 0; c < channels; ++c)
            {
                int heard = -1;

                // Tries every tone instead of only the expected one, so a failure can name the
                // source channel that ended up here; -1 means no tone was dominant.
                for (int k = 0; k < channels; ++k)
                    if (toneShare (audio.getReadPointer (c, length / 4), length / 2, toneHz[k], decoder->getFormat().sampleRate) > 0.9)
                        heard = k;

                EXPECT_EQ (heard, c) << "channel " << c << " holds the tone of source channel " << heard;
            }
        }
    }
}

TEST_F (AudioFileOpenerTest, AnAiffPastTwoGigabytesOpensAndReadsItsSamples)
{
    // 2.2 GB of 16-bit stereo, sparse on disk: a header, then the first frames, then a hole.
    constexpr juce::int64 frames = 550'000'000;
    // 2,200,000,000 bytes lie above the signed 32-bit limit of 2,147,483,647 but below the
    // unsigned one of 4,294,967,295, so the chunk sizes are right only when read as unsigned.
    constexpr juce::int64 dataBytes = frames * 4;
    const auto first = makeTones (2, 4096, 48000.0);

    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    // Counts all that follows this field: 4 for the form type, 26 for the COMM chunk, 16 for the
    // SSND header and its two fields, then the samples. The cast through uint32 keeps the bit
    // pattern.
    out.writeIntBigEndian ((int) (juce::uint32) (4 + 26 + 16 + dataBytes));
    out.write ("AIFF", 4);
    out.write ("COMM", 4);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian (16);
    out.write ("\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00", 10);   // 48,000 as an 80-bit float
    out.write ("SSND", 4);
    // The extra 8 bytes are the offset and block-size fields written next; both are zero, so
    // samples follow immediately.
    out.writeIntBigEndian ((int) (juce::uint32) (8 + dataBytes));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);

    for (int i = 0; i < first.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            out.writeShortBigEndian ((short) std::lround (first.getSample (c, i) * 32767.0f));

    const auto file = folder.file ("big.aiff");
    {
        // The enclosing braces close the stream, and so flush it, before the size is checked and
        // the file is opened.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        stream.write (out.getData(), out.getDataSize());
        // Writing one byte at the last position extends the file to its full length without
        // writing the samples between.
        ASSERT_TRUE (stream.setPosition (12 + 26 + 16 + dataBytes - 1));
        stream.writeByte (0);
    }
    ASSERT_EQ (file.getSize(), 12 + 26 + 16 + dataBytes);

    auto decoder = open (file);
    ASSERT_NE (decoder, nullptr);
    EXPECT_EQ (decoder->getFormat().statedFrames, frames);
    EXPECT_EQ (decoder->getFormat().minimumFrames, frames);

    // Only the first 4,096 frames are decoded, exactly those written before the hole; decoding
    // everything would mean reading over two gigabytes.
    juce::AudioBuffer<float> chunk (2, 4096);
    ASSERT_EQ (decoder->decode (chunk.getArrayOfWritePointers(), 4096), 4096);

    // Two 16-bit steps of tolerance leave room for scaling by 32,767 and rounding when the samples
    // were written.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (chunk.getSample (c, i), first.getSample (c, i), 1.0f / 16384.0f) << "channel " << c << " frame " << i;
}

TEST_F (AudioFileOpenerTest, SixtyFourChannelOpusDecodesAsAnotherDecoderDoes)
{
    // opusenc writes more than 8 channels with channel mapping 255, which libopusfile leaves out;
    // ffmpeg's own Opus decoder is the reference.
    const auto opusenc = findExecutable ("opusenc"), ffmpeg = findExecutable ("ffmpeg");

    if (opusenc == juce::File() || ffmpeg == juce::File())
    {
        std::cout << "[  SKIPPED ] opusenc or ffmpeg not found on PATH\n";
        return;
    }

    const auto wav = folder.file ("64.wav"), opus = folder.file ("64.opus"), raw = folder.file ("64.raw");
    // 9,600 frames at 48 kHz are 0.2 seconds, already at the rate Opus decodes to.
    ASSERT_TRUE (writeWav (wav, makeTones (64, 9600, 48000.0), 48000.0));
    ASSERT_TRUE (runTool ({ opusenc.getFullPathName(), "--quiet", wav.getFullPathName(), opus.getFullPathName() }));
    // The output is headerless interleaved 32-bit float, so the file can be compared as a plain
    // array of samples.
    ASSERT_TRUE (runTool ({ ffmpeg.getFullPathName(), "-loglevel", "error", "-y", "-i", opus.getFullPathName(), "-f", "f32le",
                            "-acodec", "pcm_f32le", raw.getFullPathName() }));

    auto decoder = open (opus);
    ASSERT_NE (decoder, nullptr);
    ASSERT_EQ (decoder->getFormat().channels, 64);
    const auto audio = decodeAll (*decoder);

    juce::MemoryBlock reference;
    ASSERT_TRUE (raw.loadFileAsData (reference));
    const auto* expected = static_cast<const float*> (reference.getData());
    // Fatal because the loop indexes the reference by the decoded length. It also shows that both
    // decoders trim the same number of frames.
    ASSERT_EQ ((size_t) audio.getNumSamples() * 64 * sizeof (float), reference.getSize());

    // Frames are interleaved: channel 3 of frame 2 is at 2 * 64 + 3 = 131. The tolerance allows
    // for two decoders that round differently.
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 64; ++c)
            ASSERT_NEAR (audio.getSample (c, i), expected[(size_t) i * 64 + (size_t) c], 1.0e-3f) << "channel " << c << " frame " << i;
}
