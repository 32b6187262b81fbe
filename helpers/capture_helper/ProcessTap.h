#pragma once

#include "AudioProcess.h"
#include "StreamMixer.h"

#include <atomic>
#include <functional>
#include <memory>

namespace TavikCapture
{
struct TapFormat
{
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;
    bool nonInterleaved = false;
};

enum class TapError : int { none = 0, noAudioObjects = 2, platformCallFailed = 3, notPermitted = 4 };

enum class TapFailureStage : int { none = 0, serverConnect = 1, streamList = 2, streamAttach = 3 };

// Records one application's audio from the sound server: every playback stream it has (and every
// one it starts while the tap runs) is followed by a monitor stream of its own, and the monitors
// are summed into 48 kHz stereo. The summed blocks go to onBlock on the sound server connection's
// thread, which also runs the attaching of new streams.
//
// start, stop and the accessors run on one thread (the message thread or the self-test's); the
// connection's thread writes only the counters, which are atomic.
class ProcessTap
{
public:
    using BlockCallback = std::function<void (const float* interleaved, const float* const* planes,
                                              std::uint32_t numFrames, std::uint32_t numChannels,
                                              std::int64_t timestamp)>;

    static constexpr double sampleRate = 48000.0;

    ProcessTap();
    ~ProcessTap();

    // False with the last error, stage and status set when the target has no streams, the server
    // cannot be reached, or none of its streams could be followed.
    bool start (const AudioProcess& target, BlockCallback onBlock);
    void stop();

    bool isRunning() const noexcept                   { return running; }
    bool hasFormat() const noexcept                   { return formatLatched; }
    TapFormat getFormat() const noexcept              { return formatLatched ? format : TapFormat {}; }
    TapError getLastError() const noexcept            { return lastError; }
    TapFailureStage getLastFailureStage() const noexcept { return lastFailureStage; }
    int getLastPlatformStatus() const noexcept        { return lastPlatformStatus; }
    std::uint32_t getCallbackCount() const noexcept   { return callbackCount.load(); }
    std::uint64_t getFramesCaptured() const noexcept  { return framesCaptured.load(); }
    bool hasProvenNonSilence() const noexcept         { return provenNonSilence.load(); }
    std::uint32_t getSynthesisedSilenceFrames() const noexcept { return 0; }
    bool hasOnlyDeliveredSilence() const noexcept     { return getFramesCaptured() > 0 && ! hasProvenNonSilence(); }

    // The streams followed now (read under the connection's lock).
    int getAttachedStreamCount() const;

    void setLastError (TapError error, int status, TapFailureStage stage) noexcept;
    void noteCaptureNotPermitted() noexcept           { setLastError (TapError::notPermitted, 0, TapFailureStage::none); }

    // "serverConnect failed, status 6 (Connection refused)"; empty for stage none.
    static juce::String describeTapFailure (TapFailureStage stage, int status);

private:
    struct Connection;

    bool fail (TapFailureStage stage, int status);
    void deliver (const float* interleaved, std::uint32_t numFrames) noexcept;

    std::unique_ptr<Connection> connection;
    BlockCallback onBlock;
    bool running = false;
    bool formatLatched = false;
    TapFormat format;
    std::atomic<std::uint64_t> framesCaptured { 0 };
    std::atomic<std::uint32_t> callbackCount { 0 };
    std::atomic<bool> provenNonSilence { false };
    TapError lastError = TapError::none;
    TapFailureStage lastFailureStage = TapFailureStage::none;
    int lastPlatformStatus = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessTap)
};
}
