#include "AudioFileOpener.h"

#include "audio/OpusAudioFormat.h"
#include "audio/SafeFileInputStream.h"

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
bool readerStreamFailed (const juce::AudioFormatReader& reader)
{
    auto* stream = dynamic_cast<SafeFileInputStream*> (reader.input);
    return stream != nullptr && stream->hasFailed();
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

std::unique_ptr<juce::AudioFormatReader> createSafeAudioFileReader (juce::AudioFormatManager& formats,
                                                                  const juce::File& file,
                                                                  std::function<bool()> cancelCheck)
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
            return readerStreamFailed (*reader) ? nullptr : std::move (reader);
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
            return readerStreamFailed (*reader) ? nullptr : std::move (reader);
        }

        if (rawStream->hasFailed() || ! rawStream->setPosition (start))
            return nullptr;
    }

    return nullptr;
}
