/*
 * Opens an audio file in two steps over one stream: identification reads the content and picks a
 * kind, then the stream moves into that kind's decoder. Both public overloads end in openStream.
 * The one taking a file also shares a pointer holder with the stream's check callback, so the
 * callback can report progress from the moment openStream fills the holder until it clears it.
 */
#include "AudioFileOpener.h"

#include "AudioFileIdentifier.h"
#include "FlacFileDecoder.h"
#include "Mp3FileDecoder.h"
#include "OpusFileDecoder.h"
#include "PcmFileDecoder.h"
#include "SafeFileInputStream.h"
#include "VorbisFileDecoder.h"

using SafeAudioFileStreams::SafeFileInputStream;

namespace
{
std::unique_ptr<AudioFileDecoder> openDecoder (std::unique_ptr<SafeFileInputStream> stream, const AudioFileIdentifier::Result& content,
                                               juce::String& refusal)
{
    using ContentKind = AudioFileIdentifier::Kind;

    switch (content.kind)
    {
        case ContentKind::pcm:    return PcmFileDecoder::open (std::move (stream), content.layout);
        case ContentKind::flac:   return FlacFileDecoder::open (std::move (stream), content.start, refusal);
        case ContentKind::oggFlac: return FlacFileDecoder::openOgg (std::move (stream), content.endsEarly, content.oggLinks, refusal);
        // The third argument is true for a chained or damaged stream: two links without damage
        // give true, one undamaged link gives false.
        case ContentKind::vorbis: return VorbisFileDecoder::open (std::move (stream), content.endsEarly, content.oggLinks > 1 || content.oggDamaged,
                                                           refusal);
        case ContentKind::opus:   return OpusFileDecoder::open (std::move (stream), content.endsEarly, refusal);
        case ContentKind::mpeg:   return Mp3FileDecoder::open (std::move (stream), content.start, refusal);
        case ContentKind::none:   break;
    }

    return nullptr;
}
}

namespace
{
AudioFileOpening openStream (std::unique_ptr<SafeFileInputStream> stream, std::shared_ptr<SafeFileInputStream*> opened)
{
    AudioFileOpening opening;

    if (! stream->openedOk())
        return opening;

    *opened = stream.get();

    const auto content = AudioFileIdentifier::identify (*stream);

    if (stream->hasFailed())
        return opening;   // cancelled or unreadable: what the identification saw says nothing

    // Stored before the refusal is looked at, so a refused file still tells the caller which kind
    // was found.
    opening.content = content;

    if (content.refusal.isNotEmpty())
    {
        opening.refusal = content.refusal;
        return opening;
    }

    // Ownership leaves here, but the holder keeps the stream's address, so reads made by the
    // opening decoder still report progress. Clearing it afterwards silences reports during later
    // decoding.
    opening.decoder = openDecoder (std::move (stream), content, opening.refusal);
    *opened = nullptr;
    return opening;
}
}

AudioFileOpening openAudioFile (const juce::File& file, std::function<bool()> cancelCheck, std::function<void (double)> whileOpening)
{
    // The stream asks its check before every read; while the file opens, the check also tells how
    // far the reading got. The stream is set once made and cleared once the decoder is open.
    auto opened = std::make_shared<SafeFileInputStream*> (nullptr);
    auto check = [cancelCheck = std::move (cancelCheck), whileOpening = std::move (whileOpening), opened]
    {
        if (auto* reading = *opened; reading != nullptr && whileOpening != nullptr)
        {
            const auto total = reading->getTotalLength();
            // Position 50 of 200 reports 0.25; a length of zero or less reports 0 instead of
            // dividing by it.
            whileOpening (total > 0 ? juce::jlimit (0.0, 1.0, (double) reading->getPosition() / (double) total) : 0.0);
        }

        return cancelCheck != nullptr && cancelCheck();
    };

    return openStream (std::make_unique<SafeFileInputStream> (file, std::move (check)), opened);
}

AudioFileOpening openAudioFile (std::unique_ptr<SafeFileInputStream> stream)
{
    // A null stream or a failed rewind gives an opening with no decoder and no refusal.
    if (stream == nullptr || ! stream->setPosition (0))
        return {};

    return openStream (std::move (stream), std::make_shared<SafeFileInputStream*> (nullptr));
}
