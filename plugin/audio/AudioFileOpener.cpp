#include "AudioFileOpener.h"

#include "audio/Float64PcmReader.h"
#include "audio/OggLinkCheck.h"
#include "audio/OpusAudioFormat.h"
#include "audio/PcmHeaderCheck.h"
#include "audio/SafeFileInputStream.h"

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
bool readerStreamFailed (const juce::AudioFormatReader& reader)
{
    auto* stream = dynamic_cast<SafeFileInputStream*> (reader.input);
    return stream != nullptr && stream->hasFailed();
}

std::unique_ptr<juce::AudioFormatReader> checkedReader (std::unique_ptr<juce::AudioFormatReader> reader)
{
    return reader != nullptr && ! readerStreamFailed (*reader) ? std::move (reader) : nullptr;
}

// The framework's reader of a checked WAV or AIFF file, on a stream that shows it a rebuilt header
// and the samples only.
std::unique_ptr<juce::AudioFormatReader> openPcm (juce::AudioFormatManager& formats, std::unique_ptr<SafeFileInputStream> stream,
                                                  const PcmLayout& layout)
{
    if (layout.bytesPerSample == 8 && layout.floatingPoint)
        return checkedReader (std::make_unique<Float64PcmReader> (stream.release(), layout));

    auto* format = formats.findFormatForFileExtension (layout.container == PcmLayout::Container::wav ? ".wav" : ".aiff");

    if (format == nullptr)
        return nullptr;

    stream->showOnly (layout.rebuildHeader(), layout.dataStart, layout.framesPresent * layout.bytesPerFrame());
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.get(), false));

    if (reader != nullptr)
        stream.release();   // the reader owns it now

    return checkedReader (std::move (reader));
}

// The formats' own probing, for files that are neither WAV nor AIFF.
std::unique_ptr<juce::AudioFormatReader> openByProbing (juce::AudioFormatManager& formats, const juce::File& file,
                                                        const std::function<bool()>& cancelCheck)
{
    // First the formats that claim the file's extension, each on a fresh stream.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<SafeFileInputStream> (file, cancelCheck);

        if (! stream->openedOk())
            return nullptr;

        auto* rawStream = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (rawStream, false));

        if (reader != nullptr)
        {
            stream.release();   // the reader owns it now
            return checkedReader (std::move (reader));
        }

        if (rawStream->hasFailed())
            return nullptr;
    }

    // Then every format on one stream, rewound between attempts: the extension may be wrong.
    auto stream = std::make_unique<SafeFileInputStream> (file, cancelCheck);

    if (! stream->openedOk())
        return nullptr;

    const auto start = stream->getPosition();

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* rawStream = stream.get();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.getKnownFormat (i)->createReaderFor (rawStream, false));

        if (reader != nullptr)
        {
            stream.release();
            return checkedReader (std::move (reader));
        }

        if (rawStream->hasFailed() || ! rawStream->setPosition (start))
            return nullptr;
    }

    return nullptr;
}
}

void registerAudioFileFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    formats.registerFormat (new OpusAudioFormat(), false);
    formats.registerFormat (new juce::MP3AudioFormat(), false);
}

AudioFileOpening openAudioFile (juce::AudioFormatManager& formats, const juce::File& file, std::function<bool()> cancelCheck)
{
    AudioFileOpening opening;
    auto stream = std::make_unique<SafeFileInputStream> (file, cancelCheck);

    if (! stream->openedOk())
        return opening;

    // Every WAV and AIFF file is read through its check, whatever its extension: the framework's
    // readers of those formats never see a file's own header.
    if (const auto pcm = PcmHeaderCheck::check (*stream); pcm.isPcmContainer)
    {
        if (stream->hasFailed())
            return opening;   // cancelled or unreadable: what the check saw says nothing

        opening.refusal = pcm.refusal;

        if (pcm.refusal.isEmpty())
        {
            opening.reader = openPcm (formats, std::move (stream), pcm.layout);
            opening.endsEarly = pcm.layout.framesPresent < pcm.layout.framesStated;
            opening.statedLength = opening.endsEarly ? pcm.layout.framesStated : -1;
        }

        return opening;
    }

    const auto ogg = OggLinkCheck::check (*stream);

    if (stream->hasFailed())
        return opening;

    if (ogg.isOgg)
    {
        opening.refusal = ogg.refusal;
        opening.endsEarly = ogg.endsEarly;

        if (ogg.refusal.isNotEmpty())
            return opening;
    }

    stream.reset();
    opening.reader = openByProbing (formats, file, cancelCheck);
    return opening;
}

std::unique_ptr<juce::AudioFormatReader> createSafeAudioFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file,
                                                                  std::function<bool()> cancelCheck)
{
    return openAudioFile (formats, file, std::move (cancelCheck)).reader;
}
