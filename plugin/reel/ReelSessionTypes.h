#pragma once

// Where a reel session stands, as the recorder card and the recording thread see it.
enum class ReelRecorderState : int
{
    idle = 0,
    recording = 1,
    exporting = 2
};

// Why a reel session did not end as a saved video (the processor's reel error code).
namespace ReelErrorCode
{
    enum : int
    {
        none = 0,
        encoderMissing = 1,       // the video encoder is not installed
        sessionSetupFailed = 2,   // no sample rate, no reels folder, or no session folder
        audioWriteFailed = 3,
        frameWriteFailed = 4,     // also a reel without a single frame
        encoderFailed = 5
    };
}

// The start of a reel session folder's name in the temporary folder, by which the clean-up of old
// leftovers finds it.
inline constexpr const char* reelSessionFolderPrefix = "TavikReelSession_";
