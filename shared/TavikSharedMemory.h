#pragma once

#include <cstddef>
#include <string>

namespace TavikCaptureIpc
{
// One named POSIX shared-memory region, mapped shared, readable and writable. The object that
// created a region owns its name and removes it (at the latest when it is closed or destroyed);
// an object that only opened a region never removes the name.
//
// A region is opened only when it belongs to this user and nobody else may read or write it, so
// that another account cannot hand us a region it can still change.
//
// Not locked: each object is used by one thread at a time. The region's contents are its users'.
class TavikSharedMemory
{
public:
    // The longest name, its leading "/" included.
    static constexpr size_t maxNameLength = 31;

    TavikSharedMemory() = default;
    ~TavikSharedMemory();

    TavikSharedMemory (const TavikSharedMemory&) = delete;
    TavikSharedMemory& operator= (const TavikSharedMemory&) = delete;

    // Creates a new region of bytes bytes under name (which must not exist yet) and maps it; this
    // object becomes its owner. Its pages are reserved first, so a file system without room for
    // them refuses here rather than at the first write. False when already mapped, when the name is
    // too long, or when the region cannot be made or reserved; nothing is left behind except a name
    // that existed before.
    bool createAndMap (const std::string& name, size_t bytes, bool zeroFill);

    // Maps the first bytes bytes of an existing region of this user's, closed to everyone else.
    // False when already mapped, or the region is missing, smaller, another user's or open to
    // others; nothing changes then.
    bool openAndMap (const std::string& name, size_t bytes);

    // Removes the name of a region this object owns; the mapping stays valid.
    void unlinkName();

    // Unmaps, removes the name when this object owns it, and forgets the name.
    void closeMapping();

    void* getAddress() const noexcept { return address; }
    size_t getSize() const noexcept { return size; }
    const std::string& getName() const noexcept { return name; }
    bool ownsRegionName() const noexcept { return ownsName != 0; }

private:
    void* address = nullptr;
    size_t size = 0;
    std::string name;
    unsigned char ownsName = 0;
};
}
