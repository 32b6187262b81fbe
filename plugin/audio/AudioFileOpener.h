#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

// Opening audio files for import: the readable formats and a reader factory whose readers sit on a
// SafeAudioFileStreams::SafeFileInputStream, so that a truncated or unreadable file, or a
// cancellation, ends a read cleanly instead of looping or blocking.
//
// WAV and AIFF files pass PcmHeaderCheck first and Ogg files OggLinkCheck: a file they refuse
// reaches no reader. A checked WAV or AIFF reader sees only a rebuilt header and the file's
// samples (Float64PcmReader reads 64-bit floats); it never parses the file's other chunks.

// Registers the readable formats in the order they are tried: WAV (default), AIFF, FLAC,
// Ogg Vorbis, Opus, MP3.
void registerAudioFileFormats (juce::AudioFormatManager& formats);

struct AudioFileOpening
{
    std::unique_ptr<juce::AudioFormatReader> reader;   // none when the file cannot or may not be read
    juce::String refusal;                               // why a header check refused the file
    juce::int64 statedLength = -1;                      // the header's length in frames, when it claims more than the file holds
    bool endsEarly = false;                             // the file stops before its stated end
};

// Opens file with the first registered format that reads it. No reader, when it is not a regular
// file, no format reads it, a header check refuses it (then with the refusal) or its stream failed
// while the reader was being built. Formats that claim the file's extension are tried first, then
// every format on one stream. cancelCheck may be empty; it is asked before every read of the file,
// on the reading thread.
AudioFileOpening openAudioFile (juce::AudioFormatManager& formats, const juce::File& file, std::function<bool()> cancelCheck);

// The reader of openAudioFile alone.
std::unique_ptr<juce::AudioFormatReader> createSafeAudioFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file,
                                                                  std::function<bool()> cancelCheck);
