#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

// The process's umask for the life of the object (the test's own threads start inside it).
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask) : saved (::umask (mask)) {}
    ~ScopedUmask() { ::umask (saved); }
    const mode_t saved;
};

// The permission bits of a file, -1 when it cannot be read.
inline int fileModeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
