#pragma once

#include <juce_core/juce_core.h>

// The framework's FLAC writer writes no tags, so the comment is added to the finished file
// through libFLAC's own metadata editing: a COMMENT entry in the file's Vorbis comment block.
namespace FlacComment
{
    // False when the file cannot be read as FLAC or rewritten. An empty comment changes nothing.
    bool add (const juce::File& flacFile, const juce::String& comment);
}
