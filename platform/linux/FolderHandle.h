#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// What a name inside a folder is, asked without following it: a link is a link, wherever it leads.
enum class FolderEntryKind { missing, file, folder, link, other };

// An open folder, and the files and folders below it reached by name from it (openat and its
// family), so that a link planted at a name in a folder other people share is never followed: a
// folder opened from a handle is refused when its name is a link (O_NOFOLLOW with O_DIRECTORY),
// a file is created only where no entry was (O_CREAT with O_EXCL and O_NOFOLLOW), and a removal
// takes the entry itself, never what a link points at. Names are single entries: one with a '/',
// or "." or "..", names nothing.
//
// A failed call leaves its errno in getError(), which describeError() turns into words.
//
// One thread at a time uses a handle.
class FolderHandle
{
public:
    FolderHandle() = default;
    FolderHandle (FolderHandle&& other) noexcept;
    FolderHandle& operator= (FolderHandle&& other) noexcept;
    ~FolderHandle();

    // The folder at an absolute path. The path's last entry is never followed when it is a link
    // (the folders above it are the caller's to trust).
    static FolderHandle openPath (const juce::String& fullPath);

    bool isOpen() const noexcept { return descriptor >= 0; }
    int getDescriptor() const noexcept { return descriptor; }
    int getError() const noexcept { return error; }

    FolderEntryKind kindOf (const juce::String& name) const;

    // The folder at name; closed when it is missing, a link or not a folder.
    FolderHandle openFolder (const juce::String& name) const;

    // The folder at name, made (readable by its owner only) when nothing is there.
    FolderHandle openOrCreateFolder (const juce::String& name) const;

    // A new folder named prefix followed by twelve random characters, made (owner only) where no
    // entry was; its name, or empty when it could not be made.
    juce::String createUniqueFolder (const juce::String& prefix) const;

    enum class Rename { replace, noReplace, exchange };

    // Renames from to to, both in this folder. noReplace refuses an existing to; exchange swaps the
    // two entries in one step (both must exist).
    bool rename (const juce::String& from, const juce::String& to, Rename mode) const;

    // Removes the entry at name: a file or link itself, a folder with everything below it (each
    // level opened from the one above, so a link inside is removed, not followed). True when
    // nothing is left there.
    bool removeEntry (const juce::String& name) const;

    // Whether the folder holds no entries (hidden ones counted).
    bool isEmpty() const;

    // Removes the folder at name only while it holds no entries.
    bool removeEmptyFolder (const juce::String& name) const;

    // Makes the folder's entries (names made, renamed or removed) durable.
    bool sync() const;

    // Whether name is one entry of a folder (not empty, no '/', not "." or "..").
    static bool isSingleEntry (const juce::String& name);

    // errno in the words a producer reads after "because": "the disk is full".
    static juce::String describeError (int errorNumber);

private:
    explicit FolderHandle (int fd) noexcept : descriptor (fd) {}
    bool fail() const;

    // Adds the folder's entries (hidden ones too, never "." or "..") to names, at most `most` of
    // them; false when the folder cannot be listed.
    bool listEntries (juce::StringArray& names, int most = std::numeric_limits<int>::max()) const;

    int descriptor = -1;
    mutable int error = 0;

    JUCE_DECLARE_NON_COPYABLE (FolderHandle)
};
