/*
 * Computes the model's digests and remembers the latest pair of files together with their stamps.
 * A call stamps both files first, returns the remembered digests when paths and stamps agree, and
 * otherwise reads the files again under the lock.
 */
#include "StemModelDigests.h"

#include "Sha1.h"

#include <juce_cryptography/juce_cryptography.h>

#include <mutex>
#include <sys/stat.h>

namespace StemSeparation
{
namespace
{
// What says that a file has not changed since it was read: a rewrite changes the size or the
// change time, a replacement the inode.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has size -1, so a default stamp never equals one taken from a file.
    off_t size = -1;
    timespec modified {};
    timespec changed {};

    bool operator== (const FileStamp& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

bool stampOf (const juce::String& path, FileStamp& stamp)
{
    struct stat info {};

    // Folders and devices are refused along with missing files.
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    stamp = { info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim };
    return true;
}

bool feed (const juce::String& path, Sha1& sha1)
{
    juce::FileInputStream stream { juce::File (path) };

    if (! stream.openedOk())
        return false;

    juce::HeapBlock<char> chunk (1 << 20);

    for (;;)
    {
        const auto got = stream.read (chunk.get(), 1 << 20);

        if (got < 0)
            return false;

        // A read of nothing counts as success only at the stream's end; stopping earlier would
        // give the digest of a partial file.
        if (got == 0)
            return stream.isExhausted();

        sha1.update (chunk.get(), (size_t) got);
    }
}

StemModelDigests compute (const juce::String& xmlPath, const juce::String& binPath)
{
    Sha1 sha1;

    // The order matters: weights before description would give another digest1, and with it
    // another cache key.
    if (! feed (xmlPath, sha1) || ! feed (binPath, sha1))
        return {};

    // The weights are read a second time from their start, because the stream used for SHA-1 is
    // already spent.
    juce::FileInputStream weights { juce::File (binPath) };

    if (! weights.openedOk())
        return {};

    const auto digest2 = juce::SHA256 (weights).toHexString();
    return { juce::String (sha1.finishAsHex()), digest2 };
}

struct CachedDigests
{
    juce::String xmlPath, binPath;
    FileStamp xmlStamp, binStamp;
    StemModelDigests digests;
    bool valid = false;
};
}

StemModelDigests StemModelDigests::of (const juce::String& modelXmlPath, const juce::String& modelBinPath)
{
    static std::mutex mutex;
    static CachedDigests cached;

    FileStamp xmlStamp, binStamp;

    if (! stampOf (modelXmlPath, xmlStamp) || ! stampOf (modelBinPath, binStamp))
        return {};

    // Held during the computation too, so a second caller for the same files finds the digests
    // ready instead of reading them again.
    const std::lock_guard<std::mutex> lock (mutex);

    // Only one pair of files is remembered; asking for another pair replaces it.
    if (cached.valid && cached.xmlPath == modelXmlPath && cached.binPath == modelBinPath
        && cached.xmlStamp == xmlStamp && cached.binStamp == binStamp)
        return cached.digests;

    const auto digests = compute (modelXmlPath, modelBinPath);

    // A file that changed while it was read is read again next time.
    FileStamp xmlAfter, binAfter;

    // Failed digests are not kept either, so the next call tries again.
    if (digests.digest1.isNotEmpty() && stampOf (modelXmlPath, xmlAfter) && stampOf (modelBinPath, binAfter)
        && xmlAfter == xmlStamp && binAfter == binStamp)
        cached = { modelXmlPath, modelBinPath, xmlStamp, binStamp, digests, true };

    return digests;
}
}
