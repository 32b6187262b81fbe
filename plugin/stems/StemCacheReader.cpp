/*
 * Turns one cached stem file into float audio, or into a clause saying why it was refused. The
 * record's entry is judged first, then the opened file's digest, its content and its stated
 * format, and only then is it decoded, so later steps rely on what earlier ones established. One
 * Reading carries the file, the entry and the cancel callback through a single call. The caller's
 * buffer is assigned only after the whole decode has succeeded, so a refusal leaves it as it was.
 */
#include "StemCacheReader.h"

#include "StemCacheFiles.h"

#include "audio/AudioFileOpener.h"
#include "audio/ImportLimits.h"
#include "audio/SafeFileInputStream.h"
#include "audio/SampleRepair.h"

#include <cmath>
#include <new>

namespace
{
using Outcome = StemCacheReader::Outcome;

// checkSamples tests against largestStemPeak. If either constant moved alone, a stem could pass
// here with samples the import takes as damage, so the build stops instead.
static_assert (largestStemPeak == SampleRepair::ceiling, "a cached stem and an import share one bound");

// Frames asked of the decoder at a time, and so also the spacing of decode's own cancellation
// checks.
constexpr int chunkFrames = 8192;

Outcome fail (const juce::String& why) { return { false, why }; }

juce::String frames (juce::int64 count)
{
    return juce::String (count) + (count == 1 ? " frame" : " frames");
}

// Holds references only, so it must not outlive the call that makes it.
struct Reading
{
    const juce::File& file;
    const StemFileDescriptor& entry;
    const std::function<bool()>& shouldCancel;
    // Zero until read has opened the file; checkFormat and decode both measure the record against
    // it and must run after that.
    juce::int64 fileBytes = 0;   // the opened file's size

    bool cancelled() const
    {
        // An empty std::function throws when called, hence the test before it.
        return juce::Thread::currentThreadShouldExit() || (shouldCancel != nullptr && shouldCancel());
    }

    juce::String checkEntry() const
    {
        // The frame limit keeps the later casts to int in range. An empty digest is refused here,
        // before it could be compared with a computed one.
        if (entry.numSamples < 1 || entry.numSamples > ImportLimits::maxFrames || entry.md5.isEmpty()
            || ImportLimits::checkSampleRate (entry.sampleRate).isNotEmpty())
            return "its cache record is incomplete or damaged";

        return {};
    }

    // The cache writes FLAC; the older forms are WAV. A file of another content is no stem of ours.
    bool isItsNamedForm (const AudioFileIdentifier::Result& content) const
    {
        // Any name without this extension is held to WAV content.
        if (file.hasFileExtension ("flac"))
            return content.kind == AudioFileIdentifier::Kind::flac;

        return content.kind == AudioFileIdentifier::Kind::pcm && content.layout.container == PcmLayout::Container::wav;
    }

    juce::String checkFormat (const AudioFileDecoder::Format& format, const AudioFileIdentifier::Result& content, int trackChannels) const
    {
        // A mono track may have stereo stems: 1 track channel still allows 2.
        const auto mostChannels = juce::jlimit (1, ImportLimits::maxChannels, juce::jmax (2, trackChannels));

        if (format.channels < 1 || format.channels > mostChannels)
            return "its file has " + juce::String (format.channels) + " channels, where a stem of this track has at most "
                   + juce::String (mostChannels);

        if (! juce::approximatelyEqual (format.sampleRate, entry.sampleRate))
            return "its file's sample rate is not the " + juce::String (entry.sampleRate) + " Hz its record says";

        // A negative count means no comparison here; decode's own count then settles the length.
        if (format.statedFrames >= 0 && format.statedFrames != entry.numSamples)
            return "its file states " + frames (format.statedFrames) + " where its record says " + frames (entry.numSamples);

        // A WAV file's size shows every frame it holds.
        if (content.kind == AudioFileIdentifier::Kind::pcm && format.minimumFrames != entry.numSamples)
            return "its file ends early: it holds " + frames (format.minimumFrames) + " of the " + frames (entry.numSamples)
                   + " its record says";

        // A FLAC file's stated length and the record can agree and both be false, so the file's
        // size is the independent measure. Dividing the frames rather than multiplying the bytes
        // cannot overflow.
        if (entry.numSamples / ImportLimits::maxFramesPerFileByte > fileBytes)
            return "its record says " + frames (entry.numSamples) + ", more than its file of " + juce::String (fileBytes)
                   + " bytes can hold";

        return ImportLimits::checkMemory (entry.numSamples, format.channels, entry.sampleRate, entry.sampleRate);
    }

    // Every sample finite and within the import's bound, or why not.
    static juce::String checkSamples (const juce::AudioBuffer<float>& audio, int start, int count)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c, start);

            for (int i = 0; i < count; ++i)
            {
                // Tested before the peak because a NaN compares false with everything and would
                // slip through the bound below.
                if (! std::isfinite (samples[i]))
                    return "its file holds samples that are not finite numbers";

                if (std::abs (samples[i]) > largestStemPeak)
                    return "its samples exceed +24 dBFS after its scale";
            }
        }

        return {};
    }

    // Decodes the whole file. The audio is first given what the file's size backs (its frames for
    // a WAV file, a sample per byte of a FLAC file, which a written stem does not beat by much) and
    // then grows by half again as frames come, never past the recorded length.
    Outcome decode (AudioFileDecoder& decoder, juce::AudioBuffer<float>& out) const
    {
        const auto& format = decoder.getFormat();
        const auto channels = format.channels;
        const auto total = entry.numSamples;
        // Undoes the writer's scaling. A stem that peaked at 2.0 was stored with scale 0.4995, so
        // its 0.999 in the file becomes 2.0 again.
        const auto gain = isWrittenStemScale (entry.peakScale) ? 1.0f / entry.peakScale : 1.0f;
        const auto backed = juce::jmax (format.minimumFrames, fileBytes / channels);

        // At least one frame, since a tiny file's bytes divided by its channels can give 0.
        juce::AudioBuffer<float> audio (channels, (int) juce::jlimit ((juce::int64) 1, total, backed));
        juce::AudioBuffer<float> chunk (channels, chunkFrames);
        juce::int64 position = 0;

        for (;;)
        {
            if (cancelled())
                return fail ("the read was cancelled");

            const auto got = decoder.decode (chunk.getArrayOfWritePointers(), chunkFrames);

            // Asked before got is looked at, so that a failed stream is not taken for the normal
            // end. A cancellation also ends the stream, hence the second look at cancelled.
            if (decoder.getReport().streamFailed)
                return fail (cancelled() ? "the read was cancelled" : "its file could not be read");

            if (got <= 0)
                break;

            // Must precede the growth below, which stops at total: past it the copy would run over
            // the buffer's end.
            if (position + got > total)
                return fail ("its file decodes past the " + frames (total) + " its record says");

            if (position + got > audio.getNumSamples())
            {
                // With 3,000,000 frames allocated and 5,000,000 recorded, this grows to 4,500,000,
                // then to 5,000,000. The cast comes before the multiplication, as three times a
                // large int would overflow.
                const auto grown = juce::jmin (total, juce::jmax (position + got, (juce::int64) audio.getNumSamples() * 3 / 2));
                // Keeps the decoded frames but leaves the added space uncleared; the final count
                // check ensures it has all been written.
                audio.setSize (channels, (int) grown, true, false, false);
            }

            for (int c = 0; c < channels; ++c)
                audio.copyFrom (c, (int) position, chunk.getReadPointer (c), got, gain);

            // Checked after the gain, since the bound applies to the restored level and not to the
            // stored one.
            if (const auto bad = checkSamples (audio, (int) position, got); bad.isNotEmpty())
                return fail (bad);

            position += got;
        }

        const auto& report = decoder.getReport();

        // The decoder's own reason comes first; a refused file would otherwise be reported merely
        // as short.
        if (report.refusal.isNotEmpty())
            return fail ("its file cannot be read: " + report.refusal);

        if (position != total)
            return fail ("its file ends early: it decodes to " + frames (position) + " of the " + frames (total) + " its record says");

        // The right frame count alone is not enough: damage the decoder reports still fails the
        // read.
        if (report.endsEarly || report.damagedStretches > 0)
            return fail ("its file is damaged");

        // Here position equals total and the buffer never grew past total, so it holds exactly the
        // recorded frames.
        out = std::move (audio);
        return { true, {} };
    }

    // The digest and the audio come from one descriptor: a file renamed over the name meanwhile
    // is never read.
    Outcome read (int trackChannels, juce::AudioBuffer<float>& out)
    {
        if (const auto damaged = checkEntry(); damaged.isNotEmpty())
            return fail (damaged);

        auto stream = std::make_unique<SafeAudioFileStreams::SafeFileInputStream> (StemCacheFiles::openStemFile (file), shouldCancel);

        if (! stream->openedOk())
            return fail (StemCacheFiles::whyNotOpened (file));

        fileBytes = stream->getTotalLength();

        // A cancelled read cuts the digest short and makes it differ, so cancellation is ruled out
        // before the file is called changed.
        if (StemCacheFiles::computeMd5Hex (*stream) != entry.md5)
            return fail (cancelled() ? "the read was cancelled" : "its file changed after it was cached");

        // The stream is given away here, so its size and digest have to be taken above.
        auto opening = openAudioFile (std::move (stream));

        if (opening.decoder == nullptr)
        {
            if (cancelled())
                return fail ("the read was cancelled");

            return fail (opening.refusal.isNotEmpty() ? "its file cannot be read: " + opening.refusal
                                                      : juce::String ("its file is not a regular file that can be read"));
        }

        if (! isItsNamedForm (opening.content))
            return fail ("its file is not the " + juce::String (file.hasFileExtension ("flac") ? "FLAC" : "WAV") + " file its name says");

        if (const auto mismatch = checkFormat (opening.decoder->getFormat(), opening.content, trackChannels); mismatch.isNotEmpty())
            return fail (mismatch);

        return decode (*opening.decoder, out);
    }
};
}

Outcome StemCacheReader::readStemFile (const juce::File& file, const StemFileDescriptor& entry, int trackChannels,
                                       juce::AudioBuffer<float>& out, const std::function<bool()>& shouldCancel)
{
    // Allocating the audio can fail even after the memory check; the caller then gets an ordinary
    // refusal instead of an exception on its thread.
    try
    {
        return Reading { file, entry, shouldCancel }.read (trackChannels, out);
    }
    catch (const std::bad_alloc&)
    {
        return fail ("there is not enough memory to read it");
    }
}

Outcome StemCacheReader::readCachedStem (const StemCacheRecord& record, const StemInfo& stem, int trackChannels,
                                         juce::AudioBuffer<float>& out, const std::function<bool()>& shouldCancel)
{
    // The path comes from a saved state: only an absolute one names a folder.
    if (! juce::File::isAbsolutePath (record.folderPath))
        return fail ("its cache record names no folder");

    // The extension of the file found decides which content isItsNamedForm expects.
    const auto file = StemCacheFiles::findCachedStemFile (juce::File (record.folderPath), stem.name);
    return readStemFile (file, stem.entryOf (record), trackChannels, out, shouldCancel);
}
