#pragma once

#include "AudioFileDecoder.h"
#include "SafeFileInputStream.h"

#include <ogg/ogg.h>

#include <memory>
#include <vector>

struct OpusMSDecoder;

// Decodes the Ogg Opus files libopusfile does not implement: channel mappings 1, 2 and 255 with
// their streams laid out as the header says (opusenc writes family 255 for more than 8 channels).
// Pages are read in order with libogg and each packet decoded by libopus's multistream decoder at
// 48 kHz; the header's pre-skip is dropped from each link's start and its end page's granule trims
// its end. A gap in the pages or a packet that does not decode is skipped and counted; a link that
// changes the channel count ends the audio (the page walk refuses such files before).
class MultichannelOpusDecoder final : public AudioFileDecoder
{
public:
    // refusal says why when it returns nothing (empty when the stream failed).
    static std::unique_ptr<AudioFileDecoder> open (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream,
                                                   bool pagesEndEarly, juce::String& refusal);
    ~MultichannelOpusDecoder() override;

    int decode (float* const* dest, int maxFrames) override;
    double getProgress() const override;

private:
    explicit MultichannelOpusDecoder (std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream);

    bool startLink (const ogg_page& firstPage);
    bool nextPacket (ogg_packet& packet);
    bool readMore();
    bool decodeNextPacket();

    std::unique_ptr<SafeAudioFileStreams::SafeFileInputStream> stream;
    ogg_sync_state sync {};
    ogg_stream_state link {};
    bool linkStarted = false;
    OpusMSDecoder* decoder = nullptr;
    int headerPacketsLeft = 0;          // the link's OpusHead and OpusTags, not audio
    int preSkip = 0;
    juce::int64 linkSamples = 0;        // decoded in this link, pre-skip included, as granules count
    juce::int64 linkEnd = -1;           // the end page's granule, once it was read
    bool inGap = false;
    std::vector<float> pending;         // one decoded packet, interleaved
    int pendingFrames = 0, pendingRead = 0;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultichannelOpusDecoder)
};
