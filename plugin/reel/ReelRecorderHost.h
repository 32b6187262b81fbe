#pragma once

#include "ReelFrameRing.h"
#include "ReelSessionTypes.h"

// The processor's reel session as the recorder card sees it: where it stands, how far its audio
// is, the frame ring the card paints into, and the start, stop and abort of a session. The
// processor's ReelRecordingManager implements it; the session outlives the card.
//
// Threads: the message thread, except where a method says otherwise.
class ReelRecorderHost
{
public:
    virtual ~ReelRecorderHost() = default;

    virtual ReelRecorderState getState() const noexcept = 0;
    virtual int getFramesRecorded() const noexcept = 0;   // audio frames this session
    virtual float getSessionSampleRate() const noexcept = 0;
    virtual juce::String getSavedPath() const = 0;        // the session's MP4

    // Starts a session: HD frames are 1080 x 1920, others 540 x 960. False when it did not start:
    // the status' error code says why, except for a start while a session runs, which leaves
    // that session and its code alone.
    virtual bool startSession (bool hdQuality) = 0;

    // Recording: the capture ends and the recording thread exports what it has.
    virtual void stopSession() = 0;

    // Recording or exporting: the recording thread discards the session and every file of it.
    virtual void abortSession() = 0;

    // The frame ring and the size of its images, for the card's frame capture.
    virtual ReelFrameRing& getFrameRing() noexcept = 0;
    virtual int getOutputWidth() const noexcept = 0;
    virtual int getOutputHeight() const noexcept = 0;
};
