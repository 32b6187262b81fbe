#pragma once

#include "SavedChopPool.h"

// What the waveform does with a track's chop frames once they are placed: saving a framed span to
// the pool (which takes the frame away), removing a frame, and sliding one along the track. A
// slide reaches the engine at every step without undo and ends as one undo step from where it
// began; the end publishes only the final frames, so the audio thread never hears the frames from
// before the slide again on the way. A frame index outside the track's frames changes nothing.
//
// Threads: the message thread.
class ChopFrameEdits
{
public:
    ChopFrameEdits (CommandContext& commandContext, SavedChopPool& savedChopPool) : context (commandContext), pool (savedChopPool) {}

    // One undo step for both: the new saved chop and the frame gone. True when it was saved; a
    // full pool or a span saved already is refused with a hint.
    bool saveFrameToPool (int track, int frameIndex);

    void removeFrame (int track, int frameIndex);

    // A slide of one frame of one track. newStart is a fraction of the track; the frame stays
    // inside it. An end without a begin does nothing; true when a step was recorded.
    void beginFrameSlide (int track, int frameIndex);
    void slideFrame (int frameIndex, float newStart);
    bool endFrameSlide();
    bool isFrameSlideActive() const noexcept { return slide.track >= 0; }

    static double frameEnd (const ChopFrame& frame) noexcept { return std::min (frame.startPercent + frame.spanPercent, 100.0); }

private:
    // Frame `index` taken out of a copy: later ones move down, the freed slot is cleared.
    static void removeFrom (Model::ChopFrames& frames, int index) noexcept;

    CommandContext& context;
    SavedChopPool& pool;

    // The frames from before the slide, for its undo step; track -1 when none runs.
    struct Slide
    {
        int track = -1, frameIndex = -1;
        Model::ChopFrames before {};
    };

    Slide slide;
};
