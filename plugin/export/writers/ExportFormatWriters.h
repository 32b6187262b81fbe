#pragma once

#include "ExportAudioFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The format writer of one export file, with the format's quality and the comment where the
// format's writer takes one: WAV in its INFO list ("CMNT", "ICMT", "COMM"), Ogg Vorbis and Opus as
// the stream's COMMENT tag, AIFF as the comment chunk's one note (the framework's "CueNote0Text").
// FLAC gets its comment after the file is closed (FlacComment); an MP3 stage is a plain WAV.
namespace ExportFormatWriters
{
    // Takes the stream; null (the stream freed) when the format refuses the parameters.
    // bitDepth is one that ExportAudioFormats::resolveBitDepth returned for the format.
    std::unique_ptr<juce::AudioFormatWriter> create (ExportAudioFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                     double sampleRate, int numChannels, int bitDepth,
                                                     const juce::String& comment);
}
