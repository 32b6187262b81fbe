#pragma once

#include <juce_core/juce_core.h>

// Files that no other user or program can take or predict: the beside-the-target files that a
// writer renames into place, and per-user folders in the system's temporary folder.
namespace PrivateFiles
{
    // Creates a new, empty file in folder that did not exist before (exclusive creation), named
    // "." + stem + "." + six random characters + suffix, readable and writable by its owner only.
    // An empty file when the folder is missing or refuses it.
    juce::File createUniqueFile (const juce::File& folder, const juce::String& stem, const juce::String& suffix);

    // Moves a file to target. replaceExisting false refuses (false) when target exists, without
    // a moment where another file there could be overwritten.
    bool moveFile (const juce::File& source, const juce::File& target, bool replaceExisting);

    // Moves a finished file, written under a private name, to target as moveFile does, first giving
    // it the mode the user's umask gives a new file (0644 under 022): what a producer saves is
    // meant to be read by others, as a file created at target would be. False, with the file left
    // where it was, when its mode cannot be set or the move fails.
    bool publishFile (const juce::File& source, const juce::File& target, bool replaceExisting);

    // The mode a new file gets from this process's umask (0666 without its bits), read without
    // changing the umask, which is the whole process's; 0600 when the system does not tell.
    int newFileMode();

    // Creates folder 0700 (its parent as needed), or takes an existing one that is a real folder
    // of this user and closes it to everyone else. False when it is not ours or cannot be made so.
    bool makePrivateFolder (const juce::File& folder);
}

// A folder of its own in the system's temporary folder (mkdtemp: a name nobody can predict, only
// this user may enter it), removed with everything in it when the object goes.
class PrivateTemporaryFolder
{
public:
    // prefix starts the folder's name, so that a later clean-up can find leftovers by it.
    explicit PrivateTemporaryFolder (const juce::String& prefix);
    ~PrivateTemporaryFolder();

    // Empty when the folder could not be created.
    const juce::File& getFolder() const noexcept   { return folder; }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivateTemporaryFolder)
};
