#pragma once

#include "core/ExportFormatTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The format writer of one export file, with the format's quality and the comment where the
// format's writer takes one: WAV in its INFO list ("CMNT", "ICMT", "COMM"), Ogg Vorbis and Opus as
// the stream's COMMENT tag, AIFF as the comment chunk's one note (the framework's "CueNote0Text").
// FLAC gets its comment after the file is closed (FlacComment); an MP3 stage is a plain WAV.
namespace ExportFormatWriters
{
    // Takes the stream; null (the stream freed) when the format refuses the parameters.
    // bitDepth is one that writtenDepth returned for the format.
    std::unique_ptr<juce::AudioFormatWriter> create (ExportWriterKind kind, std::unique_ptr<juce::OutputStream> stream,
                                                     double sampleRate, int numChannels, int bitDepth,
                                                     const juce::String& comment);

    // The bit depth actually written: FLAC holds only the depths it offers (another moves to the
    // first above, else its largest), AIFF likewise (another becomes its largest), Opus is float
    // (32); the other writers take the depth asked for.
    int writtenDepth (const ExportFormat& format, int requestedBitDepth);

    // Bytes one sample takes at that depth (8, 16, 24 or 32 bits); 0 for any other depth.
    int bytesPerSample (int bitDepth);
}
