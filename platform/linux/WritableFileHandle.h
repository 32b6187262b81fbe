#pragma once

#include "FolderHandle.h"
#include "RegularFileHandle.h"

// A file created in a folder for writing, where no entry of its name was before, and read back
// through the same open file. Every write, the sync and the close are checked; the first failure
// sticks and keeps its errno.
//
// One thread at a time writes through it.
class WritableFileHandle
{
public:
    WritableFileHandle (const FolderHandle& folder, const juce::String& name);
    ~WritableFileHandle();

    bool isOpen() const noexcept { return descriptor >= 0; }
    bool hasFailed() const noexcept { return error != 0; }
    int getError() const noexcept { return error; }

    // Writes all bytes at the current position, or fails.
    bool write (const void* data, size_t bytes);
    bool seek (juce::int64 position);
    juce::int64 getPosition() const noexcept { return position; }

    // Bytes the file may still take before a write fails as a full disk does (-1: the disk's own
    // limit). Tests cut writes short with it.
    juce::int64 spaceLeft = -1;

    // Syncs the file to the disk: true only when every write and the sync succeeded.
    bool sync();

    // The file as written, read through this same open file (never by its name again).
    RegularFileHandle readBack() const;

    // Closes the file: true only when every write and the close succeeded.
    bool close();

private:
    bool fail (int errorNumber);

    int descriptor = -1;
    int error = 0;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (WritableFileHandle)
};
