#pragma once

#include <juce_core/juce_core.h>

class FolderHandle;

// A regular file opened for reading, with nothing to swap in between a check and the open: the
// path is opened without blocking (a FIFO put in its place opens at once instead of waiting for a
// writer), and what was opened is then asked (fstat on the descriptor) whether it is a regular file;
// anything else is closed again. Reads name their offset, so no shared position can drift.
//
// One thread at a time reads through a handle.
class RegularFileHandle
{
public:
    explicit RegularFileHandle (const juce::String& fullPath);

    // The file at name in folder; never opened through a link at that name.
    RegularFileHandle (const FolderHandle& folder, const juce::String& name);

    RegularFileHandle (RegularFileHandle&& other) noexcept;

    // Takes over an open descriptor (closed with the handle), kept only when it is a regular file.
    static RegularFileHandle ofDescriptor (int descriptor);
    ~RegularFileHandle();

    bool isOpen() const noexcept { return descriptor >= 0; }

    // The file's size when it was opened.
    juce::int64 getSize() const noexcept { return size; }

    // Up to bytes read from offset into dest: how many (0 at the file's end), or -1 on an error.
    int readAt (juce::int64 offset, void* dest, int bytes);

private:
    RegularFileHandle() = default;
    void keepOnlyRegularFile();

    int descriptor = -1;
    juce::int64 size = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileHandle)
};
