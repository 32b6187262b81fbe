#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Opening audio files for import: the readable formats and a reader factory whose readers sit on a
// SafeAudioFileStreams::SafeFileInputStream, so that a truncated or unreadable file, or a
// cancellation, ends a read cleanly instead of looping or blocking.

// Registers the readable formats in the order they are tried: WAV (default), AIFF, FLAC,
// Ogg Vorbis, Opus, MP3.
void registerAudioFileFormats (juce::AudioFormatManager& formats);

// A reader for file, or nullptr when no registered format can read it, when it is not a regular
// file, or when its stream failed while the reader was being built. Formats that claim the file's
// extension are tried first, then every format on one stream. cancelCheck may be empty; it is
// asked before every read of the file, on the reading thread.
std::unique_ptr<juce::AudioFormatReader> createSafeAudioFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file,
                                                                  std::function<bool()> cancelCheck);
