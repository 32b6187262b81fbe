#pragma once

#include <juce_core/juce_core.h>

// What a full path names, asked without opening it: only a regular file (or a link to one) is
// ever opened for import, since opening a FIFO blocks until a writer appears and a device or a
// folder cannot be read as audio.
enum class PathKind { missing, regularFile, other };

// A relative or empty path names nothing of ours and counts as missing.
PathKind kindOfPath (const juce::String& fullPath);
