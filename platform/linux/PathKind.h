#pragma once

#include <juce_core/juce_core.h>

// What a full path names, asked without opening it: only a regular file (or a link to one) is
// ever opened for import, since opening a FIFO blocks until a writer appears and a device or a
// folder cannot be read as audio.
enum class PathKind { missing, regularFile, other };

// A relative or empty path names nothing of ours and counts as missing.
PathKind kindOfPath (const juce::String& fullPath);

// Why a full path cannot be imported, as words that follow "Cannot import <name>: " ("the file was
// not found", "it is a link that leads nowhere", "it is a link that loops back on itself", "it is
// not a file" for a folder, FIFO or device); empty for a regular file.
juce::String whyNotARegularFile (const juce::String& fullPath);

// Why a regular file cannot be opened for reading, as words that follow "Cannot import <name>: "
// ("the file is there, but this account is not allowed to read it"); empty when it can be, or when
// the path names no regular file.
juce::String whyARegularFileCannotBeRead (const juce::String& fullPath);
