/*
 * Writes float buffers into hidden part files, cutting a new part when the byte limit is reached,
 * and moves the parts to their final names at the end. The order is configure(),
 * writeBufferChunked() as often as needed, then finish(). The writer, the part list and the byte
 * count of the current part are shared by these steps, and parts[n - 1] holds the files of part n.
 * Nearly every failure goes through failOutput(), which closes the writer and deletes the files
 * made so far.
 */
#include "ExportFileWriter.h"

#include "ExportFormatWriters.h"
#include "FlacComment.h"
#include "LameEncoder.h"
#include "core/ApplicationPaths.h"
#include "StatusTrackingOutputStream.h"
#include "platform/linux/PrivateFiles.h"

ExportFileWriter::ExportFileWriter() = default;

ExportFileWriter::~ExportFileWriter()
{
    abandon();
}

void ExportFileWriter::configure (bool split, const juce::String& target, const juce::String& name,
                                  const juce::String& text, int channels, float rate, int depth,
                                  juce::Thread* owner)
{
    abandon();

    splitIntoParts = split;
    targetPath = target;
    format = exportFormatOrDefault (name);
    comment = text;
    numChannels = channels;
    sampleRate = rate;
    // The adjusted depth is kept rather than the requested one, because the part sizes below are
    // computed from it.
    bitDepth = ExportFormatWriters::writtenDepth (format, depth);
    ownerThread = owner;
    partIndex = 1;
    partBytesWritten = 0;
    stageBaseName = "TavikMp3Stage_" + juce::String::toHexString ((juce::int64) (juce::uint32) juce::Random::getSystemRandom().nextInt());
}

bool ExportFileWriter::writeBufferChunked (const juce::AudioBuffer<float>& buffer, int startSample)
{
    auto remaining = (juce::int64) buffer.getNumSamples() - startSample;

    while (remaining > 0)
    {
        if (shouldStop())
            return failOutput();

        // A part changes before a block that would not fit whole, never inside one that fits.
        if (writer == nullptr || (splitIntoParts && ! fitsInPart (remaining)))
        {
            if (writer != nullptr)
            {
                if (! closePart())
                    return false;

                ++partIndex;
            }

            if (! openPart())
                return failOutput();
        }

        // When splitting, a block larger than a part is cut. Stereo at 16 bits takes 4 bytes a
        // frame, so 1 GiB holds 268435456 frames: a first block of 300000000 frames fills part 1,
        // and the loop puts the other 31564544 into part 2. A block that merely exceeds the room
        // left moves whole to the next part, leaving the current one short.
        const auto frames = (int) std::min (splitIntoParts ? framesLeftInPart() : remaining, remaining);

        // A part too small for one frame would never fill.
        if (frames <= 0 || ! writer->writeFromAudioSampleBuffer (buffer, startSample, frames) || streamFailed)
            return failOutput();

        // Counts uncompressed sample data, not file size, so FLAC or MP3 parts change at the same
        // frame as WAV parts of that depth. The cast comes first to keep the product in 64 bits.
        partBytesWritten += (juce::int64) frames * numChannels * ExportFormatWriters::bytesPerSample (bitDepth);
        startSample += frames;
        remaining -= frames;
    }

    return true;
}

bool ExportFileWriter::finish()
{
    // No writer means that no frame was ever written, so an empty output counts as a failure.
    if (writer == nullptr)
        return failOutput();

    if (! closePart())
        return false;

    if (! placeParts())
        return failOutput();

    // The files now belong to the user. Forgetting them here keeps a later configure() or the
    // destructor from treating them as leftovers.
    parts.clear();
    stageFolder.reset();
    return true;
}

juce::File ExportFileWriter::getOutputFile() const
{
    return getPartFile (partIndex, format.extension);
}

juce::File ExportFileWriter::getPartFile (int part, const juce::String& extension) const
{
    const juce::File target (targetPath);
    return target.getSiblingFile (target.getFileNameWithoutExtension() + getPartSuffix (part) + "." + extension);
}

juce::String ExportFileWriter::getPartSuffix (int part)
{
    return part <= 1 ? juce::String() : "_p" + juce::String (part);
}

bool ExportFileWriter::stagesMp3() const noexcept
{
    return format.writer == ExportWriterKind::lameMp3;
}

bool ExportFileWriter::shouldStop() const
{
    return ownerThread != nullptr && ownerThread->threadShouldExit();
}

bool ExportFileWriter::fitsInPart (juce::int64 frames) const
{
    return frames * numChannels * ExportFormatWriters::bytesPerSample (bitDepth) + partBytesWritten <= maxPartBytes;
}

juce::int64 ExportFileWriter::framesLeftInPart() const
{
    // Rounds down to whole frames. The divisor must not be 0, so splitting needs at least one
    // channel and a depth that bytesPerSample() knows.
    return (maxPartBytes - partBytesWritten) / ((juce::int64) numChannels * ExportFormatWriters::bytesPerSample (bitDepth));
}

bool ExportFileWriter::openPart()
{
    partBytesWritten = 0;
    streamFailed = false;

    if (! createPartFiles())
        return false;

    const auto& files = parts.back();
    return createFormatWriter (stagesMp3() ? files.stage : files.pending);
}

// The part's hidden file beside its final name and, for MP3, its stage in the private folder.
bool ExportFileWriter::createPartFiles()
{
    const auto finalFile = getOutputFile();
    const auto folder = finalFile.getParentDirectory();
    // The entry is added before anything can fail, and each path is stored in it at once, so
    // deletePartFiles() finds whatever was created.
    parts.push_back ({});

    if (! folder.createDirectory())
        return false;

    parts.back().pending = PrivateFiles::createUniqueFile (folder, finalFile.getFileName(), {});

    if (parts.back().pending == juce::File())
        return false;

    if (! stagesMp3())
        return true;

    // Made for the first MP3 part and shared by the later ones; the part suffix keeps their stage
    // names apart.
    if (stageFolder == nullptr)
        stageFolder = std::make_unique<PrivateTemporaryFolder> ("TavikExport_");

    if (stageFolder->getFolder() == juce::File())
        return false;

    parts.back().stage = stageFolder->getFolder().getChildFile (stageBaseName + getPartSuffix (partIndex) + ".wav");
    return parts.back().stage.create().wasOk();
}

bool ExportFileWriter::createFormatWriter (const juce::File& file)
{
    // The stream gets the address of streamFailed, so the flag must outlive the writer that owns
    // the stream.
    auto stream = SafeAudioFileStreams::openStatusTrackingStream (file, &streamFailed);

    if (stream == nullptr || shouldStop())
        return false;

    writer = ExportFormatWriters::create (format.writer, std::move (stream), sampleRate, numChannels, bitDepth, comment);
    return writer != nullptr;
}

// Closing flushes the part and checks its size on disk; FLAC then gets its comment, an MP3 stage
// its encoding.
bool ExportFileWriter::closePart()
{
    // Must come first: destroying the writer closes the stream, which can still set streamFailed,
    // and the FLAC comment and the encoder both need a finished file.
    writer.reset();

    if (streamFailed)
        return failOutput();

    if (format.writer == ExportWriterKind::flac && ! FlacComment::add (parts.back().pending, comment))
        return failOutput();

    return encodeStagedMp3 (partIndex);
}

bool ExportFileWriter::encodeStagedMp3 (int part)
{
    if (! stagesMp3() || partBytesWritten == 0)
        return true;

    const auto& files = parts[(size_t) part - 1];

    if (! files.stage.existsAsFile())
        return true;

    // The title is taken from the final name, such as "Song_p2", because the encoder's output path
    // is the hidden pending file.
    const LameEncoder::Job job { ApplicationPaths::getLameExecutable(), files.stage, files.pending,
                                 getPartFile (part, format.extension).getFileNameWithoutExtension(), comment };

    if (! LameEncoder::encode (job, [this] { return shouldStop(); }))
        return failOutput();

    // Removed right after encoding, so a long export does not keep the WAV stages of all its parts
    // on disk.
    files.stage.deleteFile();
    return true;
}

// Later parts first, onto names that must be free; the target last, replacing what was there.
bool ExportFileWriter::placeParts()
{
    const juce::String extension (format.extension);
    std::vector<juce::File> placed;

    const auto removePlaced = [&placed]
    {
        for (auto& file : placed)
            file.deleteFile();

        return false;
    };

    // All later names are checked before the first move, so a name already taken fails with
    // nothing placed.
    for (int part = 2; part <= (int) parts.size(); ++part)
        if (getPartFile (part, extension).exists())
            return false;

    for (int part = 2; part <= (int) parts.size(); ++part)
    {
        const auto finalFile = getPartFile (part, extension);

        // The check above does not reserve the names, so the move itself is also told not to
        // replace a file.
        if (! PrivateFiles::publishFile (parts[(size_t) part - 1].pending, finalFile, false))
            return removePlaced();

        placed.push_back (finalFile);
    }

    // The only move that may replace a file comes last: if an earlier one fails, the old target
    // has not been touched.
    if (! PrivateFiles::publishFile (parts.front().pending, getPartFile (1, extension), true))
        return removePlaced();

    return true;
}

void ExportFileWriter::deletePartFiles()
{
    // Paths not yet filled in and files already moved away are skipped, so this works at whatever
    // stage the output stopped.
    for (const auto& files : parts)
        for (const auto& file : { files.pending, files.stage })
            if (file != juce::File() && file.existsAsFile())
                file.deleteFile();
}

bool ExportFileWriter::failOutput()
{
    abandon();
    return false;
}

void ExportFileWriter::abandon()
{
    // The writer goes first so that its file is closed before it is deleted, and the stages are
    // deleted before their folder object is dropped. With nothing open, the whole call does
    // nothing.
    writer.reset();
    deletePartFiles();
    parts.clear();
    stageFolder.reset();
}
