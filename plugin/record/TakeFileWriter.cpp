#include "TakeFileWriter.h"

#include "platform/linux/PrivateFiles.h"

// Passes every write straight to the file (no buffer), so that the end of the last write the file
// took whole is known: what lies past it after a failure is a block cut in the middle.
class TakeFileWriter::TrackedStream final : public juce::OutputStream
{
public:
    explicit TrackedStream (const juce::File& file)
        : output (file, 0) {}

    bool openedOk() const { return output.openedOk(); }
    juce::int64 getWholeEnd() const noexcept { return wholeEnd; }

    bool write (const void* data, size_t numBytes) override
    {
        const auto written = output.write (data, numBytes);

        if (written)
            wholeEnd = juce::jmax (wholeEnd, output.getPosition());

        return written;
    }

    bool setPosition (juce::int64 position) override   { return output.setPosition (position); }
    juce::int64 getPosition() override                  { return output.getPosition(); }
    void flush() override                               { output.flush(); }

private:
    juce::FileOutputStream output;
    juce::int64 wholeEnd = 0;
};

TakeFileWriter::~TakeFileWriter()
{
    discard();
}

bool TakeFileWriter::open (const juce::File& targetFile, const juce::String& comment, int numChannels, int sampleRate)
{
    discard();
    target = targetFile;
    pending = PrivateFiles::createUniqueFile (target.getParentDirectory(), target.getFileNameWithoutExtension(), ".wav");

    if (pending == juce::File())
        return false;

    auto tracked = std::make_unique<TrackedStream> (pending);

    if (! tracked->openedOk())
        return false;

    juce::StringPairArray metadata;
    metadata.set (juce::WavAudioFormat::riffInfoComment, comment);

    stream = tracked.get();
    writer.reset (juce::WavAudioFormat().createWriterFor (tracked.get(), sampleRate, (unsigned int) numChannels, 24, metadata, 0));

    if (writer == nullptr)
    {
        stream = nullptr;
        return false;
    }

    tracked.release();
    return true;
}

bool TakeFileWriter::write (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    if (writer == nullptr || failed)
        return false;

    if (! writer->writeFromAudioSampleBuffer (buffer, 0, numFrames))
    {
        failed = true;
        return false;
    }

    framesWritten += numFrames;
    return true;
}

bool TakeFileWriter::finish()
{
    if (writer == nullptr)
        return false;

    // The framework's WAV writer rewrites its header with the frames it wrote whole, also after a
    // failed write, when it is destroyed.
    const auto wholeEnd = stream->getWholeEnd();
    writer.reset();
    stream = nullptr;

    if (framesWritten == 0 || (failed && ! cutAt (wholeEnd)) || ! PrivateFiles::publishFile (pending, target, false))
    {
        discard();
        return false;
    }

    pending = juce::File();
    return true;
}

bool TakeFileWriter::cutAt (juce::int64 end)
{
    juce::FileOutputStream output (pending, 0);
    return output.openedOk() && output.setPosition (end) && output.truncate().wasOk();
}

void TakeFileWriter::discard()
{
    writer.reset();
    stream = nullptr;

    if (pending != juce::File())
        pending.deleteFile();

    pending = juce::File();
}
