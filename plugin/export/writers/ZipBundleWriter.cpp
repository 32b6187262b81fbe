/*
 * Builds an uncompressed zip archive in a temporary file and moves it to its destination at the
 * end. addFile writes a provisional local header, copies the source while computing its CRC, then
 * goes back to fill in the real values. The entries it collects feed the central directory, which
 * finish writes before it closes and publishes the file. A failure goes through fail, which makes
 * isOk false for good, and the destructor then deletes the temporary file.
 */
#include "ZipBundleWriter.h"

#include "platform/linux/PrivateFiles.h"

#include <zlib.h>

#include <algorithm>

namespace
{
    constexpr int chunkBytes = 65536;
    constexpr juce::uint16 versionClassic = 20, versionZip64 = 45;
    // The high byte names Unix as the host system, so that unzip tools read the upper half of the
    // external attributes as a file mode.
    constexpr juce::uint16 madeOnUnix = 3 << 8;
    constexpr juce::uint16 utf8NameFlag = 1 << 11;
    constexpr juce::uint32 regularFileMode = 0100644;

    // Little-endian fields into a header under construction.
    struct Fields
    {
        juce::MemoryOutputStream out;

        Fields& u16 (juce::uint32 v) { out.writeShort ((short) (juce::uint16) v); return *this; }
        Fields& u32 (juce::uint64 v) { out.writeInt ((int) (juce::uint32) v); return *this; }
        Fields& u64 (juce::uint64 v) { out.writeInt64 ((juce::int64) v); return *this; }
        Fields& text (const std::string& s) { out.write (s.data(), s.size()); return *this; }
    };

    // All ones in a 32-bit field tells the reader to take the value from the zip64 data instead.
    juce::uint32 clampTo32 (juce::uint64 value, bool escaped)   { return escaped ? 0xffffffffu : (juce::uint32) value; }

    // The zip format's local date and time (two-second steps, years from 1980).
    void toDosTime (juce::Time time, juce::uint16& dosTime, juce::uint16& dosDate)
    {
        if (time.getYear() < 1980)
            time = juce::Time (1980, 0, 1, 0, 0);

        // 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079 and reads back as 13:45:30. For the date,
        // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639; getMonth counts from 0, hence the +
        // 1.
        dosTime = (juce::uint16) ((time.getHours() << 11) | (time.getMinutes() << 5) | (time.getSeconds() / 2));
        dosDate = (juce::uint16) (((time.getYear() - 1980) << 9) | ((time.getMonth() + 1) << 5) | time.getDayOfMonth());
    }

    bool hasNonAscii (const std::string& name)
    {
        return std::any_of (name.begin(), name.end(), [] (char c) { return (unsigned char) c >= 0x80; });
    }
}

ZipBundleWriter::ZipBundleWriter (const juce::File& target)
    : destination (target), chunk ((size_t) chunkBytes)
{
    tempFile = PrivateFiles::createUniqueFile (destination.getParentDirectory(), destination.getFileName(), {});

    if (tempFile != juce::File())
        stream = std::make_unique<juce::FileOutputStream> (tempFile, 32768);

    if (stream == nullptr || stream->failedToOpen())
    {
        stream.reset();
        failed = true;
    }
}

ZipBundleWriter::~ZipBundleWriter()
{
    stream.reset();

    if (! finished && tempFile != juce::File())
        tempFile.deleteFile();
}

bool ZipBundleWriter::addFile (const juce::File& source, const juce::String& nameInZip,
                               const std::function<bool()>& shouldCancel)
{
    if (! isOk())
        return false;

    juce::FileInputStream input (source);

    // On Linux a directory can be opened for reading, so the open check alone would let one
    // through.
    if (! input.openedOk() || source.isDirectory())
        return fail();

    Entry entry;
    const auto expectedSize = (juce::uint64) std::max ((juce::int64) 0, source.getSize());
    entry.name = nameInZip.replaceCharacter ('\\', '/').toStdString();
    entry.headerOffset = (juce::uint64) stream->getPosition();
    // Decided before the copy, because it sets the length of the local header: the zip64 extra
    // field takes 20 more bytes, and the rewritten header must fit exactly where the first one
    // was.
    entry.zip64Sizes = expectedSize >= zip64Limit;
    toDosTime (source.getLastModificationTime(), entry.dosTime, entry.dosDate);

    if (! writeLocalHeader (entry) || ! copySource (input, entry, expectedSize, shouldCancel)
        || ! rewriteLocalHeader (entry))
        return fail();

    entries.push_back (std::move (entry));
    return true;
}

bool ZipBundleWriter::finish()
{
    if (! isOk() || ! writeCentralDirectory())
        return fail();

    stream->flush();

    if (stream->getStatus().failed())
        return fail();

    // Closed before publishing. isOk is false from here on, so nothing more can be added.
    stream.reset();

    if (! PrivateFiles::publishFile (tempFile, destination, true))
        return fail();

    finished = true;
    return true;
}

// Copies the whole source, counting and checksumming it; a size other than the one measured when
// the entry started means another program changed the file meanwhile.
bool ZipBundleWriter::copySource (juce::FileInputStream& source, Entry& entry, juce::uint64 expectedSize,
                                  const std::function<bool()>& shouldCancel)
{
    auto crc = crc32 (0L, nullptr, 0);

    for (;;)
    {
        if (shouldCancel != nullptr && shouldCancel())
            return false;

        const auto count = source.read (chunk.get(), chunkBytes);

        if (count < 0 || source.getStatus().failed())
            return false;

        if (count == 0)
            break;

        entry.size += (juce::uint64) count;

        // Checked before the write, so a growing source cannot run past the size for which the
        // header format was chosen.
        if (entry.size > expectedSize || ! stream->write (chunk.get(), (size_t) count))
            return false;

        crc = crc32 (crc, reinterpret_cast<const Bytef*> (chunk.get()), (uInt) count);
    }

    entry.crc = (juce::uint32) crc;
    return entry.size == expectedSize && ! stream->getStatus().failed();
}

bool ZipBundleWriter::writeLocalHeader (const Entry& entry)
{
    // Written twice per entry, first with zero CRC and sizes. Both passes have the same length,
    // since the name and zip64Sizes do not change between them. The two size fields are equal
    // because the data is stored uncompressed.
    Fields header;
    header.u32 (0x04034b50).u16 (entry.zip64Sizes ? versionZip64 : versionClassic)
          .u16 (hasNonAscii (entry.name) ? utf8NameFlag : 0).u16 (0)
          .u16 (entry.dosTime).u16 (entry.dosDate)
          .u32 (entry.crc).u32 (clampTo32 (entry.size, entry.zip64Sizes)).u32 (clampTo32 (entry.size, entry.zip64Sizes))
          .u16 (entry.name.size()).u16 (entry.zip64Sizes ? 20 : 0).text (entry.name);

    if (entry.zip64Sizes)
        header.u16 (0x0001).u16 (16).u64 (entry.size).u64 (entry.size);

    return stream->write (header.out.getData(), header.out.getDataSize());
}

// The CRC and sizes are known only after the data; the header is written again in place.
bool ZipBundleWriter::rewriteLocalHeader (const Entry& entry)
{
    // The position is put back to the end of the data, or the next entry would overwrite this one.
    const auto end = stream->getPosition();
    return stream->setPosition ((juce::int64) entry.headerOffset) && writeLocalHeader (entry)
        && stream->setPosition (end) && ! stream->getStatus().failed();
}

bool ZipBundleWriter::writeCentralDirectory()
{
    const auto directoryStart = (juce::uint64) stream->getPosition();
    Fields directory;

    for (const auto& entry : entries)
    {
        const auto bigSize = entry.size >= zip64Limit;
        const auto bigOffset = entry.headerOffset >= zip64Limit;
        // Counts only the values that overflow. An entry with a small size but a large offset has
        // 8 bytes here, and its extra field is 8 + 4 = 12 bytes long with the tag and length in
        // front.
        const auto extraBytes = (bigSize ? 16u : 0u) + (bigOffset ? 8u : 0u);
        const auto version = extraBytes > 0 || entry.zip64Sizes ? versionZip64 : versionClassic;

        directory.u32 (0x02014b50).u16 (madeOnUnix | version).u16 (version)
                 .u16 (hasNonAscii (entry.name) ? utf8NameFlag : 0).u16 (0)
                 .u16 (entry.dosTime).u16 (entry.dosDate)
                 .u32 (entry.crc).u32 (clampTo32 (entry.size, bigSize)).u32 (clampTo32 (entry.size, bigSize))
                 .u16 (entry.name.size()).u16 (extraBytes > 0 ? extraBytes + 4 : 0).u16 (0)
                 .u16 (0).u16 (0).u32 (regularFileMode << 16).u32 (clampTo32 (entry.headerOffset, bigOffset))
                 .text (entry.name);

        if (extraBytes > 0)
        {
            directory.u16 (0x0001).u16 (extraBytes);

            if (bigSize)
                directory.u64 (entry.size).u64 (entry.size);

            // The offset follows the sizes, as zip64 sets the order and a reader knows which are
            // present from the all-ones fields.
            if (bigOffset)
                directory.u64 (entry.headerOffset);
        }
    }

    const auto directorySize = (juce::uint64) directory.out.getDataSize();
    const auto count = (juce::uint64) entries.size();
    // 65535 is itself the mark for "see the zip64 record", so that many entries already need the
    // record, while 65534 do not.
    const auto needsZip64 = count >= 0xffff || directorySize >= zip64Limit || directoryStart >= zip64Limit;

    if (needsZip64)
    {
        // The locator written after the record points back to this position. The 44 is the
        // record's length after its first 12 bytes: 2 + 2 + 4 + 4 + 4 * 8.
        const auto recordStart = directoryStart + directorySize;
        directory.u32 (0x06064b50).u64 (44).u16 (madeOnUnix | versionZip64).u16 (versionZip64).u32 (0).u32 (0)
                 .u64 (count).u64 (count).u64 (directorySize).u64 (directoryStart);
        directory.u32 (0x07064b50).u32 (0).u64 (recordStart).u32 (1);
    }

    const auto count16 = needsZip64 ? 0xffffu : (juce::uint32) count;
    directory.u32 (0x06054b50).u16 (0).u16 (0).u16 (count16).u16 (count16)
             .u32 (clampTo32 (directorySize, needsZip64)).u32 (clampTo32 (directoryStart, needsZip64)).u16 (0);

    return stream->write (directory.out.getData(), directory.out.getDataSize()) && ! stream->getStatus().failed();
}

bool ZipBundleWriter::fail()
{
    failed = true;
    return false;
}
