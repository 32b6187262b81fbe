#pragma once

#include "AudioFileDecoder.h"
#include "AudioFileIdentifier.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace SafeAudioFileStreams { class SafeFileInputStream; }

// Opening audio files for import. The file's content decides its decoder (AudioFileIdentifier):
// WAV and AIFF through their header check and the framework's readers, FLAC through libFLAC, Ogg
// Vorbis through libvorbisfile, Ogg Opus through libopusfile and MPEG audio through libmpg123.
// Every decoder reads through a SafeAudioFileStreams::SafeFileInputStream, so that a truncated or
// unreadable file, or a cancellation, ends a read cleanly instead of looping or blocking. A file
// whose content matches no format, or that its decoder cannot open, is refused with the reason;
// no other decoder is tried on it.
struct AudioFileOpening
{
    std::unique_ptr<AudioFileDecoder> decoder;   // none when the file cannot or may not be read
    juce::String refusal;                         // why, when the content says so; empty for a file
                                                  // that is missing, not regular, or failed to read
    AudioFileIdentifier::Result content;          // what its content was identified as (kind none
                                                  // when it was not read that far)
};

// cancelCheck may be empty; it is asked before every read of the file, on the reading thread.
// whileOpening may be empty; it is told the share of the file read (0 to 1) before every read made
// while the file is identified and its decoder opens, on the same thread: a decoder may read far
// before its first sample (libFLAC through gigabytes of metadata, say).
AudioFileOpening openAudioFile (const juce::File& file, std::function<bool()> cancelCheck,
                                std::function<void (double share)> whileOpening = {});

// The same for a stream over a file already open, from its start: what is decoded is what that
// stream's descriptor reads.
AudioFileOpening openAudioFile (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream);
