/*
 * Writes one whole buffer to one file for the export threads and words the message for a failed
 * export.
 */
#include "ExportWorker.h"

#include "writers/ExportFileWriter.h"

bool ExportWorker::writeWholeBuffer (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::File& file,
                                     const juce::String& format, const juce::String& comment, int bitDepth)
{
    ExportFileWriter writer;
    writer.configure (false, file.getFullPathName(), format, comment, audio.getNumChannels(), (float) sampleRate, bitDepth, this);
    // The file is finished only when its samples went in, and both steps must succeed for the
    // result to be true.
    return writer.writeBufferChunked (audio, 0) && writer.finish();
}

juce::String ExportWorker::writeFailureText (const juce::String& what)
{
    return what + " could not be written: the disk may be full, or the folder read-only. Nothing was kept.";
}

juce::String ExportWorker::getFailureText() const
{
    return failureText.isNotEmpty() ? failureText : writeFailureText ("The export");
}
