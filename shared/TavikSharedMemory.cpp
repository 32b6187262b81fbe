#include "TavikSharedMemory.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TavikCaptureIpc
{
namespace
{
    void* mapShared (int fd, size_t bytes)
    {
        auto* mapped = ::mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        return mapped == MAP_FAILED ? nullptr : mapped;
    }

    bool reserve (int fd, size_t bytes)
    {
        if (bytes == 0 || bytes > (size_t) std::numeric_limits<off_t>::max())
            return false;

        int error;
        do
            error = ::posix_fallocate (fd, 0, (off_t) bytes);
        while (error == EINTR);

        return error == 0;
    }

    // The region is this user's, nobody else may touch it, and it holds at least bytes bytes.
    bool isPrivateRegionOfAtLeast (int fd, size_t bytes)
    {
        struct stat info {};

        return ::fstat (fd, &info) == 0
            && info.st_uid == ::geteuid()
            && (info.st_mode & 077) == 0
            && info.st_size >= 0
            && (size_t) info.st_size >= bytes;
    }
}

TavikSharedMemory::~TavikSharedMemory()
{
    closeMapping();
}

bool TavikSharedMemory::createAndMap (const std::string& regionName, size_t bytes, bool zeroFill)
{
    if (address != nullptr || regionName.size() > maxNameLength)
        return false;

    const auto fd = ::shm_open (regionName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);

    // A name that could not be created may be someone else's: it is left alone.
    if (fd < 0)
        return false;

    // The pages are reserved before they are mapped: a region only sized would map, and the first
    // write past what the file system has room for would end the process with SIGBUS.
    auto* mapped = reserve (fd, bytes) ? mapShared (fd, bytes) : nullptr;
    ::close (fd);

    if (mapped == nullptr)
    {
        ::shm_unlink (regionName.c_str());
        return false;
    }

    if (zeroFill)
        std::memset (mapped, 0, bytes);

    address = mapped;
    size = bytes;
    name = regionName;
    ownsName = 1;
    return true;
}

bool TavikSharedMemory::openAndMap (const std::string& regionName, size_t bytes)
{
    if (address != nullptr)
        return false;

    const auto fd = ::shm_open (regionName.c_str(), O_RDWR, 0600);

    if (fd < 0)
        return false;

    auto* mapped = isPrivateRegionOfAtLeast (fd, bytes) ? mapShared (fd, bytes) : nullptr;
    ::close (fd);

    if (mapped == nullptr)
        return false;

    address = mapped;
    size = bytes;
    name = regionName;
    ownsName = 0;
    return true;
}

void TavikSharedMemory::unlinkName()
{
    if (ownsName != 0 && ! name.empty())
    {
        ::shm_unlink (name.c_str());
        ownsName = 0;
    }
}

void TavikSharedMemory::closeMapping()
{
    if (address != nullptr)
    {
        ::munmap (address, size);
        address = nullptr;
        size = 0;
    }

    unlinkName();
    name.clear();
}
}
