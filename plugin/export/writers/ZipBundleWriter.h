#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// Bundles finished export files into one zip archive, safely: the archive is written to a hidden
// file of its own beside the destination and replaces the destination only when it is complete,
// so a failed or abandoned bundle leaves the destination as it was and no temporary file behind.
// The hidden file is private; the finished archive has the mode the user's umask gives a new file.
//
// The archive is a standard ZIP: entries stored uncompressed in the order they were added, each
// local header carrying the entry's real CRC-32 and sizes (written back after the data, so no
// data descriptors), the source's modification time, "/" as the separator and UTF-8 names; zip64
// records appear only where a size, an offset or the entry count passes the classic limits.
//
// Each entry is copied as it is added, so a cancel or a source that changes size while it is read
// fails that very addFile, and one failed entry ends the whole archive: every later call fails.
//
// Threads: created, used and destroyed on one export thread; shouldCancel is called there.
class ZipBundleWriter
{
public:
    explicit ZipBundleWriter (const juce::File& destination);

    // An unfinished archive's temporary file is removed.
    ~ZipBundleWriter();

    // The temporary file is open and nothing failed. Test it right after construction.
    bool isOk() const noexcept   { return stream != nullptr && ! failed; }

    // Copies source into the archive as nameInZip ("\" becomes "/"). shouldCancel (may be empty) is
    // asked before every chunk read; true stops the archive.
    bool addFile (const juce::File& source, const juce::String& nameInZip, const std::function<bool()>& shouldCancel);

    // Writes the central directory and puts the archive in place of the destination.
    bool finish();

    // The hidden file the archive is written to until finish.
    const juce::File& getTemporaryFile() const noexcept   { return tempFile; }

    // Tests lower the classic 32-bit limit to see the zip64 records without writing 4 GiB.
    void setZip64LimitForTests (juce::uint64 limit) noexcept   { zip64Limit = limit; }

private:
    struct Entry
    {
        std::string name;
        juce::uint32 crc = 0;
        juce::uint64 size = 0;
        juce::uint64 headerOffset = 0;
        juce::uint16 dosTime = 0, dosDate = 0;
        bool zip64Sizes = false;
    };

    bool copySource (juce::FileInputStream& source, Entry& entry, juce::uint64 expectedSize,
                     const std::function<bool()>& shouldCancel);
    bool writeLocalHeader (const Entry& entry);
    bool rewriteLocalHeader (const Entry& entry);
    bool writeCentralDirectory();
    bool fail();

    juce::File destination;
    juce::File tempFile;
    std::unique_ptr<juce::FileOutputStream> stream;
    std::vector<Entry> entries;
    juce::HeapBlock<char> chunk;
    juce::uint64 zip64Limit = 0xffffffffu;
    bool failed = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZipBundleWriter)
};
