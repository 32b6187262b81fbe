/*
 * Imports damaged, cut, mislabelled and oversized files through the engine's import queue, then
 * checks what the hint tells the user and what the tracks hold. Many tests are tables of Case
 * rows: make builds the bytes in memory, and importAndCheck writes them to disk, queues the
 * import, waits for it to end and compares hint and buffers. Refused rows aim at track 0, which
 * SetUp has filled with a good import; accepted rows aim at track 1, whose generation counter
 * grows from row to row. Encoded tones are made once for the suite and shared. The hint is cleared
 * before an import whose wait ends on a non-empty hint, or an older text would end it.
 */
#include "HostileFiles.h"
#include "ImportSessionTest.h"

#include "audio/AudioFileIdentifier.h"
#include "audio/AudioFileOpener.h"
#include "audio/MpegFrameHeader.h"
#include "effects/NonFiniteGuard.h"
#include "processor/DebugInfoReport.h"
#include "state/ProjectCommands.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace HostileFiles;

namespace
{
// Length of the import that SetUp puts on track 0. Refused rows compare track 0 with it
// afterwards, so it has to be the length both places use.
constexpr int goodFrames = 9600;

// One damaged or hostile file and what importing it must do. A refused file names its reason and
// leaves track 0 with the good import; an accepted one installs on track 1 the frames of expected
// (all of them, or the first `frames`), with the notice given (or none).
struct Case
{
    // Shown in the failure trace and in the line printed for a skipped row. It is a bare pointer,
    // so text built at run time has to outlive the row.
    const char* name;
    // Called once per import. An empty block means that the row cannot be made on this machine,
    // and importAndCheck then skips it instead of failing.
    std::function<juce::MemoryBlock()> make;
    juce::String message;                  // what the hint must hold; empty: no hint
    // Also picks the target: without samples here the row imports to track 0, with samples to
    // track 1. For a lossy row the samples go uncompared, but the channel count still has to match
    // and a `frames` of 0 still measures against its length.
    juce::AudioBuffer<float> expected {};  // empty: refused
    // Read as an exact count, unless `upTo` is above 0, which turns it into the lower bound.
    int frames = -1;                       // -1: all of expected; 0: some, fewer than expected holds
    // The largest difference allowed per sample. The default of 0 demands equal values, which
    // suits the integer and float codings that lose nothing.
    float tolerance = 0.0f;                // below 0: a lossy coding, whose delay leaves the samples uncompared
    // Looked at before `frames` is judged, so a row that sets it gets a range with both ends
    // included: 189600 and 194400 accept 192000 and either end.
    int upTo = 0;                          // above 0: from `frames` up to this many (a lossy coding's padding)
};

juce::AudioBuffer<float> repaired()
{
    juce::AudioBuffer<float> audio (1, 6);
    const float values[] = { 0.25f, 0.0f, 0.0f, 0.0f, 16.0f, -16.0f };

    for (int i = 0; i < 6; ++i)
        audio.setSample (0, i, values[i]);

    return audio;
}

// One mono frame for each kind of repair, with an ordinary value first to show that undamaged
// samples are left alone. Format code 3 is IEEE float in a WAV, and writeFloat stores the
// little-endian bytes that a WAV needs.
juce::MemoryBlock nonFiniteFloats()
{
    juce::MemoryOutputStream out;

    for (float v : { 0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(), 1.0e30f, -100.0f })
        out.writeFloat (v);

    return wav ({ { "fmt ", fmt (3, 1, 48000, 32) }, { "data", out.getMemoryBlock() } });
}

// A depth of 2 gives <a><a></a></a>. The text is well formed, so it cannot be turned away as
// broken XML; what it tries is the depth itself, as a parser that recurses per element would need
// one stack frame for each level.
juce::MemoryBlock deepXml (int depth)
{
    return text (juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth));
}

// LIST/adtl with one ltxt sub-chunk whose size runs far past its list and the file.
juce::MemoryBlock runawayLabel()
{
    // The result is 16 bytes: list type, sub-chunk name, size and one integer. The size claims
    // 2,147,483,632 bytes where 4 follow, so adding it to a position in 32 bits could overflow as
    // well as run past the end.
    juce::MemoryOutputStream out;
    out.write ("adtl", 4);
    out.write ("ltxt", 4);
    out.writeInt (0x7ffffff0);
    out.writeInt (1);
    return out.getMemoryBlock();
}

// Two complete streams of 0.1 s each, one after the other. Both have the same rate and codec, so
// the channel count alone is what changes at the join.
juce::MemoryBlock chainedOgg()
{
    juce::OggVorbisAudioFormat ogg;
    return joined (encode (ogg, tone (2, 4800), 48000.0, 16, 4), encode (ogg, tone (1, 4800), 48000.0, 16, 4));
}

// The share is of the bytes, not of the playing time. For a compressed file the number of frames
// that survive is therefore not known beforehand, which is why rows using it on such files mostly
// set `frames` to 0.
juce::MemoryBlock cut (juce::MemoryBlock block, double keptShare)
{
    return head (block, (size_t) ((double) block.getSize() * keptShare));
}

// Gives each test a session whose track 0 already holds a good import, and holds the encoded tones
// that the rows cut, join and patch. The tones are static, so rows must work on copies; the
// helpers that change bytes take theirs by value or return a new block.
class HostileImportTest : public ImportSessionTest
{
protected:
    // Made before any test hides the machine's programs (the fixture limits PATH).
    static void SetUpTestSuite()
    {
        // A tone whose encoder is absent stays empty, and rows built from it are skipped. Rows
        // that join or patch a tone test for this first, as added bytes would make an empty block
        // look like a usable file.
        opusTone = encodeWithTool ("opusenc", 2, lossyFrames);
        mp3Tone = encodeWithTool ("lame", 2, lossyFrames);
        // At 24 kHz the encoder has to write MPEG-2 frames, and the 192000 input frames become
        // about 96000.
        mpeg2Tone = encodeWithTool ("lame", 2, lossyFrames, { "--resample", "24" });
        // 12 kHz exists only in MPEG-2.5, so this reaches the third set of frame headers; about
        // 48000 frames remain.
        mpeg25Tone = encodeWithTool ("lame", 2, lossyFrames, { "--resample", "12" });
        // Free format leaves the bit rate out of the frame header, so a reader has to find the
        // frame length from the distance between headers.
        freeFormatTone = encodeWithTool ("lame", 2, lossyFrames, { "--freeformat", "-b", "400" });
        // Exactly the highest channel count that can be imported. One test reads it as it is, and
        // another raises its header by one to get 65.
        opus64 = encodeWithTool ("opusenc", 64, 4800);
        // Differs from mp3Tone in both rate and channel count, for the row that joins the two and
        // expects the second part to be left out.
        mpeg2Mono = encodeWithTool ("lame", 1, lossyFrames, { "--resample", "24", "-b", "64" });
        oggFlacTone = encodeWithTool ("flac", 2, 48000, { "--ogg" });
        // The option turns off the Info frame, so the file states no length and nothing can be
        // said about it ending early.
        mp3WithoutInfo = encodeWithTool ("lame", 2, lossyFrames, { "-t" });
        ffmpeg = ImportTestFiles::findExecutable ("ffmpeg");
    }

    // Four seconds at 48 kHz, or 192000 frames. The figures such as 0:04.0 in the expected notices
    // follow from this, so a change here has to be carried into those texts.
    static constexpr int lossyFrames = 4 * 48000;
    static inline juce::MemoryBlock opusTone, mp3Tone, mpeg2Tone, mpeg25Tone, freeFormatTone, opus64, mpeg2Mono, oggFlacTone, mp3WithoutInfo;
    static inline juce::File ffmpeg;   // videos are made only by the tests that import them

    // An ASSERT that fails here keeps the test body from running, so no row is judged against a
    // track 0 that was never filled.
    void SetUp() override
    {
        // Has to come first: the folder, the engine and the tracks used below belong to the base
        // fixture.
        ImportSessionTest::SetUp();
        const auto good = folder.file ("good.wav");
        good.replaceWithData (toneWav (2, goodFrames).getData(), toneWav (2, goodFrames).getSize());
        ASSERT_TRUE (engine().queueHandleFileDialogImport (good.getFullPathName(), 0, false));
        // Both halves are needed: the generation shows that the audio was installed, and idleness
        // that no work of this import is left to run into the first row.
        ASSERT_TRUE (runUntil ([&] { return track (0).audioGeneration.load() == 1 && importIdle(); }));
    }

    // fileName: what the file is called; its name without the extension is "case" in the hint.
    void importAndCheck (const Case& row, const juce::String& fileName = "case.bin")
    {
        // Names the row in each failure below. An ASSERT in this function leaves this function
        // alone, so the table's remaining rows still run.
        SCOPED_TRACE (row.name);
        const auto bytes = row.make();

        // Printed rather than skipped through the framework, which would mark the whole test as
        // skipped though its other rows did run.
        if (bytes.isEmpty())
        {
            std::cout << "[  SKIPPED ] " << row.name << ": its encoder is not on PATH\n";
            return;
        }

        // The same path is overwritten by each row of a table, so the importer meets new contents
        // under an old name.
        const auto file = folder.file (fileName);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // A refused file is aimed at the good import on purpose: if it were installed by mistake,
        // or cleared the track before failing, track 0 would show it.
        const auto refused = row.expected.getNumSamples() == 0;
        const auto targetTrack = refused ? 0 : 1;
        // Has to be read before the import is queued. Track 1 keeps counting through a table, so
        // the third accepted row may start at 2 and has to end at 3.
        const auto generationBefore = track (targetTrack).audioGeneration.load();
        // A notice left by the row before would satisfy the wait below at once, and would then be
        // compared as if it were this row's.
        processor->importStatus.hintText.set ({});

        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), targetTrack, false));
        // Either outcome ends the wait: an install changes the generation and a refusal writes a
        // hint. Idleness alone would not do, since it may hold before the queued import has begun.
        ASSERT_TRUE (runUntil ([&]
        {
            return importIdle() && (track (targetTrack).audioGeneration.load() != generationBefore
                                    || processor->importStatus.hintText.get().isNotEmpty());
        })) << "the import ends";

        const auto hint = processor->importStatus.hintText.get();
        // A row without a message demands silence, so an accepted file with an unexpected notice
        // fails here. Otherwise part of the text is enough, which lets rows leave out figures that
        // depend on the encoder.
        EXPECT_TRUE (row.message.isEmpty() ? hint.isEmpty() : hint.contains (row.message)) << hint;

        if (refused)
        {
            // The name between the colons is the file name without its extension, so a file passed
            // under another base name would need another prefix.
            EXPECT_TRUE (hint.startsWith ("Import failed: case: ")) << hint;
            // The count as well as the length is checked, since a second install of equal length
            // would leave the length unchanged.
            EXPECT_EQ (track (0).audioGeneration.load(), 1) << "the good import stays";
            EXPECT_EQ (track (0).recordedBuffer.getNumSamples(), goodFrames);
            return;
        }

        // One install, no more. A file wrongly refused also ends up here: its hint ended the wait,
        // and the unchanged generation fails this line.
        ASSERT_EQ (track (1).audioGeneration.load(), generationBefore + 1);
        // This buffer is at the file's own rate, so the frame counts of rows at 12 or 24 kHz are
        // compared without conversion. The playable buffer is looked at separately below.
        const auto& installed = track (1).originalBuffer;
        const auto frames = installed.getNumSamples();
        // Fatal because the loops below use the installed channel numbers to index the expected
        // buffer.
        ASSERT_EQ (installed.getNumChannels(), row.expected.getNumChannels());

        // The order of the branches matters: a range is recognised first, so its lower bound may
        // be any number, and 0 means "some" only when no upper end is given.
        if (row.upTo > 0)
        {
            EXPECT_GE (frames, row.frames);
            EXPECT_LE (frames, row.upTo);
        }
        else if (row.frames == 0)
        {
            EXPECT_GT (frames, 0);
            EXPECT_LT (frames, row.expected.getNumSamples());
        }
        else
        {
            EXPECT_EQ (frames, row.frames > 0 ? row.frames : row.expected.getNumSamples());
        }

        // A negative tolerance ends the outer loop before its first pass. The inner bound is the
        // shorter of the two lengths, as an import cut early holds fewer frames than expected. The
        // fatal check stops at the first wrong sample instead of reporting thousands.
        for (int c = 0; c < installed.getNumChannels() && row.tolerance >= 0.0f; ++c)
            for (int i = 0; i < juce::jmin (frames, row.expected.getNumSamples()); ++i)
                ASSERT_NEAR (installed.getSample (c, i), row.expected.getSample (c, i), row.tolerance) << "channel " << c << " frame " << i;

        // What is played must be finite for each accepted row, including lossy ones whose samples
        // were not compared.
        const auto& playable = track (1).recordedBuffer;
        EXPECT_TRUE (NonFiniteGuard::allFinite (playable.getArrayOfReadPointers(), playable.getNumChannels(), playable.getNumSamples()));
    }
};
}

TEST_F (HostileImportTest, RefusedFilesSayWhyAndKeepTheEarlierImport)
{
    // No row gives an expected buffer, so each is aimed at track 0. The 3,000-channel files hold
    // 3,000 values of 16 bits, which is 6,000 bytes or one whole frame: the refusal has to come
    // from the channel count, not from a lack of data. The AIFF without sound states 480,000
    // frames, so a stated length alone must not count as audio.
    const Case cases[] = {
        { "fmt with 65 bits, a rate of 0xFFFFFFFF and a byte rate of 0x80000000",
          [] { return wav ({ { "fmt ", fmt (1, 2, 0xffffffff, 65, 0x80000000, 4) }, { "data", samples (tone (2, 64), Coding::int16) } }); },
          "its sample rate (4,294,967,295 Hz) is outside the 8,000 to 768,000 Hz that can be imported" },
        { "WAV at 1 Hz", [] { return wav ({ { "fmt ", fmt (1, 1, 1, 16) }, { "data", samples (tone (1, 1000), Coding::int16) } }); },
          "its sample rate (1 Hz) is outside" },
        { "WAV of 3,000 channels of 16 bits", [] { return wav ({ { "fmt ", fmt (1, 3000, 48000, 16) }, { "data", samples (tone (1, 3000), Coding::int16) } }); },
          "it has 3,000 channels; at most 64 can be imported" },
        { "AIFF of 3,000 channels of 16 bits",
          [] { return aiff ({ { "COMM", comm (3000, 1, 16, 48000.0) }, { "SSND", ssnd (samples (tone (1, 3000), Coding::int16BigEndian)) } }); },
          "it has 3,000 channels" },
        { "LIST chunk running past the end of the file before the samples",
          [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 16) }, { "LIST", runawayLabel(), 0x7fffffff } }); },
          "the file is damaged: its 'LIST' chunk runs past the end of the file" },
        { "64-bit integer AIFF", [] { return aiff ({ { "COMM", comm (1, 8, 64, 48000.0) }, { "SSND", ssnd (juce::MemoryBlock (64, true)) } }); },
          "its 64-bit integer samples are not supported" },
        { "AIFF without a sound data chunk", [] { return aiff ({ { "COMM", comm (2, 480000, 16, 48000.0) } }); },
          "the file holds no audio" },
        { "WAV in a compressed encoding", [] { return wav ({ { "fmt ", fmt (0x55, 1, 48000, 0) }, { "data", juce::MemoryBlock (400, true) } }); },
          "its WAV encoding (format 0x0055) is not supported" },
        { "chained Ogg Vorbis: a stereo link, then a mono link", chainedOgg,
          "its chained parts change from Vorbis, 2 channels at 48000 Hz to Vorbis, 1 channel at 48000 Hz" },
        { "the same behind 1,000 bytes of junk", [] { return joined (juce::MemoryBlock (1000, true), chainedOgg()); },
          "its chained parts change from Vorbis, 2 channels" },
        { "Ogg Vorbis whose setup header is damaged",
          [] { juce::OggVorbisAudioFormat ogg; return withDamagedVorbisSetup (encode (ogg, tone (2, 4800), 48000.0, 16, 4), 0); },
          "the file is damaged: its Vorbis stream cannot be decoded" },
    };

    // The rows share one session, so each also shows that the refusal before it left the importer
    // able to go on.
    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, DamagedButReadableFilesInstallTheirOwnAudioAndSaySo)
{
    // These formats and the tones below are captured by reference in the rows, so they have to
    // live until the loop at the end has called each make.
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto tone2 = tone (2, 48000);
    const auto lossyTone = tone (2, lossyFrames);
    // One step of 16 bits is 1/32768; the extra hundredth leaves room for float rounding without
    // letting two steps through.
    const auto flacStep = 1.01f / 32768.0f;   // the framework's writer scales by 2^31 - 1, so a value may come back one step lower

    // The 444-byte WAV has 44 bytes of header and 200 frames of 2 bytes. Its claim of
    // 4,294,967,295 bytes is 2,147,483,647 such frames, or 12:25:39 at 48 kHz. The cut AIFF keeps
    // 54 bytes of headers and 36000 frames of 4 bytes, which is 0.75 s and shows as 0:00.7, as
    // times are cut off and not rounded. The 12-bit and 7-bit rows ask tone for the same depth on
    // both sides, so that an exact match is possible.
    const Case cases[] = {
        { "iXML nested 100,000 deep",
          [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 16) }, { "iXML", deepXml (100000) }, { "data", samples (tone (1, 480), Coding::int16) } }); },
          {}, tone (1, 480) },
        { "axml defining an entity by itself",
          [] { return wav ({ { "axml", text ("<!DOCTYPE a [<!ENTITY e \"&e;&e;\">]><a>&e;</a>") }, { "fmt ", fmt (1, 1, 48000, 16) },
                             { "data", samples (tone (1, 480), Coding::int16) } }); },
          {}, tone (1, 480) },
        { "ltxt label running past its list and the file, after the samples",
          [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 16) }, { "data", samples (tone (1, 480), Coding::int16) }, { "LIST", runawayLabel() } }); },
          {}, tone (1, 480) },
        { "empty unknown chunk before the format",
          [] { return wav ({ { "junk", {} }, { "fmt ", fmt (1, 2, 48000, 16) }, { "data", samples (tone (2, 480), Coding::int16) } }); },
          {}, tone (2, 480) },
        { "64-bit float WAV", [] { return wav ({ { "fmt ", fmt (3, 2, 48000, 64) }, { "data", samples (tone (2, 480), Coding::float64) } }); },
          {}, tone (2, 480) },
        { "64-bit float AIFF-C",
          [] { return aiff ({ { "COMM", comm (2, 480, 64, 48000.0, "fl64") }, { "SSND", ssnd (samples (tone (2, 480), Coding::float64BigEndian)) } }, true); },
          {}, tone (2, 480) },
        { "12-bit WAV", [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 12) }, { "data", samples (tone (1, 480, 12), Coding::int12) } }); },
          {}, tone (1, 480, 12) },
        { "7-bit WAV", [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 7) }, { "data", samples (tone (1, 480, 7), Coding::uint8) } }); },
          {}, tone (1, 480, 7) },
        { "12-bit AIFF",
          [] { return aiff ({ { "COMM", comm (1, 480, 12, 48000.0) }, { "SSND", ssnd (samples (tone (1, 480, 12), Coding::int12BigEndian)) } }); },
          {}, tone (1, 480, 12) },
        { "RF64", [] { return rf64 ({ { "fmt ", fmt (1, 2, 48000, 16) }, { "data", samples (tone (2, 480), Coding::int16), 0xffffffff } }, 1920, 480); },
          {}, tone (2, 480) },
        { "float WAV with NaN, infinities and huge values", nonFiniteFloats,
          "case: 5 damaged samples (not a number, infinite or above +24 dBFS) were set to 0 or clamped", repaired() },
        { "FLAC with negative samples", [&] { return encode (flac, tone2, 48000.0, 16); }, {}, tone2, -1, flacStep },
        { "444-byte WAV claiming 0xFFFFFFFF data bytes",
          [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 16) }, { "data", samples (tone (1, 200), Coding::int16), 0xffffffff } }); },
          "case ends early: 0:00.0 of 12:25:39 read", tone (1, 200) },
        { "WAV cut in its samples", [] { return head (toneWav (2, 48000), 44 + 24000 * 4); }, "case ends early: 0:00.5 of 0:01.0 read", tone2, 24000 },
        { "AIFF cut in its samples",
          [] { return head (aiff ({ { "COMM", comm (2, 48000, 16, 48000.0) }, { "SSND", ssnd (samples (tone (2, 48000), Coding::int16BigEndian)) } }),
                            54 + 36000 * 4); },
          "case ends early: 0:00.7 of 0:01.0 read", tone2, 36000 },
        { "FLAC cut", [&] { return cut (encode (flac, tone2, 48000.0, 16), 0.6); }, "case ends early: 0:00.", tone2, 0, flacStep },
        { "Ogg Vorbis cut", [&] { return cut (encode (ogg, lossyTone, 48000.0, 16, 4), 0.6); }, "case ends early: 0:0", lossyTone, 0, -1.0f },
        { "Opus cut", [] { return cut (opusTone, 0.6); }, "case ends early: 0:0", lossyTone, 0, -1.0f },
        { "MP3 cut", [] { return cut (mp3Tone, 0.6); }, "case ends early: 0:0", lossyTone, 0, -1.0f },
    };

    // Damaged metadata and a damaged length are told apart by the hint: the rows with bad XML or
    // labels expect no text, as their samples are whole.
    for (const auto& row : cases)
        importAndCheck (row);
}

namespace
{
// Works on its own copy, so a shared tone passed in is not changed. Bytes that would fall past the
// end are dropped, and the block keeps its size.
juce::MemoryBlock patched (juce::MemoryBlock block, size_t offset, std::initializer_list<juce::uint8> bytes)
{
    // The bound is tested for each byte, so a patch that straddles the end writes the part that
    // fits.
    for (const auto b : bytes)
        if (offset < block.getSize())
            static_cast<juce::uint8*> (block.getData())[offset++] = b;

    return block;
}

// Uses the framework's own encoder, so rows built on it do not depend on a program being
// installed.
juce::MemoryBlock flacTone (int channels, int frames)
{
    juce::FlacAudioFormat flac;
    return encode (flac, tone (channels, frames), 48000.0, 16);
}

// STREAMINFO (bytes 8 to 41): the bit depth is 5 bits across bytes 20 and 21, the length 36 bits
// from the low half of byte 21 on.
juce::MemoryBlock withStatedDepth (juce::MemoryBlock flac, int bits)
{
    // The field holds the depth less one. For 8 bits that is 7, binary 00111: its top bit goes to
    // the lowest bit of byte 20 and 0111 to the high half of byte 21. The masks keep the rate and
    // channel bits beside it, and the length's upper four bits. The block must reach at least to
    // byte 21.
    auto* b = static_cast<juce::uint8*> (flac.getData());
    b[20] = (juce::uint8) ((b[20] & 0xfe) | ((bits - 1) >> 4));
    b[21] = (juce::uint8) ((b[21] & 0x0f) | (((bits - 1) & 15) << 4));
    return flac;
}

juce::MemoryBlock withStatedLength (juce::MemoryBlock flac, juce::uint64 frames)
{
    // For 24000 frames, 0x5DC0, the low half of byte 21 becomes 0 and bytes 22 to 25 become 00 00
    // 5D C0. The high half of byte 21 is kept because it belongs to the bit depth.
    auto* b = static_cast<juce::uint8*> (flac.getData());
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 15));

    // Most significant byte first: the shifts are 24, 16, 8 and 0, and the cast keeps the lowest
    // eight bits of each.
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));

    return flac;
}

// The marker and STREAMINFO alone, marked as the last metadata block.
juce::MemoryBlock flacWithoutFrames()
{
    // 42 bytes are the 4 of the marker, the 4 of the block header and the 34 of STREAMINFO. The
    // namespace is spelled out because the local variable of the same name already hides the
    // function here.
    auto head = HostileFiles::head (flacTone (2, 4800), 42);
    // The top bit of the block header's first byte marks the last metadata block. Without it a
    // reader would go on to look for another block instead of for frames.
    static_cast<juce::uint8*> (head.getData())[4] |= 0x80;
    return head;
}

// Stereo at quality index 4, made by the framework's encoder, so the many Vorbis rows run on a
// machine without encoder programs.
juce::MemoryBlock vorbisTone (int frames)
{
    juce::OggVorbisAudioFormat ogg;
    return encode (ogg, tone (2, frames), 48000.0, 16, 4);
}

juce::MemoryBlock withoutMiddlePage (const juce::MemoryBlock& ogg)
{
    // The pages have to be counted in a pass of their own, as the middle is not known until the
    // end is reached. With 9 pages the second pass leaves out index 4. The callback's answer tells
    // whether a page is kept.
    int pages = 0;
    rewriteOggPages (ogg, [&pages] (ogg_page&, int, bool) { ++pages; return true; });
    return rewriteOggPages (ogg, [pages] (ogg_page&, int index, bool) { return index != pages / 2; });
}

// An Opus file whose identification header is changed at one offset (its checksum made good).
juce::MemoryBlock withOpusHeadByte (const juce::MemoryBlock& opus, int offset, juce::uint8 value)
{
    // Changes the first page alone, which holds the identification header: its byte 8 is the
    // version and byte 9 the channel count. An offset past the page's body changes nothing.
    return rewriteOggPages (opus, [offset, value] (ogg_page& page, int index, bool)
    {
        if (index == 0 && page.body_len > offset)
            page.body[offset] = value;

        return true;
    });
}

// The frame count of an MP3's Info or Xing frame set to count.
juce::MemoryBlock withInfoFrameCount (const juce::MemoryBlock& mp3, juce::uint32 count)
{
    // The count is stored big-endian 8 bytes after the start of the mark, behind the mark itself
    // and 4 bytes of flags. A count of 16,777,215 is written as 00 FF FF FF.
    const auto* b = static_cast<const char*> (mp3.getData());

    // The search stays in the first 4096 bytes, where the first frame lies. The bound keeps 12
    // bytes ahead of the position, so both the comparison and the four patched bytes fall inside
    // the block.
    for (size_t i = 0; i + 12 < juce::jmin ((size_t) 4096, mp3.getSize()); ++i)
        if (std::memcmp (b + i, "Info", 4) == 0 || std::memcmp (b + i, "Xing", 4) == 0)
            return patched (mp3, i + 8, { (juce::uint8) (count >> 24), (juce::uint8) (count >> 16), (juce::uint8) (count >> 8), (juce::uint8) count });

    // Without a mark there is nothing to change, and the empty block makes importAndCheck skip the
    // row.
    return {};
}

juce::MemoryBlock mp4Video()
{
    // Two boxes, each led by its big-endian size, which counts the size field too: the first is 4
    // + 8 + 4 + 8 = 24 bytes, and the second adds its 8 bytes of header to 60000 bytes of noise.
    // The start is a real MP4 mark, while nothing behind it can be decoded.
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (24);
    out.write ("ftypisom", 8);
    out.writeIntBigEndian (0x200);
    out.write ("isomiso2", 8);
    out.writeIntBigEndian (8 + 60000);
    out.write ("mdat", 4);
    out << noise (60000, 3);
    return out.getMemoryBlock();
}

// The expected result for a file joined to itself: with 48000 frames the second copy starts at
// frame 48000, with no gap or overlap.
juce::AudioBuffer<float> twice (const juce::AudioBuffer<float>& audio)
{
    juce::AudioBuffer<float> both (audio.getNumChannels(), 2 * audio.getNumSamples());

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        both.copyFrom (c, 0, audio, c, 0, audio.getNumSamples());
        both.copyFrom (c, audio.getNumSamples(), audio, c, 0, audio.getNumSamples());
    }

    return both;
}
}

TEST_F (HostileImportTest, FilesNoDecoderAcceptsAreRefusedWithTheirReason)
{
    // The general refusal, for files in which no decoder finds audio. Rows where a format was
    // recognised expect a narrower reason instead.
    const juce::String notAudio ("not an audio file this plug-in can read");

    // The Opus rows test for an empty block before rewriting it, so that they are skipped when the
    // encoder is absent. The 65-channel row changes one byte of a real 64-channel file, which puts
    // it one above the limit.
    const Case cases[] = {
        { "random bytes", [] { return noise (70000, 1); }, notAudio },
        { "other random bytes", [] { return noise (7017, 2); }, notAudio },
        { "gzip data", [] { return gzipped (toneWav (2, 4800)); }, notAudio },
        { "an MP4 video", mp4Video, notAudio },
        { "FLAC without a frame", flacWithoutFrames, "the file holds no audio" },
        { "FLAC whose STREAMINFO is followed by zeros", [] { return joined (flacWithoutFrames(), juce::MemoryBlock (1 << 20, true)); },
          "the file holds no audio" },
        { "a damaged Opus file", [] { return opusTone.isEmpty() ? opusTone : withOpusHeadByte (opusTone, 8, 0xff); },
          "its Opus stream cannot be decoded" },
        { "65-channel Opus", [] { return opus64.isEmpty() ? opus64 : withOpusHeadByte (opus64, 9, 65); },
          "it has 65 channels; at most 64 can be imported" },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, LyingLengthsDepthsAndGapsInstallWhatDecodingProducedAndSaySo)
{
    const auto tone2 = tone (2, 48000);
    const auto lossyTone = tone (2, lossyFrames);
    const auto flacStep = 1.01f / 32768.0f;
    // Half of a tenth of a second at 48 kHz on either side, to hold the delay and padding of lossy
    // codings: for 192000 frames the range is 189600 to 194400.
    const auto around = [] (int frames) { return std::pair { frames - 2400, frames + 2400 }; };
    const auto [lossyLow, lossyHigh] = around (lossyFrames);

    // The stated ends give 453 s, shown as 7:33, and 2,147,483,647 frames, shown as 12:25:39; a
    // claim of 2^60 frames is too large to be shown, so that notice has no "of". In each case the
    // audio that was decoded is kept. The FLAC stating 24000 frames yields its real 48000 without
    // a notice, since nothing is lost. The missing page may cost up to three tenths of the audio.
    const Case cases[] = {
        { "Ogg Vorbis whose last page states 7:33", [] { return withLastGranule (vorbisTone (lossyFrames), 453 * 48000); },
          "case ends early: 0:04.0 of 7:33 read", lossyTone, lossyLow, -1.0f, lossyHigh },
        { "Ogg Vorbis whose last page states 2^31 - 1 frames", [] { return withLastGranule (vorbisTone (lossyFrames), 2147483647); },
          "case ends early: 0:04.0 of 12:25:39 read", lossyTone, lossyLow, -1.0f, lossyHigh },
        { "Ogg Vorbis whose last page states 2^60 frames", [] { return withLastGranule (vorbisTone (lossyFrames), (juce::int64) 1 << 60); },
          "case ends early: 0:04.0 read", lossyTone, lossyLow, -1.0f, lossyHigh },
        { "Ogg Vorbis with a page of a stream that never began before its end (read as the decoder reads it)",
          [] { return withStrayPage (vorbisTone (lossyFrames), false); }, {}, lossyTone, lossyLow, -1.0f, lossyHigh },
        { "Ogg Vorbis with a page missing in the middle", [] { return withoutMiddlePage (vorbisTone (lossyFrames)); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames * 7 / 10, -1.0f, lossyHigh },
        { "FLAC whose STREAMINFO states 8 bits over 16-bit frames", [] { return withStatedDepth (flacTone (2, 48000), 8); },
          "case: its frames hold another sample size than its header states", tone2, -1, flacStep },
        { "FLAC whose STREAMINFO states half its length", [] { return withStatedLength (flacTone (2, 48000), 24000); },
          {}, tone2, -1, flacStep },
        { "WAV with a second format chunk after its samples",
          [] { return wav ({ { "fmt ", fmt (1, 1, 48000, 16) }, { "data", samples (tone (1, 480), Coding::int16) }, { "fmt ", fmt (1, 2, 8000, 8) } }); },
          {}, tone (1, 480) },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, JoinedFilesAndEveryKindOfMpegStreamReadWhole)
{
    const auto tone2 = tone (2, 48000);
    const auto lossyTone = tone (2, lossyFrames);
    const auto flacStep = 1.01f / 32768.0f;
    // Installed at the file's own rate; lossy codings add their delay and padding.
    const auto low = lossyFrames - 2400, high = lossyFrames + 2400;

    // At 24 kHz the range is 94800 to 97200 frames and at 12 kHz 47400 to 48600; lossyTone then
    // serves for its channel count alone. Two joined MP3s may add their padding twice, so the
    // upper end grows by 4800. The Info count of 16,777,215 frames at 1152 samples each is over 19
    // thousand million samples, more than an int can count, so the notice names what was read and
    // no total.
    const Case cases[] = {
        { "two FLAC files joined", [] { return joined (flacTone (2, 48000), flacTone (2, 48000)); }, {}, twice (tone2), -1, flacStep },
        { "chained Ogg Vorbis of three parts, each of its own serial number (read whole, no notice)", [] { return chainedVorbis (3, 4800); }, {},
          tone (2, 3 * 4800), 3 * 4800 - 2400, -1.0f, 3 * 4800 },
        { "a mono FLAC file joined to a stereo one", [] { return joined (flacTone (2, 48000), flacTone (1, 48000)); },
          "case: the joined part after 0:01.0 was left out: it changes from 2 channels at 48000 Hz to 1 channel at 48000 Hz",
          tone2, -1, flacStep },
        { "two MP3 files joined", [] { return mp3Tone.isEmpty() ? mp3Tone : joined (mp3Tone, mp3Tone); }, {}, twice (lossyTone),
          2 * lossyFrames - 2400, -1.0f, 2 * lossyFrames + 4800 },
        { "MPEG-2 at 24 kHz", [] { return mpeg2Tone; }, {}, lossyTone, low / 2, -1.0f, high / 2 },
        { "MPEG-2.5 at 12 kHz", [] { return mpeg25Tone; }, {}, lossyTone, low / 4, -1.0f, high / 4 },
        { "free-format MP3", [] { return freeFormatTone; }, {}, lossyTone, low, -1.0f, high },
        { "MP3 whose Info frame counts 16,777,215 frames (a claim beyond any buffer, not shown)",
          [] { return mp3Tone.isEmpty() ? mp3Tone : withInfoFrameCount (mp3Tone, 16777215); },
          "case ends early: 0:04.0 read", lossyTone, low, -1.0f, high + 2400 },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

// Goes past importAndCheck because the point is the playable buffer after conversion, which is
// compared with a ceiling and not with known samples.
TEST_F (HostileImportTest, RateConversionKeepsRepairedPeaksWithinTheCeiling)
{
    // Full-scale square waves at 16 (and beyond, clamped to it) ring past it when converted from
    // 44.1 to 48 kHz; what plays stays within the ceiling.
    juce::MemoryOutputStream out;

    // Three samples up and three down make a period of 6, or 7350 Hz at 44.1 kHz. Such steep edges
    // are what makes a rate converter overshoot. The upper value is far beyond the ceiling and the
    // lower one exactly on it, so both a clamped and an untouched peak are converted.
    for (int i = 0; i < 4410; ++i)
        out.writeFloat ((i / 3) % 2 == 0 ? 1.0e6f : -16.0f);

    const auto bytes = wav ({ { "fmt ", fmt (3, 1, 44100, 32) }, { "data", out.getMemoryBlock() } });
    const auto file = folder.file ("square.wav");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 1, false));
    ASSERT_TRUE (runUntil ([&] { return track (1).audioGeneration.load() == 1 && importIdle(); }));

    const auto& playable = track (1).recordedBuffer;
    // 4410 frames at 44.1 kHz last 0.1 s, which is 4800 frames at 48 kHz. A count above 4700 shows
    // that the conversion took place and leaves room at the ends.
    ASSERT_GT (playable.getNumSamples(), 4700);
    // The upper bound has no tolerance, so limiting before the conversion alone would not be
    // enough if the result rings.
    EXPECT_LE (playable.getMagnitude (0, 0, playable.getNumSamples()), 16.0f);
    // Keeps the test from passing on silence or on a signal that was turned down to fit.
    EXPECT_GT (playable.getMagnitude (0, 0, playable.getNumSamples()), 15.0f);
}

TEST_F (HostileImportTest, WhatFollowsAnId3TagDecidesHowTheFileIsRead)
{
    const juce::String notAudio ("not an audio file this plug-in can read");

    // The tag is the same kind in each row, so the outcome has to come from what stands behind it.
    // The row with 100,000 stacked headers ends in a valid MP3 and is still refused, so the import
    // does not follow such a pile to its end.
    const Case cases[] = {
        { "a WAV behind an ID3 tag", [] { return joined (id3Tag (300), toneWav (2, 480)); }, {}, tone (2, 480) },
        { "an MP4 video behind an ID3 tag", [] { return joined (id3Tag (300), mp4Video()); }, notAudio },
        { "an ID3 tag and nothing else", [] { return id3Tag (3000); }, notAudio },
        { "an MP3 behind 100,000 stacked ID3 headers", [] { return mp3Tone.isEmpty() ? mp3Tone : joined (stackedId3Headers (100000), mp3Tone); },
          notAudio },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, MpegDamageIsSkippedAndCutFilesAreNamed)
{
    const auto lossyTone = tone (2, lossyFrames);
    // The same 50 ms on either side as for the other lossy tones, as the files here also run at 48
    // kHz.
    const auto low = lossyFrames - 2400, high = lossyFrames + 2400;

    // In an MPEG frame header the sample rate sits in byte 2 and the version in byte 1, which is
    // where the first two rows do their damage; a tenth of the audio may be lost around it. The
    // Info frame with two more gives 2 × 1152 = 2304 samples, or 0.048 s, shown as 0:00.0. The row
    // with zeros in the middle takes the second half as size less half the size, so an odd size
    // loses no byte.
    const Case cases[] = {
        { "MP3 whose middle frame header names another sample rate", [] { return withMiddleFrameHeader (mp3Tone, 2, 0x04); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames * 9 / 10, -1.0f, high },
        { "MP3 whose middle frame header names another MPEG version", [] { return withMiddleFrameHeader (mp3Tone, 1, 0x08); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames * 9 / 10, -1.0f, high },
        { "MP3 joined to a mono MP3 at 24 kHz (the notice at the decoded position)",
          [] { return mp3Tone.isEmpty() || mpeg2Mono.isEmpty() ? juce::MemoryBlock() : joined (mp3Tone, mpeg2Mono); },
          "case: the joined part after 0:04.0 was left out: it changes from 2 channels at 48000 Hz to 1 channel at 24000 Hz",
          lossyTone, low, -1.0f, high },
        { "MP3 cut at 10 %", [] { return cut (mp3Tone, 0.1); }, "case ends early: 0:00.", lossyTone, 0, -1.0f },
        { "MP3 of its Info frame and two frames", [] { return firstMpegFrames (mp3Tone, 3); }, "case ends early: 0:00.0 of 0:04.0 read",
          lossyTone, 0, -1.0f },
        { "MP3 with 5,000 bytes of zeros in the middle (past the library's own search)",
          [] { return mp3Tone.isEmpty() ? mp3Tone : joined (joined (head (mp3Tone, mp3Tone.getSize() / 2), juce::MemoryBlock (5000, true)),
                                                            juce::MemoryBlock (static_cast<const char*> (mp3Tone.getData()) + mp3Tone.getSize() / 2,
                                                                               mp3Tone.getSize() - mp3Tone.getSize() / 2)); },
          "case: 1 damaged stretch was skipped", lossyTone, low, -1.0f, high + 2400 },
        { "MP3 without an Info frame (no stated length, so no notice)", [] { return mp3WithoutInfo; }, {}, lossyTone, low, -1.0f, high + 2400 },
        { "MP3 followed by 1 MB of zeros", [] { return mp3Tone.isEmpty() ? mp3Tone : joined (mp3Tone, juce::MemoryBlock (1 << 20, true)); },
          {}, lossyTone, low, -1.0f, high },
    };

    // The skipped stretch is counted, so one damaged place that was reported as two would fail
    // these rows.
    for (const auto& row : cases)
        importAndCheck (row);
}

// Valid files the import once refused or said were cut short (FalseNotice): whole audio, no notice.
TEST_F (HostileImportTest, ValidFilesOnceRefusedOrNoticedAreReadWithoutANotice_FalseNotice)
{
    // FLAC and WAV keep their samples, so these rows can be compared with the tone itself and show
    // that no tag or padding was decoded as audio.
    const auto tone2 = tone (2, 48000);
    const auto flacStep = 1.01f / 32768.0f;

    // Metadata type 1 is padding and type 3 a seek table; both blocks are large but valid, so size
    // alone must not cause a refusal. The tags after the frames are not audio and must not be
    // reported as damage. The Opus row sets both ends of its range to 4800, which demands that
    // exact length although its samples go uncompared.
    const Case cases[] = {
        { "FLAC with 5 MB of padding before its frames", [] { return withMetadataBlock (flacTone (2, 48000), 1, juce::MemoryBlock (5 << 20, true)); },
          {}, tone2, -1, flacStep },
        { "FLAC with a 16 MB seek table", [] { return withMetadataBlock (flacTone (2, 48000), 3, placeholderSeekTable()); },
          {}, tone2, -1, flacStep },
        { "Ogg FLAC", [] { return oggFlacTone; }, {}, tone2, -1, flacStep },
        { "64-channel Opus (channel mapping 255)", [] { return opus64; }, {}, tone (64, 4800), 4800, -1.0f, 4800 },
        { "FLAC with an ID3v1 tag after its frames", [] { return joined (flacTone (2, 48000), id3v1Tag()); }, {}, tone2, -1, flacStep },
        { "FLAC with an APE tag after its frames", [] { return joined (flacTone (2, 48000), apeTag()); }, {}, tone2, -1, flacStep },
        { "FLAC with an APE and an ID3v1 tag after its frames", [] { return joined (joined (flacTone (2, 48000), apeTag()), id3v1Tag()); },
          {}, tone2, -1, flacStep },
        { "WAV whose RIFF and data sizes are 0xFFFFFFFF", [] { return streamedWav (toneWav (2, 48000)); }, {}, tone (2, 48000) },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, DamageAndMisstatedLengthsAreReadPastAndNamed)
{
    // Lost pages take their audio with them (these files have a page for every 0.9 s of Vorbis,
    // 1 s of Opus); what follows them, up to the intact end page, is read.
    const auto lossyTone = tone (2, lossyFrames);

    // The ds64 row states 1,000 bytes, or 250 frames of 4 bytes, where 192,000 follow up to the
    // end of the file, so they are read. With another chunk after the 250 frames the statement is
    // right and is obeyed. A last page stating 7/8 of the length, 168000 frames, has to give at
    // least 168001, so the excess is kept. One stating 48000 is refused, as 192000 is more than
    // twice that.
    const Case cases[] = {
        { "Ogg Vorbis with its middle zeroed", [] { return withZeroedStretch (vorbisTone (lossyFrames), 0.45, 0.55); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames / 2, -1.0f, lossyFrames * 9 / 10 },
        { "Ogg Vorbis with a bad checksum on a middle page", [] { return withBadChecksums (vorbisTone (lossyFrames), 0.5, 1); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames / 2, -1.0f, lossyFrames * 9 / 10 },
        // Damage that the library's seeking search for the end took for the end: what it read
        // then matched the length it found, and the loss went unnamed.
        { "Ogg Vorbis of 0:05 with its middle half zeroed", [] { return withZeroedStretch (vorbisTone (5 * 48000), 0.25, 0.75); },
          "case: 1 damaged stretch was skipped", tone (2, 5 * 48000), 0, -1.0f },
        { "Ogg Vorbis of 0:05 at the lowest quality with bad checksums on three middle pages",
          [] { juce::OggVorbisAudioFormat ogg; return withBadChecksums (encode (ogg, tone (2, 5 * 48000), 48000.0, 16, 0), 0.4, 3); },
          "case: 1 damaged stretch was skipped", tone (2, 5 * 48000), 0, -1.0f },
        { "RF64 whose ds64 states 1,000 of its 192,000 data bytes",
          [] { return rf64 ({ { "fmt ", fmt (1, 2, 48000, 16) }, { "data", samples (tone (2, 48000), Coding::int16), 0xffffffff } }, 1000, 250); },
          "case: its header states 0:00.0 of samples, but they run on to the end of the file; all 0:01.0 were read", tone (2, 48000) },
        { "RF64 whose ds64 states 1,000 data bytes, then a chunk", [] { return rf64 ({ { "fmt ", fmt (1, 2, 48000, 16) },
                                                                                    { "data", samples (tone (2, 250), Coding::int16), 0xffffffff },
                                                                                    { "LIST", text ("INFOISFT") } }, 1000, 250); },
          {}, tone (2, 250) },
        { "Ogg Vorbis whose last page states 0:03.5 of its 0:04.0 (only the end page misstates: the audio is kept, the mismatch named)",
          [] { return withLastGranule (vorbisTone (lossyFrames), lossyFrames * 7 / 8); },
          "though its pages state 0:03.5; its headers may be damaged", lossyTone, lossyFrames * 7 / 8 + 1, -1.0f,
          lossyFrames },
        { "Ogg Vorbis whose last page states 0:01.0 of its 0:04.0 (pages and packets this far apart cannot both be believed)",
          [] { return withLastGranule (vorbisTone (lossyFrames), 48000); },
          "case: the file is damaged: it decodes to more than twice the 0:01.0 its pages state" },
        { "Ogg Vorbis whose identification header is edited to 8,192-sample blocks (refused: it would decode to 0:20 of noise)",
          [] { return withVorbisBlockSizes (vorbisTone (lossyFrames), 0xdd); },
          "case: the file is damaged: it decodes to more than twice the 0:04.0 its pages state; its headers do not describe its audio" },
        // A chain is read from start to end: what comes before a part that cannot be read is kept.
        { "chained Ogg Vorbis of two parts whose second part's setup header is damaged",
          [] { return withDamagedVorbisSetup (chainedVorbis (2, 4800), 1); }, "case ends early: 0:00.1 read", tone (2, 4800), 4800 - 1200, -1.0f, 4800 },
        { "chained Ogg Vorbis of three parts whose third part's setup header is damaged",
          [] { return withDamagedVorbisSetup (chainedVorbis (3, 4800), 2); }, "case ends early: 0:00.2 read", tone (2, 9600), 9600 - 1200, -1.0f, 9600 },
        { "chained Ogg Vorbis of three parts cut in the third part's headers",
          [] { return head (chainedVorbis (3, 4800), chainedVorbis (2, 4800).getSize() + 200); }, "case ends early: 0:00.2 read",
          tone (2, 9600), 9600 - 1200, -1.0f, 9600 },
        { "chained Ogg Vorbis of two parts ending in a page of a stream that never began (the coverage-guided fuzzer's leak)",
          [] { return withStrayPage (chainedVorbis (2, 48000), true); }, "case ends early: 0:02.0 read", tone (2, 96000), 96000 - 1200, -1.0f, 96000 },
        { "Opus with its middle zeroed", [] { return opusTone.isEmpty() ? opusTone : withZeroedStretch (opusTone, 0.45, 0.55); },
          "case: 1 damaged stretch was skipped", lossyTone, lossyFrames * 4 / 10, -1.0f, lossyFrames * 9 / 10 },
    };

    // Refused and accepted rows may stand in any order, since the first kind aims at track 0 and
    // leaves its generation at 1, and the second counts on track 1.
    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, TextsShowTheRealRateAndBelievedFigures)
{
    // AIFF stores its rate as an extended float, so fractions and negative values are possible,
    // unlike in a WAV. 7,999.6 rounded to a whole number would read 8,000 and the text would
    // contradict itself. The sign must not upset the grouping of digits.
    const Case cases[] = {
        { "AIFF at 7,999.6 Hz", [] { return aiff ({ { "COMM", comm (1, 480, 16, 7999.6) }, { "SSND", ssnd (samples (tone (1, 480), Coding::int16BigEndian)) } }); },
          "its sample rate (7,999.6 Hz) is outside the 8,000 to 768,000 Hz that can be imported" },
        { "AIFF at -44,100 Hz", [] { return aiff ({ { "COMM", comm (1, 480, 16, -44100.0) }, { "SSND", ssnd (samples (tone (1, 480), Coding::int16BigEndian)) } }); },
          "its sample rate (-44,100 Hz) is outside the 8,000 to 768,000 Hz that can be imported" },
        { "AIFF at -1,234,567.5 Hz", [] { return aiff ({ { "COMM", comm (1, 480, 16, -1234567.5) }, { "SSND", ssnd (samples (tone (1, 480), Coding::int16BigEndian)) } }); },
          "its sample rate (-1,234,567.5 Hz) is outside" },
        { "FLAC header followed by 4 MB of junk", [] { return joined (flacWithoutFrames(), noise (4 << 20, 5)); }, "the file holds no audio" },
    };

    for (const auto& row : cases)
        importAndCheck (row);
}

TEST_F (HostileImportTest, GigabytesOfJunkAfterAFlacHeaderAreNoLengthToReserveFor)
{
    // 8 GB, sparse on disk: the header, then zeros, which no length was ever stated for.
    const auto file = folder.file ("junk.flac");
    {
        // The block ends before the import starts, so that the stream has been flushed and closed
        // and the file has its full size.
        const auto header = flacWithoutFrames();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        stream.write (header.getData(), header.getSize());
        // Writing one byte at the last position gives exactly 8 × 2^30 bytes. The cast has to come
        // before the shift, as the value does not fit in 32 bits.
        ASSERT_TRUE (stream.setPosition (((juce::int64) 8 << 30) - 1));
        stream.writeByte (0);
    }
    // The wait below ends on a hint, so it has to begin with none.
    processor->importStatus.hintText.set ({});

    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 1, false));
    ASSERT_TRUE (runUntil ([&] { return importIdle() && processor->importStatus.hintText.get().isNotEmpty(); }));
    // The whole text is compared: a refusal for want of memory, or one that named a length, would
    // not match.
    EXPECT_EQ (processor->importStatus.hintText.get(), "Import failed: junk: the file holds no audio");
}

// A file that is there but that this account may not read (a take another account recorded into
// a shared session, say) is not called missing. Root reads every file, so the row needs another
// account.
TEST_F (HostileImportTest, AFileThatCannotBeReadSaysSoAndIsNotCalledMissing)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read every file; run as another account to see the refusal";

    // A complete, readable WAV, so the permission taken away below is the one thing that can stop
    // its import.
    const auto file = folder.file ("take.wav");
    ASSERT_TRUE (file.replaceWithData (toneWav (2, 4800).getData(), toneWav (2, 4800).getSize()));
    // Comes after the contents are written, since the file cannot be opened for writing once its
    // mode is 0.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    processor->importStatus.hintText.set ({});

    ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 1, false));
    ASSERT_TRUE (runUntil ([&] { return importIdle() && processor->importStatus.hintText.get().isNotEmpty(); }));
    // Not fatal, so that a wrong text still lets the test go on and give the file its permissions
    // back.
    EXPECT_EQ (processor->importStatus.hintText.get(), "Import failed: take: the file is there, but this account is not allowed to read it");
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
}

TEST_F (HostileImportTest, AFileNameCannotForgeALineOfTheHint)
{
    // The escape ends at the dot, which is no hexadecimal digit. A letter from a to f in that
    // place would be taken into it and change the name.
    const auto named = folder.file ("two\nlines\x1b.wav");
    // Noise rather than audio: the import has to fail for the hint to quote the name.
    const auto bytes = noise (7000, 9);
    ASSERT_TRUE (named.replaceWithData (bytes.getData(), bytes.getSize()));

    struct Row { juce::String path; juce::String hint; };
    // In the expected texts the doubled backslashes stand for visible characters: the line break
    // has to appear as a backslash and an n, the control character as a backslash and x1b.
    const Row rows[] = {
        { named.getFullPathName(), "Import failed: two\\nlines\\x1b: not an audio file this plug-in can read" },
        // A path that names no file (it comes back to the root): the hint shows the path itself.
        { "/two\nlines\x1b/../", "Import failed: /two\\nlines\\x1b/../: the file is missing or not a readable audio file" },
    };

    // Clearing the hint for each row matters here too, as both rows fail and the second would
    // otherwise find the text of the first.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.hint);
        processor->importStatus.hintText.set ({});

        ASSERT_TRUE (engine().queueHandleFileDialogImport (row.path, 1, false));
        ASSERT_TRUE (runUntil ([&] { return importIdle() && processor->importStatus.hintText.get().isNotEmpty(); }));
        // Compared in full, so an unescaped character anywhere in the hint is noticed.
        EXPECT_EQ (processor->importStatus.hintText.get(), row.hint);
    }
}

TEST_F (HostileImportTest, AFileNameCannotForgeALineOfAnyTextThatShowsIt)
{
    // A file whose name holds a line of its own, cut short so that its import carries a notice.
    const auto named = folder.file ("song\nImport failed: forged.wav");
    // Half the bytes of a one-second WAV: enough to install audio, and short enough to bring up a
    // notice that quotes the name.
    const auto bytes = cut (toneWav (2, 48000), 0.5);
    ASSERT_TRUE (named.replaceWithData (bytes.getData(), bytes.getSize()));
    processor->importStatus.hintText.set ({});

    ASSERT_TRUE (engine().queueHandleFileDialogImport (named.getFullPathName(), 1, false));
    auto& record = processor->tracks[1];
    // The display name is waited for on its own, because the lines below read it and the
    // generation alone does not show that it has been set.
    ASSERT_TRUE (runUntil ([&] { return track (1).audioGeneration.load() == 1 && importIdle() && record.displayName.get().isNotEmpty(); }));

    // The order counts: both names are taken while the display name is set, and it is then
    // cleared, so that getShownName has to work from the file alone.
    const auto displayName = record.displayName.get();
    const auto projectName = ProjectCommands::getTrackDisplayName (*processor, 1);
    record.displayName.set ({});

    struct Row { const char* text; juce::String shown; };
    // The texts are gathered here, after the clearing, so the diagnostics report too is built with
    // an empty display name.
    const Row rows[] = {
        { "the import's notice", processor->importStatus.hintText.get() },
        { "the track's name", displayName },
        { "the track's name in a project", projectName },
        { "the track's name from its file alone", record.getShownName (1) },
        { "the diagnostics report", buildDebugInfoReport (*processor) },
    };

    for (const auto& row : rows)
    {
        // Two checks, because either alone could pass wrongly: the first would accept a text that
        // left the name out, the second one that showed it both escaped and raw.
        EXPECT_FALSE (row.shown.contains ("\nImport failed: forged")) << row.text << ": " << row.shown;
        EXPECT_TRUE (row.shown.contains ("song\\nImport failed: forged")) << row.text << ": " << row.shown;
    }
}

namespace
{
// The container and codecs of a video that ffmpeg makes, and the extension that names its container.
struct Video
{
    // Becomes part of the row's name, so a failure tells which container and soundtrack were taken
    // for audio.
    const char* name;
    // Tells the tool which container to write. The file that is imported gets another extension
    // from the test.
    const char* extension;
    // Passed to the tool as separate arguments, each option followed by its value, so the order
    // has to be kept.
    juce::StringArray codecs;
};

// MPEG-4 video holds runs of bytes that read as free-format MPEG audio frames; the MP3 soundtracks
// are real MPEG frames between the pictures.
const Video videos[] = {
    { "an MP4 of MPEG-4 video and AAC", "mp4", { "-c:v", "mpeg4", "-c:a", "aac" } },
    { "an MP4 of MPEG-4 video and MP3", "mp4", { "-c:v", "mpeg4", "-c:a", "libmp3lame" } },
    { "a Matroska file of MPEG-4 video and MP3", "mkv", { "-c:v", "mpeg4", "-c:a", "libmp3lame" } },
    { "an AVI of MPEG-4 video and MP3", "avi", { "-c:v", "mpeg4", "-c:a", "libmp3lame" } },
};
}

TEST_F (HostileImportTest, VideosAreRefusedWhateverTheirNameSays)
{
    // Longer videos hold more bytes that may look like audio frames. Three lengths, four videos
    // and two names make 24 imports.
    for (const auto seconds : { 3, 5, 10 })
    {
        for (const auto& video : videos)
        {
            // Made once for both names, as encoding is the slow part. The block is empty when the
            // tool is absent, and importAndCheck then skips the row.
            const auto bytes = videoWithTool (ffmpeg, seconds, video.extension, video.codecs);

            for (const auto* fileName : { "case.wav", "case.mp3" })
            {
                // Has to be a variable of its own: the row keeps only a pointer into this text,
                // which must last until importAndCheck returns.
                const auto name = juce::String (seconds) + " s: " + video.name + " named " + fileName;
                // The bytes can be captured by reference because the import has ended, or the wait
                // for it has, before the call returns.
                importAndCheck ({ name.toRawUTF8(), [&bytes] { return bytes; }, AudioFileIdentifier::notAudio }, fileName);
            }
        }
    }
}

TEST_F (HostileImportTest, RealMp3sBehindJunkOrATagImportWhereAVideosFrameLookalikesDoNot)
{
    const auto lossyTone = tone (2, lossyFrames);
    const auto low = lossyFrames - 2400, high = lossyFrames + 2400;
    // Keeps the empty block empty when the encoder is absent. Joined to junk it would be a file
    // without an MP3, and the row would fail instead of being skipped.
    const auto mp3Behind = [] (const juce::MemoryBlock& before) { return mp3Tone.isEmpty() ? mp3Tone : joined (before, mp3Tone); };

    // Without its mark at the start, nothing but the MPEG frame search sees the video.
    const auto shiftedVideo = [] (int seconds) { return joined (juce::MemoryBlock (1024, true), videoWithTool (ffmpeg, seconds, "mp4", videos[0].codecs)); };

    // The video rows ask for the tool first, since the 1024 zeros in front would otherwise stand
    // alone and hide that there is no video. The MP3 rows use the usual 50 ms range, so junk that
    // was decoded as sound would show as extra length.
    const Case cases[] = {
        { "an MP3 behind 10 KB of junk", [&] { return mp3Behind (noise (10240, 12)); }, {}, lossyTone, low, -1.0f, high },
        { "an MP3 behind an ID3 tag", [&] { return mp3Behind (id3Tag (300)); }, {}, lossyTone, low, -1.0f, high },
        { "an MP3 behind an ID3 tag and 10 KB of junk", [&] { return mp3Behind (joined (id3Tag (300), noise (10240, 13))); }, {}, lossyTone, low, -1.0f, high },
        { "a 5 s MP4 of MPEG-4 video and AAC behind 1 KB of zeros", [&] { return ffmpeg.existsAsFile() ? shiftedVideo (5) : juce::MemoryBlock(); },
          AudioFileIdentifier::notAudio },
        { "a 10 s MP4 of MPEG-4 video and AAC behind 1 KB of zeros", [&] { return ffmpeg.existsAsFile() ? shiftedVideo (10) : juce::MemoryBlock(); },
          AudioFileIdentifier::notAudio },
    };

    // Named as an MP3 in each row, so the extension gives the video no less favour than the real
    // files.
    for (const auto& row : cases)
        importAndCheck (row, "case.mp3");
}

TEST_F (HostileImportTest, AVideoSizedSparseFileBehindAFlacMarkIsRefusedFromItsFirstBlock)
{
    const juce::String damaged ("the file is damaged: its FLAC stream information cannot be read");
    // flacWithoutFrames marks its block as the last one; clearing that bit makes a reader expect
    // more metadata, which here is the endless run of zeros.
    auto streamInfoNotLast = flacWithoutFrames();
    static_cast<juce::uint8*> (streamInfoNotLast.getData())[4] &= 0x7f;

    // 1 GiB, sparse on disk: the start, then zeros, which read as empty metadata blocks.
    struct Row { const char* name; juce::MemoryBlock start; };
    // The first row has no stream information at all and the second a complete one. Both end in
    // the same refusal.
    const Row rows[] = {
        { "the marker alone", juce::MemoryBlock ("fLaC", 4) },
        { "the marker and stream information not marked last", streamInfoNotLast },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = folder.file ("sparse.flac");
        // The stream opens an existing file at its end, so without this the second row's bytes
        // would be added behind the first row's 1 GiB.
        file.deleteFile();
        {
            // Closed at the end of the block, before the file is opened for reading.
            juce::FileOutputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            stream.write (row.start.getData(), row.start.getSize());
            ASSERT_TRUE (stream.setPosition (((juce::int64) 1 << 30) - 1));
            stream.writeByte (0);
        }

        // Opens the file directly as well as through the engine, since the hint cannot show how
        // much was read. The callback's share is kept at its highest value, so a later, smaller
        // report cannot hide a long read.
        double furthest = 0.0;
        const auto opening = openAudioFile (file, {}, [&furthest] (double share) { furthest = juce::jmax (furthest, share); });
        EXPECT_EQ (opening.decoder, nullptr);
        EXPECT_EQ (opening.refusal, damaged);
        // The share times the size gives bytes: 65536 of 1 GiB is a share of about 0.00006. A
        // reader that walked through the zeros as metadata blocks would go far beyond it.
        EXPECT_LT (furthest * (double) file.getSize(), 65536.0) << "read no further than its first blocks";

        processor->importStatus.hintText.set ({});
        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 1, false));
        ASSERT_TRUE (runUntil ([&] { return importIdle() && processor->importStatus.hintText.get().isNotEmpty(); }));
        // The same reason has to reach the user through the whole import, with the file's name in
        // front.
        EXPECT_EQ (processor->importStatus.hintText.get(), "Import failed: sparse: " + damaged);
    }
}
