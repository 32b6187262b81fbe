#pragma once

#include "core/ExportFormatTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

class PrivateTemporaryFolder;

// The one writer of exported audio files: the exports and the reel's soundtrack each configure one,
// push float buffers into it from their worker thread and finish it (External Record's takes have
// their own writer, TakeFileWriter).
//
// The export formats' table (core/ExportFormatTable.h) names the formats and their writers: WAV,
// AIFF, FLAC and Ogg Vorbis through the framework's writers, Opus through libopusenc, MP3 through a
// WAV stage that the LAME encoder converts. A long output can be cut into parts of at most
// maxPartBytes of sample data: Song.wav, Song_p2.wav, Song_p3.wav...
//
// Nothing at a final name is touched until the output is complete. Each part is written to a
// hidden file of its own beside its final name (MP3 stages go to a private temporary folder), and
// finish() moves the parts into place: part 1 replaces the target, the later parts take names
// that must be free, since no one asked to overwrite a file named like them. A part is private
// while it is written and ends with the mode the user's umask gives a new file. Any failure, a
// cancel, or a writer dropped unfinished removes what this writer made and nothing else.
//
// Threads: one writer belongs to one worker thread. Another thread influences it only through
// ownerThread's exit request, which is read here.
class ExportFileWriter
{
public:
    static constexpr juce::int64 defaultMaxPartBytes = (juce::int64) 1 << 30;

    ExportFileWriter();
    ~ExportFileWriter();

    // Starts a new output (an unfinished one is dropped first). formatName: a word of the export
    // formats' table; any other writes WAV. bitDepth: 8, 16, 24 or 32 (lossy formats are configured
    // with 24); it is adjusted to what the format holds. ownerThread (may be null): its exit
    // request cancels. Nothing touches the disk.
    void configure (bool splitIntoParts, const juce::String& targetPath, const juce::String& formatName,
                    const juce::String& comment, int numChannels, float sampleRate, int bitDepth,
                    juce::Thread* ownerThread);

    // Writes the buffer's frames from startSample to its end, opening parts as needed. False on
    // any failure, after which the output's files are gone.
    bool writeBufferChunked (const juce::AudioBuffer<float>& buffer, int startSample);

    // Closes the last part, converts MP3 stages, and moves every part to its final name. True
    // when the output is in place; false (its files gone, the target as it was) otherwise.
    bool finish();

    // The final file of the part being (or last) written: Song.mp3 for MP3 rather than its stage.
    juce::File getOutputFile() const;

    // The final file of a part: the target's folder and name, the part suffix, then extension.
    juce::File getPartFile (int partIndex, const juce::String& extension) const;

    // "" for part 1, "_p2" for part 2, and so on.
    static juce::String getPartSuffix (int partIndex);

    // The depth actually written, after the format's adjustment.
    int getBitDepth() const noexcept    { return bitDepth; }

    // Tests move the part boundary below 1 GiB to reach it with small buffers.
    void setMaxPartBytes (juce::int64 bytes) noexcept   { maxPartBytes = bytes; }

private:
    // The files behind one part: where it is written and, for MP3, its stage.
    struct PartFiles
    {
        juce::File pending;   // beside the final file, hidden; moved there by finish()
        juce::File stage;     // MP3 only: the WAV the encoder reads
    };

    bool stagesMp3() const noexcept;   // written to a WAV stage that the encoder converts
    bool shouldStop() const;
    bool fitsInPart (juce::int64 frames) const;
    juce::int64 framesLeftInPart() const;
    bool openPart();
    bool createPartFiles();
    bool createFormatWriter (const juce::File& file);
    bool closePart();
    bool encodeStagedMp3 (int part);
    bool placeParts();
    void deletePartFiles();
    bool failOutput();   // abandons the output; always false
    void abandon();

    juce::int64 maxPartBytes = defaultMaxPartBytes;
    juce::Thread* ownerThread = nullptr;
    bool streamFailed = false;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::vector<PartFiles> parts;
    std::unique_ptr<PrivateTemporaryFolder> stageFolder;
    juce::String targetPath;
    juce::String comment;
    int numChannels = 0;
    float sampleRate = 0.0f;
    int bitDepth = 0;
    int partIndex = 1;
    juce::int64 partBytesWritten = 0;
    ExportFormat format = exportFormatTable[0];
    juce::String stageBaseName;
    bool splitIntoParts = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportFileWriter)
};
