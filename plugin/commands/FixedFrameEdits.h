#pragma once

#include "CommandContext.h"

// Places a chop frame of an exact musical length on a track: `beats` quarter notes at a target
// tempo become a span of the track's source audio (through its source tempo, speed and tempo
// adjustment), centred on the part of the waveform in view and kept inside the track, as one undo
// step "Place Fixed Frame". A placement either adds exactly one frame or changes nothing and says
// why; the caller words the outcome.
//
// Threads: the message thread.
class FixedFrameEdits
{
public:
    static constexpr float minimumTempo = 20.0f, maximumTempo = 300.0f;
    static constexpr double shortestSpanPercent = 0.05;

    struct Request
    {
        float targetBpm = 120.0f;
        float beats = 4.0f;
        int lengthId = -1;
        int audioLength = 0;         // samples of the audio installed on the track
        double sampleRate = 0.0;     // the host's
        float visibleStart = 0.0f;   // the waveform's shown part, 0..1 of the track
        float visibleEnd = 1.0f;
    };

    enum class Outcome { placed, noAudio, longerThanTrack, tooShort, full, alreadyThere };

    struct Placement
    {
        Outcome outcome = Outcome::noAudio;
        double frameSeconds = 0.0;    // the length played at the target tempo
        double sourceSeconds = 0.0;   // the source audio that plays in that time
        double trackSeconds = 0.0;
        ChopFrame frame;
    };

    explicit FixedFrameEdits (CommandContext& commandContext) : context (commandContext) {}

    Placement placeFixedFrame (int track, const Request& request);

private:
    Placement plan (const TrackRecord& track, const Request& request) const;

    CommandContext& context;
};
