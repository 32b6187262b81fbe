#include "PcmHeaderCheck.h"

#include "ImportLimits.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace
{
using Bytes = const juce::uint8*;

juce::uint32 le16 (Bytes b) { return (juce::uint32) b[0] | ((juce::uint32) b[1] << 8); }
juce::uint32 le32 (Bytes b) { return le16 (b) | (le16 (b + 2) << 16); }
juce::uint64 le64 (Bytes b) { return (juce::uint64) le32 (b) | ((juce::uint64) le32 (b + 4) << 32); }
juce::uint32 be16 (Bytes b) { return ((juce::uint32) b[0] << 8) | (juce::uint32) b[1]; }
juce::uint32 be32 (Bytes b) { return (be16 (b) << 16) | be16 (b + 2); }
juce::uint64 be64 (Bytes b) { return ((juce::uint64) be32 (b) << 32) | (juce::uint64) be32 (b + 4); }

bool isId (Bytes b, const char* id) { return std::memcmp (b, id, 4) == 0; }

bool readAt (juce::InputStream& in, juce::int64 position, void* dest, int bytes)
{
    return in.setPosition (position) && in.read (dest, bytes) == bytes;
}

juce::String chunkName (Bytes id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return "0x" + juce::String::toHexString (id, 4, 0);

    return "'" + juce::String (reinterpret_cast<const char*> (id), 4) + "'";
}

juce::String runsPastTheEnd (Bytes id)
{
    return "the file is damaged: its " + chunkName (id) + " chunk runs past the end of the file";
}

// The 80-bit extended float of an AIFF sample rate.
double readExtended (Bytes b)
{
    const auto exponent = (int) (be16 (b) & 0x7fff);
    const auto mantissa = be64 (b + 2);

    if (exponent == 0 && mantissa == 0)
        return 0.0;

    const auto value = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (b[0] & 0x80) != 0 ? -value : value;
}

void writeExtended (juce::MemoryOutputStream& out, double rate)
{
    auto whole = (juce::uint64) std::llround (rate);
    int exponent = 63;

    while ((whole & 0x8000000000000000ull) == 0)
    {
        whole <<= 1;
        --exponent;
    }

    out.writeShortBigEndian ((short) (16383 + exponent));
    out.writeInt64BigEndian ((juce::int64) whole);
}

PcmHeaderCheck::Result refuse (juce::String reason)
{
    PcmHeaderCheck::Result result;
    result.isPcmContainer = true;
    result.refusal = std::move (reason);
    return result;
}

// What both containers share once their chunks were found: the checks of the coding, the limits
// and the lengths. bits is the header's bits per sample; dataStated the data's claimed bytes.
PcmHeaderCheck::Result finish (PcmLayout layout, juce::int64 channels, int bits, juce::uint64 dataStated, juce::int64 fileSize,
                               juce::int64 framesStated)
{
    if (auto reason = ImportLimits::checkChannels (channels); reason.isNotEmpty())
        return refuse (reason);

    if (auto reason = ImportLimits::checkSampleRate (layout.sampleRate); reason.isNotEmpty())
        return refuse (reason);

    layout.channels = (int) channels;

    if (layout.floatingPoint)
    {
        if (bits != 32 && bits != 64)
            return refuse ("its " + juce::String (bits) + "-bit floating-point samples are not supported");

        layout.bytesPerSample = bits / 8;
    }
    else
    {
        if (bits < 1 || bits > 32)
            return refuse ("its " + juce::String (bits) + "-bit integer samples are not supported");

        layout.bytesPerSample = (bits + 7) / 8;
    }

    const auto frameBytes = (juce::uint64) layout.bytesPerFrame();
    const auto presentBytes = juce::jmin (dataStated, (juce::uint64) juce::jmax ((juce::int64) 0, fileSize - layout.dataStart));

    layout.framesStated = (juce::int64) juce::jmin (dataStated / frameBytes, (juce::uint64) (framesStated >= 0 ? framesStated : INT64_MAX));
    layout.framesPresent = juce::jmin (layout.framesStated, (juce::int64) (presentBytes / frameBytes));

    if (layout.framesPresent <= 0)
        return refuse ("the file holds no audio");

    if (auto reason = ImportLimits::checkLength (layout.framesPresent); reason.isNotEmpty())
        return refuse (reason);

    PcmHeaderCheck::Result result;
    result.isPcmContainer = true;
    result.layout = layout;
    return result;
}

// What a visitor of the chunk walk makes of one chunk it reads.
struct Visit
{
    juce::String refusal;   // not empty: the file is refused
    bool stop = false;      // nothing after this chunk matters (the samples run to the end)
};

// A chunk that runs past the end of what is walked, where the walk stopped.
struct Cut
{
    bool found = false;
    juce::uint8 id[4] {};
};

// Walks the chunks from offset 12 up to end (which a visitor may move), handing each to visit
// (id, body offset, size, end), which may change the size it skips (RF64's data) and returns
// std::nullopt for chunks it does not read. Those are skipped unread; one that runs past the end
// stops the walk: the file is readable only when everything the import needs came before it.
// Chunks are never parsed beyond the few a visitor reads, which keeps their contents away from
// every reader. Returns the refusal, also when the walk found no description of the samples
// (descriptionSize still 0) or no samples.
template <typename VisitChunk>
juce::String walkChunks (juce::InputStream& in, juce::int64 end, bool bigEndian, const char* descriptionName,
                         const int& descriptionSize, const bool& haveSamples, VisitChunk&& visit)
{
    Cut cut;

    for (juce::int64 position = 12; position + 8 <= end;)
    {
        juce::uint8 header[8];

        if (! readAt (in, position, header, 8))
            break;

        const auto body = position + 8;
        juce::uint64 size = bigEndian ? be32 (header + 4) : le32 (header + 4);

        if (const std::optional<Visit> visited = visit (header, body, size, end))
        {
            if (visited->refusal.isNotEmpty())
                return visited->refusal;

            if (visited->stop)
                break;
        }
        else if (size > (juce::uint64) (end - body))
        {
            cut.found = true;
            std::memcpy (cut.id, header, 4);
            break;
        }

        position = body + (juce::int64) size + (juce::int64) (size & 1);
    }

    if (descriptionSize == 0)
        return cut.found ? runsPastTheEnd (cut.id) : "the file is damaged: it has no " + juce::String (descriptionName) + " chunk";

    if (! haveSamples)
        return cut.found ? runsPastTheEnd (cut.id) : "the file holds no audio";

    return {};
}

// Reads the chunk that describes the samples (WAV's format, AIFF's common chunk): at most capacity
// bytes into dest, at least minimum of them.
Visit readDescription (juce::InputStream& in, Bytes id, juce::int64 body, juce::uint64 size, juce::int64 fileSize,
                       juce::uint8* dest, int capacity, int minimum, const char* name, int& bytesRead)
{
    bytesRead = (int) juce::jmin (size, (juce::uint64) capacity);

    if (body + bytesRead > fileSize || ! readAt (in, body, dest, bytesRead))
        return { runsPastTheEnd (id) };

    if (bytesRead < minimum)
        return { "the file is damaged: its " + juce::String (name) + " chunk is too short" };

    return {};
}

// Whether a chunk header (a printable id and a size that fits the file) begins at position.
bool chunkBeginsAt (juce::InputStream& in, juce::int64 position, juce::int64 fileSize)
{
    juce::uint8 header[8];

    if (position + 8 > fileSize || ! readAt (in, position, header, 8))
        return false;

    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7e)
            return false;

    return (juce::int64) le32 (header + 4) <= fileSize - position - 8;
}

PcmHeaderCheck::Result checkWav (juce::InputStream& in, juce::int64 fileSize, bool rf64, juce::uint32 riffSize)
{
    juce::int64 end = fileSize;

    if (! rf64 && riffSize >= 4 && 8 + (juce::int64) riffSize <= fileSize)
        end = 8 + (juce::int64) riffSize;   // anything after the RIFF chunk (a tag, junk) is not walked

    juce::uint8 fmt[40] {};
    int fmtSize = 0;
    std::optional<juce::uint64> ds64DataSize;
    bool haveData = false;
    bool dataSizeFromDs64 = false;
    juce::int64 dataStart = 0;
    juce::uint64 dataStated = 0;

    const auto refusal = walkChunks (in, end, false, "format", fmtSize, haveData, [&] (Bytes id, juce::int64 body, juce::uint64& size, juce::int64& walkEnd) -> std::optional<Visit>
    {
        if (rf64 && isId (id, "ds64"))
        {
            juce::uint8 sizes[16];

            if (size < 28 || body + 28 > fileSize || ! readAt (in, body, sizes, 16))
                return Visit { runsPastTheEnd (id) };

            ds64DataSize = le64 (sizes + 8);

            if (const auto riff = le64 (sizes); riff >= 4 && riff <= (juce::uint64) fileSize - 8)
                walkEnd = 8 + (juce::int64) riff;

            return Visit {};
        }

        // The first description is the file's: a later one (after the samples, say) is not read.
        if (isId (id, "fmt ") && fmtSize == 0)
            return readDescription (in, id, body, size, fileSize, fmt, (int) sizeof (fmt), 16, "format", fmtSize);

        if (isId (id, "data"))
        {
            const auto fromDs64 = ds64DataSize.has_value() && size == 0xffffffffu;

            if (fromDs64)
                size = *ds64DataSize;

            if (! haveData)
            {
                haveData = true;
                dataSizeFromDs64 = fromDs64;
                dataStart = body;
                dataStated = size;
            }

            return Visit { {}, size > (juce::uint64) (walkEnd - body) };   // running to the end: a streamed or cut file
        }

        return std::nullopt;
    });

    if (refusal.isNotEmpty())
        return refuse (refusal);

    auto format = le16 (fmt);

    if (format == 0xfffe)
    {
        static constexpr juce::uint8 pcmGuidTail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        static constexpr juce::uint8 ambisonicGuidTail[] = { 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

        if (fmtSize < 40)
            return refuse ("the file is damaged: its format chunk is too short");

        const auto knownTail = std::memcmp (fmt + 28, pcmGuidTail, 12) == 0 || std::memcmp (fmt + 28, ambisonicGuidTail, 12) == 0;
        format = knownTail ? le32 (fmt + 24) : 0xfffe;
    }

    if (format != 1 && format != 3)
        return refuse ("its WAV encoding (format 0x" + juce::String::toHexString ((int) format).paddedLeft ('0', 4).toUpperCase()
                       + ") is not supported; only PCM and floating-point WAV files can be imported");

    PcmLayout layout;
    layout.container = PcmLayout::Container::wav;
    layout.floatingPoint = format == 3;
    layout.littleEndian = true;
    layout.sampleRate = (double) le32 (fmt + 4);
    layout.dataStart = dataStart;

    // A streaming writer fills ds64 in last; when it stopped short of that, what follows the length
    // ds64 states is no chunk but more of the samples, up to the file's end.
    const auto statedEnd = dataStart + (juce::int64) juce::jmin (dataStated, (juce::uint64) fileSize);
    const auto understated = dataSizeFromDs64 && statedEnd < fileSize && ! chunkBeginsAt (in, statedEnd + (statedEnd & 1), fileSize);

    // A writer that cannot seek back (to a pipe) leaves the RIFF size at 0xFFFFFFFF and the data's
    // at that or another size past any end: the samples are what the file holds, and their stated
    // length is no claim the file fails to meet. (A true RIFF size beside a data size too large is
    // a damaged header, and the file ends early.)
    const auto streamed = ! rf64 && riffSize == 0xffffffffu && dataStated > (juce::uint64) (fileSize - dataStart);
    const auto toTheEnd = understated || streamed;
    auto result = finish (layout, (juce::int64) le16 (fmt + 2), (int) le16 (fmt + 14),
                          toTheEnd ? (juce::uint64) (fileSize - dataStart) : dataStated, fileSize, -1);

    if (understated && result.refusal.isEmpty())
        result.layout.framesUnderstated = (juce::int64) dataStated / result.layout.bytesPerFrame();

    return result;
}

PcmHeaderCheck::Result checkAiff (juce::InputStream& in, juce::int64 fileSize, bool aifc, juce::uint32 formSize)
{
    juce::int64 end = fileSize;

    if (formSize >= 4 && 8 + (juce::int64) formSize <= fileSize)
        end = 8 + (juce::int64) formSize;

    juce::uint8 comm[22] {};
    int commSize = 0;
    bool haveData = false;
    juce::int64 dataStart = 0;
    juce::uint64 dataStated = 0;

    const auto refusal = walkChunks (in, end, true, "common", commSize, haveData, [&] (Bytes id, juce::int64 body, juce::uint64& size, juce::int64& walkEnd) -> std::optional<Visit>
    {
        if (isId (id, "COMM") && commSize == 0)
            return readDescription (in, id, body, size, fileSize, comm, (int) sizeof (comm), 18, "common", commSize);

        if (isId (id, "SSND"))
        {
            juce::uint8 offsets[8];

            if (size < 8 || body + 8 > fileSize || ! readAt (in, body, offsets, 8))
                return Visit { runsPastTheEnd (id) };

            const juce::uint64 offset = be32 (offsets);

            if (! haveData)
            {
                haveData = true;
                dataStart = body + 8 + (juce::int64) offset;
                dataStated = size - 8 > offset ? size - 8 - offset : 0;
            }

            return Visit { {}, size > (juce::uint64) (walkEnd - body) };   // running to the end: a cut file
        }

        return std::nullopt;
    });

    if (refusal.isNotEmpty())
        return refuse (refusal);

    PcmLayout layout;
    layout.container = PcmLayout::Container::aiff;
    layout.littleEndian = false;
    layout.sampleRate = readExtended (comm + 8);
    layout.dataStart = dataStart;
    auto bits = (int) (juce::int16) be16 (comm + 6);

    if (aifc && commSize >= 22)
    {
        const auto* compression = comm + 18;

        if (isId (compression, "sowt"))
            layout.littleEndian = true;
        else if (isId (compression, "fl32") || isId (compression, "FL32"))
            layout.floatingPoint = true, bits = 32;
        else if (isId (compression, "fl64") || isId (compression, "FL64"))
            layout.floatingPoint = true, bits = 64;
        else if (! isId (compression, "NONE") && ! isId (compression, "twos"))
            return refuse ("its AIFF-C compression (" + chunkName (compression) + ") is not supported");
    }

    return finish (layout, (juce::int64) (juce::int16) be16 (comm), bits, dataStated, fileSize, (juce::int64) be32 (comm + 2));
}
}

juce::MemoryBlock PcmLayout::rebuildHeader() const
{
    jassert (bytesPerSample <= 4);

    const auto dataBytes = framesPresent * bytesPerFrame();
    const auto rate = (int) std::llround (sampleRate);
    juce::MemoryOutputStream out;

    if (container == Container::wav)
    {
        // RF64 whatever the length: one layout serves files beyond 4 GB too.
        constexpr juce::int64 headerSize = 80;
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVE", 4);
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (headerSize + dataBytes - 8);
        out.writeInt64 (dataBytes);
        out.writeInt64 (framesPresent);
        out.writeInt (0);
        out.write ("fmt ", 4);
        out.writeInt (16);
        out.writeShort ((short) (floatingPoint ? 3 : 1));
        out.writeShort ((short) channels);
        out.writeInt (rate);
        out.writeInt (rate * bytesPerFrame());
        out.writeShort ((short) bytesPerFrame());
        out.writeShort ((short) (bytesPerSample * 8));
        out.write ("data", 4);
        out.writeInt (-1);
        jassert ((juce::int64) out.getDataSize() == headerSize);
    }
    else
    {
        // The framework's reader takes the form's size as a signed 32-bit number, so a file past
        // 2 GB would read as empty; it only needs the size to reach past the two chunks' headers,
        // and the samples' own size (unsigned, as the format has it) bounds the length.
        constexpr juce::int64 headerSize = 12 + 30 + 16;
        out.write ("FORM", 4);
        out.writeIntBigEndian ((int) juce::jmin (headerSize + dataBytes - 8, (juce::int64) 0x7fffffff));
        out.write ("AIFC", 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian (22);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) framesPresent);
        out.writeShortBigEndian ((short) (bytesPerSample * 8));
        writeExtended (out, rate);
        out.write (floatingPoint ? "fl32" : (littleEndian ? "sowt" : "NONE"), 4);
        out.write ("SSND", 4);
        out.writeIntBigEndian ((int) (juce::uint32) juce::jmin (8 + dataBytes, (juce::int64) 0xffffffff));
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
        jassert ((juce::int64) out.getDataSize() == headerSize);
    }

    return out.getMemoryBlock();
}

PcmHeaderCheck::Result PcmHeaderCheck::check (juce::InputStream& file)
{
    juce::uint8 start[12];

    if (! readAt (file, 0, start, 12))
        return {};

    const auto fileSize = file.getTotalLength();

    if ((isId (start, "RIFF") || isId (start, "RF64")) && isId (start + 8, "WAVE"))
        return checkWav (file, fileSize, isId (start, "RF64"), le32 (start + 4));

    if (isId (start, "FORM") && (isId (start + 8, "AIFF") || isId (start + 8, "AIFC")))
        return checkAiff (file, fileSize, isId (start + 8, "AIFC"), be32 (start + 4));

    return {};
}
