#pragma once

#include "ImportTestFiles.h"

#include "audio/MpegFrameHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// Audio files written byte by byte, every header field under the test's control: WAV, RF64 and
// AIFF/AIFF-C files with any chunks in any order, and the sample codings both formats use. With
// the framework's FLAC and Ogg Vorbis writers they make the hostile-file cases and the fuzzer's
// seeds, so no test needs a file from elsewhere.
namespace HostileFiles
{
struct Chunk
{
    const char* id;
    juce::MemoryBlock body;
    juce::int64 statedSize = -1;   // the size field; -1 for the body's own size
};

inline juce::MemoryBlock text (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

// RIFF/WAVE (or RF64/WAVE, with a ds64 chunk first among the given ones) around the chunks.
inline juce::MemoryBlock container (const char* form, const char* type, const std::vector<Chunk>& chunks, bool bigEndian,
                                    juce::int64 statedFormSize = -1)
{
    juce::MemoryOutputStream body;
    body.write (type, 4);

    for (const auto& chunk : chunks)
    {
        const auto size = chunk.statedSize >= 0 ? chunk.statedSize : (juce::int64) chunk.body.getSize();
        body.write (chunk.id, 4);
        bigEndian ? body.writeIntBigEndian ((int) (juce::uint32) size) : body.writeInt ((int) (juce::uint32) size);
        body << chunk.body;

        if ((chunk.body.getSize() & 1) != 0)
            body.writeByte (0);
    }

    juce::MemoryOutputStream out;
    out.write (form, 4);
    const auto formSize = statedFormSize >= 0 ? statedFormSize : (juce::int64) body.getDataSize();
    bigEndian ? out.writeIntBigEndian ((int) (juce::uint32) formSize) : out.writeInt ((int) (juce::uint32) formSize);
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

inline juce::MemoryBlock wav (const std::vector<Chunk>& chunks) { return container ("RIFF", "WAVE", chunks, false); }
inline juce::MemoryBlock aiff (const std::vector<Chunk>& chunks, bool aifc = false) { return container ("FORM", aifc ? "AIFC" : "AIFF", chunks, true); }

inline juce::MemoryBlock rf64 (const std::vector<Chunk>& chunks, juce::int64 dataSize, juce::int64 frames)
{
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0);   // the RIFF size: left unknown, as streaming writers do
    ds64.writeInt64 (dataSize);
    ds64.writeInt64 (frames);
    ds64.writeInt (0);

    std::vector<Chunk> all { { "ds64", ds64.getMemoryBlock() } };
    all.insert (all.end(), chunks.begin(), chunks.end());
    return container ("RF64", "WAVE", all, false, 0xffffffff);
}

// A WAV format chunk; byteRate and blockAlign 0 take the consistent values.
inline juce::MemoryBlock fmt (int format, int channels, juce::uint32 rate, int bits, juce::uint32 byteRate = 0, int blockAlign = 0)
{
    const auto align = blockAlign != 0 ? blockAlign : channels * ((bits + 7) / 8);
    juce::MemoryOutputStream out;
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (byteRate != 0 ? byteRate : rate * (juce::uint32) align));
    out.writeShort ((short) align);
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

// An AIFF common chunk; a compression type makes it the longer AIFF-C form.
inline juce::MemoryBlock comm (int channels, juce::uint32 frames, int bits, double rate, const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);

    // The 80-bit extended float: sign and exponent, then the mantissa with its leading one.
    int exponent = 0;
    const auto mantissa = std::frexp (std::abs (rate), &exponent);   // |rate| = mantissa * 2^exponent, mantissa in [0.5, 1)
    const auto sign = rate < 0.0 ? 0x8000 : 0;
    out.writeShortBigEndian ((short) (sign | (rate != 0.0 ? 16383 + exponent - 1 : 0)));
    out.writeInt64BigEndian ((juce::int64) (juce::uint64) std::ldexp (mantissa, 64));

    if (compression != nullptr)
        out.write (compression, 4);

    return out.getMemoryBlock();
}

inline juce::MemoryBlock ssnd (const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out << samples;
    return out.getMemoryBlock();
}

// Channel c holds a sine of 440 * (c + 1) Hz at amplitude 0.5, every value on the 16-bit grid, so
// that every coding below reproduces it exactly (12 bits and 7 bits: on their own grids).
inline juce::AudioBuffer<float> tone (int channels, int frames, int gridBits = 16)
{
    juce::AudioBuffer<float> audio (channels, frames);
    const auto steps = (float) (1 << (gridBits - 1));

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, std::round (0.5f * std::sin (0.0575958f * (float) (c + 1) * (float) i) * steps) / steps);

    return audio;
}

enum class Coding { uint8, int16, int16BigEndian, int12, int12BigEndian, float32, float64, float64BigEndian };

// The interleaved samples of audio in a coding; int12 is 12 bits in 16-bit containers, as both
// formats store it; uint8 holds 8 bits (or fewer, from a coarser grid) with WAV's offset of 128.
inline juce::MemoryBlock samples (const juce::AudioBuffer<float>& audio, Coding coding)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto v = audio.getSample (c, i);

            switch (coding)
            {
                case Coding::uint8:            out.writeByte ((char) (juce::uint8) (128 + (int) std::round (v * 128.0f))); break;
                case Coding::int16:            out.writeShort ((short) std::round (v * 32768.0f)); break;
                case Coding::int16BigEndian:   out.writeShortBigEndian ((short) std::round (v * 32768.0f)); break;
                case Coding::int12:            out.writeShort ((short) ((int) std::round (v * 2048.0f) * 16)); break;
                case Coding::int12BigEndian:   out.writeShortBigEndian ((short) ((int) std::round (v * 2048.0f) * 16)); break;
                case Coding::float32:          out.writeFloat (v); break;
                case Coding::float64:          out.writeDouble (v); break;
                case Coding::float64BigEndian: out.writeDoubleBigEndian (v); break;
            }
        }
    }

    return out.getMemoryBlock();
}

// A plain 16-bit WAV of the tone at 48 kHz.
inline juce::MemoryBlock toneWav (int channels, int frames)
{
    return wav ({ { "fmt ", fmt (1, channels, 48000, 16) }, { "data", samples (tone (channels, frames), Coding::int16) } });
}

// Writes audio with one of the framework's writers ("FLAC file", "Ogg-Vorbis file"): the bytes.
inline juce::MemoryBlock encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits, int quality = 0)
{
    juce::MemoryBlock block;
    {
        auto stream = std::make_unique<juce::MemoryOutputStream> (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                                 bits, {}, quality));
        if (writer == nullptr)
            return {};

        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return block;
}

inline juce::MemoryBlock head (const juce::MemoryBlock& block, size_t size)
{
    return juce::MemoryBlock (block.getData(), juce::jmin (size, block.getSize()));
}

inline juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    auto out = a;
    out.append (b.getData(), b.getSize());
    return out;
}

// Bytes from a fixed seed: the same "file" on every run.
inline juce::MemoryBlock noise (size_t size, juce::int64 seed)
{
    juce::Random random (seed);
    juce::MemoryBlock block (size);

    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

    return block;
}

inline juce::MemoryBlock gzipped (const juce::MemoryBlock& block)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zip (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zip.write (block.getData(), block.getSize());
    }
    return out.getMemoryBlock();
}

// The pages of an Ogg file, each handed to edit (with its number and whether it is the last) and
// written again with its checksum made good; edit returns false to leave the page out.
inline juce::MemoryBlock rewriteOggPages (const juce::MemoryBlock& block, const std::function<bool (ogg_page&, int, bool)>& edit)
{
    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, (long) block.getSize());
    std::memcpy (buffer, block.getData(), block.getSize());
    ogg_sync_wrote (&sync, (long) block.getSize());

    std::vector<juce::MemoryBlock> pages;
    ogg_page page;

    while (ogg_sync_pageout (&sync, &page) == 1)
    {
        juce::MemoryBlock bytes (page.header, (size_t) page.header_len);
        bytes.append (page.body, (size_t) page.body_len);
        pages.push_back (bytes);
    }

    ogg_sync_clear (&sync);
    juce::MemoryOutputStream out;

    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto& bytes = pages[i];
        auto* data = static_cast<unsigned char*> (bytes.getData());
        const auto headerLength = 27 + (long) data[26];
        ogg_page copy { data, headerLength, data + headerLength, (long) bytes.getSize() - headerLength };

        if (! edit (copy, (int) i, i + 1 == pages.size()))
            continue;

        ogg_page_checksum_set (&copy);
        out.write (bytes.getData(), bytes.getSize());
    }

    return out.getMemoryBlock();
}

// An Ogg Vorbis file whose link number `link` (0 first) has the sync pattern of its setup header's
// first codebook broken, so that the header cannot be read.
inline juce::MemoryBlock withDamagedVorbisSetup (const juce::MemoryBlock& ogg, int link)
{
    int links = -1;
    bool done = false;

    return rewriteOggPages (ogg, [&] (ogg_page& page, int, bool)
    {
        links += ogg_page_bos (&page) != 0 ? 1 : 0;

        for (long i = 0; ! done && links == link && i + 10 < page.body_len; ++i)
        {
            if (std::memcmp (page.body + i, "\x05vorbis", 7) == 0)
            {
                page.body[i + 8] ^= 0xff;   // "BCV" begins after the codebook count (byte 7)
                done = true;
            }
        }

        return true;
    });
}

// Ogg Vorbis parts joined into one chained file, each part with its own serial number (1, 2, ...),
// as chaining encoders write them.
inline juce::MemoryBlock chainedVorbis (int parts, int framesEach)
{
    juce::OggVorbisAudioFormat ogg;
    juce::MemoryBlock chain;

    for (int i = 0; i < parts; ++i)
    {
        const auto part = rewriteOggPages (encode (ogg, tone (2, framesEach), 48000.0, 16, 4), [i] (ogg_page& page, int, bool)
        {
            for (int b = 0; b < 4; ++b)
                page.header[14 + b] = (unsigned char) ((i + 1) >> (8 * b));

            return true;
        });

        chain = joined (chain, part);
    }

    return chain;
}

// An Ogg file with a copy of its last page but one put before its last page (or after it, at the
// end), as a page of a stream that never began (serial number 0x5eed, no beginning or end mark).
inline juce::MemoryBlock withStrayPage (const juce::MemoryBlock& ogg, bool atTheEnd)
{
    std::vector<juce::MemoryBlock> pages;
    rewriteOggPages (ogg, [&pages] (ogg_page& page, int, bool)
    {
        juce::MemoryBlock bytes (page.header, (size_t) page.header_len);
        bytes.append (page.body, (size_t) page.body_len);
        pages.push_back (bytes);
        return true;
    });

    if (pages.size() < 2)
        return ogg;

    auto stray = pages[pages.size() - 2];
    auto* data = static_cast<unsigned char*> (stray.getData());
    data[5] = 0;

    for (int b = 0; b < 4; ++b)
        data[14 + b] = (unsigned char) (0x5eed >> (8 * b));

    const auto headerLength = 27 + (long) data[26];
    ogg_page page { data, headerLength, data + headerLength, (long) stray.getSize() - headerLength };
    ogg_page_checksum_set (&page);
    pages.insert (atTheEnd ? pages.end() : pages.end() - 1, stray);

    juce::MemoryOutputStream out;

    for (const auto& bytes : pages)
        out << bytes;

    return out.getMemoryBlock();
}

// Sets an Ogg page's granule position (the length up to its end that the page states).
inline void setGranule (ogg_page& page, juce::int64 granule)
{
    for (int i = 0; i < 8; ++i)
        page.header[6 + i] = (unsigned char) ((juce::uint64) granule >> (8 * i));
}

// Encodes a WAV of the tone with a system encoder ("opusenc", "lame", "flac"); empty when it is missing.
// An Ogg file whose last page states granule as its end.
inline juce::MemoryBlock withLastGranule (const juce::MemoryBlock& ogg, juce::int64 granule)
{
    return rewriteOggPages (ogg, [granule] (ogg_page& page, int, bool last)
    {
        if (last)
            setGranule (page, granule);

        return true;
    });
}

inline juce::MemoryBlock encodeWithTool (const juce::String& tool, int channels, int frames, const juce::StringArray& options = {})
{
    const ImportTestFiles::TemporaryFolder folder;
    const auto exe = ImportTestFiles::findExecutable (tool);

    if (exe == juce::File())
        return {};

    const auto source = folder.file ("tool-source.wav");
    const auto target = folder.file ("tool-output");
    source.replaceWithData (toneWav (channels, frames).getData(), toneWav (channels, frames).getSize());
    target.deleteFile();

    juce::StringArray args { exe.getFullPathName(), tool == "flac" ? "--silent" : "--quiet" };

    if (tool == "lame")
        args.addArray ({ "-b", "128" });

    args.addArray (options);   // after the defaults, which they may override

    if (tool == "flac")
        args.addArray ({ "-f", source.getFullPathName(), "-o", target.getFullPathName() });
    else
        args.addArray ({ source.getFullPathName(), target.getFullPathName() });
    juce::MemoryBlock block;

    if (ImportTestFiles::runTool (args))
        target.loadFileAsData (block);

    return block;
}

// A video of `seconds` of ffmpeg's test pattern and a sine, in the container the extension names
// and with the codecs the options choose; empty when ffmpeg is not at that path.
inline juce::MemoryBlock videoWithTool (const juce::File& ffmpeg, int seconds, const juce::String& extension, const juce::StringArray& codecs)
{
    const ImportTestFiles::TemporaryFolder folder;
    const auto target = folder.file ("video." + extension);
    const auto duration = juce::String (seconds);

    juce::StringArray args { ffmpeg.getFullPathName(), "-loglevel", "error", "-nostdin", "-y",
                             "-f", "lavfi", "-i", "testsrc=duration=" + duration + ":size=320x240:rate=25",
                             "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duration };
    args.addArray (codecs);
    args.addArray ({ "-shortest", target.getFullPathName() });
    juce::MemoryBlock block;

    if (ffmpeg.existsAsFile() && ImportTestFiles::runTool (args))
        target.loadFileAsData (block);

    return block;
}

// An ID3v2.3 tag of `size` bytes of zeros after its header.
inline juce::MemoryBlock id3Tag (int size)
{
    juce::MemoryOutputStream out;
    out.write ("ID3\x03\x00\x00", 6);

    for (int shift = 21; shift >= 0; shift -= 7)
        out.writeByte ((char) ((size >> shift) & 0x7f));

    out << juce::MemoryBlock ((size_t) size, true);
    return out.getMemoryBlock();
}

// The 128-byte ID3v1 tag taggers append to a file: "TAG", then its text fields and a genre.
inline juce::MemoryBlock id3v1Tag()
{
    juce::MemoryBlock tag (128, true);
    auto* bytes = static_cast<char*> (tag.getData());
    std::memcpy (bytes, "TAGA title", 10);
    bytes[127] = (char) 0xff;   // no genre
    return tag;
}

// An APEv2 tag with a header, one text item ("Title") and its footer.
inline juce::MemoryBlock apeTag()
{
    juce::MemoryOutputStream item;
    item.writeInt (7);        // value size
    item.writeInt (0);        // item flags: UTF-8 text
    item.write ("Title\0A title", 13);

    const auto withHeader = (int) 0xa0000000u;   // has a header; this one is the header
    const auto footer = (int) 0x80000000u;       // has a header; this one is the footer
    juce::MemoryOutputStream out;

    for (const auto flags : { withHeader, footer })
    {
        if (flags == footer)
            out << item.getMemoryBlock();

        out.write ("APETAGEX", 8);
        out.writeInt (2000);                                  // version
        out.writeInt ((int) item.getDataSize() + 32);         // items and footer
        out.writeInt (1);                                     // items
        out.writeInt (flags);
        out << juce::MemoryBlock (8, true);
    }

    return out.getMemoryBlock();
}

// A WAV as a writer that cannot seek back leaves it: its RIFF and data sizes at 0xFFFFFFFF.
inline juce::MemoryBlock streamedWav (const juce::MemoryBlock& wavFile)
{
    auto out = wavFile;
    auto* bytes = static_cast<juce::uint8*> (out.getData());
    std::memset (bytes + 4, 0xff, 4);

    for (size_t i = 12; i + 8 <= out.getSize(); )
    {
        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            std::memset (bytes + i + 4, 0xff, 4);
            break;
        }

        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + i + 4);
        i += 8 + size + (size & 1);
    }

    return out;
}

inline juce::MemoryBlock stackedId3Headers (int count)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << id3Tag (0);

    return out.getMemoryBlock();
}

// Where each MPEG frame of a constant-bitrate file begins.
inline std::vector<size_t> mpegFrameOffsets (const juce::MemoryBlock& mp3)
{
    const auto* b = static_cast<const juce::uint8*> (mp3.getData());
    std::vector<size_t> offsets;

    for (size_t at = (size_t) juce::jmax ((juce::int64) 0, MpegFrameHeader::findRun (b, mp3.getSize(), 0, true)); at + 4 <= mp3.getSize();)
    {
        const auto header = MpegFrameHeader::parse (b + at);

        if (! header.has_value() || header->frameBytes <= 0)
            break;

        offsets.push_back (at);
        at += (size_t) header->frameBytes;
    }

    return offsets;
}

// The middle frame's header XORed with mask at byte `index` (2: rate and bitrate, 1: version).
inline juce::MemoryBlock withMiddleFrameHeader (const juce::MemoryBlock& mp3, size_t index, juce::uint8 mask)
{
    const auto offsets = mpegFrameOffsets (mp3);

    if (offsets.empty())
        return {};

    auto out = mp3;
    static_cast<juce::uint8*> (out.getData())[offsets[offsets.size() / 2] + index] ^= mask;
    return out;
}

// The first `frames` frames (the Info frame among them).
inline juce::MemoryBlock firstMpegFrames (const juce::MemoryBlock& mp3, size_t frames)
{
    const auto offsets = mpegFrameOffsets (mp3);
    return offsets.size() > frames ? head (mp3, offsets[frames]) : juce::MemoryBlock();
}

// A FLAC file with one more metadata block of `type` right after STREAMINFO.
inline juce::MemoryBlock withMetadataBlock (const juce::MemoryBlock& flac, int type, const juce::MemoryBlock& body)
{
    const auto* b = static_cast<const juce::uint8*> (flac.getData());
    const auto streamInfoWasLast = (b[4] & 0x80) != 0;

    juce::MemoryOutputStream out;
    out.write (b, 4);
    out.writeByte ((char) (b[4] & 0x7f));
    out.write (b + 5, 37);
    out.writeByte ((char) (type | (streamInfoWasLast ? 0x80 : 0)));
    out.writeByte ((char) (body.getSize() >> 16));
    out.writeByte ((char) (body.getSize() >> 8));
    out.writeByte ((char) body.getSize());
    out << body;
    out.write (b + 42, flac.getSize() - 42);
    return out.getMemoryBlock();
}

// A seek table of placeholder points filling the largest metadata block (16 MB).
inline juce::MemoryBlock placeholderSeekTable()
{
    constexpr size_t points = ((1 << 24) - 1) / 18;
    juce::MemoryBlock table (points * 18, true);

    for (size_t i = 0; i < points; ++i)
        std::memset (static_cast<char*> (table.getData()) + i * 18, 0xff, 8);

    return table;
}

// The Ogg pages from `first` to `first + count` with one body byte changed and their checksums
// left as they were.
inline juce::MemoryBlock withBadChecksums (const juce::MemoryBlock& ogg, double first, int count)
{
    auto out = ogg;
    auto* b = static_cast<juce::uint8*> (out.getData());
    std::vector<size_t> pages;

    for (size_t i = 0; i + 4 <= out.getSize(); ++i)
        if (std::memcmp (b + i, "OggS", 4) == 0)
            pages.push_back (i);

    const auto from = (size_t) ((double) pages.size() * first);

    for (size_t p = from; p < juce::jmin (pages.size(), from + (size_t) count); ++p)
        b[pages[p] + 27 + b[pages[p] + 26] + 10] ^= 0x55;

    return out;
}

// The block sizes byte of a Vorbis identification header (two exponents, the long one high).
inline juce::MemoryBlock withVorbisBlockSizes (const juce::MemoryBlock& ogg, juce::uint8 exponents)
{
    return rewriteOggPages (ogg, [exponents] (ogg_page& page, int index, bool)
    {
        if (index == 0 && page.body_len > 28)
            page.body[28] = exponents;

        return true;
    });
}

inline juce::MemoryBlock withZeroedStretch (const juce::MemoryBlock& block, double from, double to)
{
    auto out = block;
    const auto start = (size_t) ((double) out.getSize() * from), end = (size_t) ((double) out.getSize() * to);
    std::memset (static_cast<char*> (out.getData()) + start, 0, end - start);
    return out;
}
}
