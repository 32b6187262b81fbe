#include "ProcessTap.h"

#include "ProcessAncestry.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace TavikCapture
{
namespace
{
    constexpr std::uint32_t mixerCapacityFrames = 48000;   // one second
    constexpr std::uint32_t mixerMaxLagFrames = 4800;      // a stalled stream holds the others back 0.1 s at most
    constexpr int connectTimeoutMilliseconds = 3000;
    constexpr std::uint32_t fragmentFrames = 480;          // 10 ms blocks

    std::int64_t nowMilliseconds() noexcept
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (
                   std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    const char* stageName (TapFailureStage stage)
    {
        switch (stage)
        {
            case TapFailureStage::serverConnect: return "serverConnect";
            case TapFailureStage::streamList:    return "streamList";
            case TapFailureStage::streamAttach:  return "streamAttach";
            case TapFailureStage::none:          break;
        }
        return "unknown";
    }
}

//==================================================================================================
// The sound server connection and the monitor streams. Every member below the loop is touched only
// with the loop's lock held: on the loop's own thread (its callbacks) or by the tap's owner, which
// takes the lock.
struct ProcessTap::Connection
{
    struct Follower
    {
        Connection* owner = nullptr;
        std::uint32_t sinkInput = PA_INVALID_INDEX;
        pa_stream* stream = nullptr;
        int slot = -1;
    };

    Connection (ProcessTap& tapToFeed, const AudioProcess& target)
        : tap (tapToFeed),
          targetPid (target.pid),
          streamName ("Tavik Capture (" + target.displayName + ")"),
          mixer (mixerCapacityFrames, mixerMaxLagFrames,
                 [this] (const float* frames, std::uint32_t count) { tap.deliver (frames, count); })
    {
    }

    ~Connection() { close(); }

    // Connects and waits until the server is ready, the time limit passes or it refuses.
    int open()
    {
        loop = pa_threaded_mainloop_new();
        if (loop == nullptr || pa_threaded_mainloop_start (loop) < 0)
            return PA_ERR_INTERNAL;

        pa_threaded_mainloop_lock (loop);
        context = pa_context_new (pa_threaded_mainloop_get_api (loop), "Tavik Audio Capture");
        const auto status = context != nullptr && pa_context_connect (context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0
                              ? waitUntilReady()
                              : (context != nullptr ? pa_context_errno (context) : PA_ERR_INTERNAL);
        pa_threaded_mainloop_unlock (loop);
        return status;
    }

    // Follows every stream listed now and, from now on, every new stream of the target.
    void followTarget (const std::vector<std::uint32_t>& sinkInputs)
    {
        pa_threaded_mainloop_lock (loop);
        pa_context_set_subscribe_callback (context, onServerEvent, this);
        unref (pa_context_subscribe (context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));

        for (const auto index : sinkInputs)
            requestAttach (index);

        pa_threaded_mainloop_unlock (loop);
    }

    // Waits until every attach asked for so far has come out one way or the other.
    void waitForPendingAttaches()
    {
        const auto deadline = nowMilliseconds() + connectTimeoutMilliseconds;

        for (;;)
        {
            pa_threaded_mainloop_lock (loop);
            const auto pending = pendingAttaches;
            pa_threaded_mainloop_unlock (loop);

            if (pending == 0 || nowMilliseconds() > deadline)
                return;

            juce::Thread::sleep (5);
        }
    }

    int attachedCount()
    {
        pa_threaded_mainloop_lock (loop);
        const auto count = mixer.getActiveStreamCount();
        pa_threaded_mainloop_unlock (loop);
        return count;
    }

    int lastServerError()
    {
        pa_threaded_mainloop_lock (loop);
        const auto error = context != nullptr ? pa_context_errno (context) : PA_ERR_INTERNAL;
        pa_threaded_mainloop_unlock (loop);
        return error;
    }

    void close()
    {
        if (loop == nullptr)
            return;

        pa_threaded_mainloop_lock (loop);
        for (auto& follower : followers)
            release (follower);

        if (context != nullptr)
        {
            pa_context_set_subscribe_callback (context, nullptr, nullptr);
            pa_context_set_state_callback (context, nullptr, nullptr);
            pa_context_disconnect (context);
            pa_context_unref (context);
            context = nullptr;
        }
        pa_threaded_mainloop_unlock (loop);

        pa_threaded_mainloop_stop (loop);
        pa_threaded_mainloop_free (loop);
        loop = nullptr;
    }

private:
    int waitUntilReady()
    {
        const auto deadline = nowMilliseconds() + connectTimeoutMilliseconds;

        for (;;)
        {
            const auto state = pa_context_get_state (context);

            if (state == PA_CONTEXT_READY)
                return 0;

            if (! PA_CONTEXT_IS_GOOD (state))
                return pa_context_errno (context);

            if (nowMilliseconds() > deadline)
                return PA_ERR_TIMEOUT;

            pa_threaded_mainloop_unlock (loop);
            juce::Thread::sleep (5);
            pa_threaded_mainloop_lock (loop);
        }
    }

    static void unref (pa_operation* operation)
    {
        if (operation != nullptr)
            pa_operation_unref (operation);
    }

    // Asks which sink the stream plays on; the attach follows in the answers.
    void requestAttach (std::uint32_t sinkInput)
    {
        ++pendingAttaches;

        if (auto* operation = pa_context_get_sink_input_info (context, sinkInput, onSinkInputInfo, this))
            unref (operation);
        else
            --pendingAttaches;
    }

    bool isFollowed (std::uint32_t sinkInput) const
    {
        for (const auto& follower : followers)
            if (follower.stream != nullptr && follower.sinkInput == sinkInput)
                return true;
        return false;
    }

    static void onServerEvent (pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* user)
    {
        auto& self = *static_cast<Connection*> (user);

        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
            self.requestAttach (index);   // followed when it belongs to the target
    }

    static void onSinkInputInfo (pa_context*, const pa_sink_input_info* info, int eol, void* user)
    {
        auto& self = *static_cast<Connection*> (user);

        if (eol != 0)
        {
            if (eol < 0)
                --self.pendingAttaches;
            return;
        }

        if (info == nullptr || self.isFollowed (info->index) || ! self.belongsToTarget (*info))
        {
            --self.pendingAttaches;
            return;
        }

        self.attachToSink (info->index, info->sink);
    }

    bool belongsToTarget (const pa_sink_input_info& info) const
    {
        const auto* pidText = pa_proplist_gets (info.proplist, PA_PROP_APPLICATION_PROCESS_ID);
        const auto pid = pidText != nullptr ? juce::String (pidText).getIntValue() : 0;
        return pid > 1 && ancestry.findOwner (pid) == targetPid;
    }

    // The monitor stream reads the sink's monitor source, restricted to this one sink input.
    void attachToSink (std::uint32_t sinkInput, std::uint32_t sink)
    {
        auto* follower = freeFollower();
        const auto slot = follower != nullptr ? mixer.addStream() : -1;

        if (slot < 0)
        {
            --pendingAttaches;
            return;
        }

        *follower = { this, sinkInput, nullptr, slot };

        if (auto* operation = pa_context_get_sink_info_by_index (context, sink, onSinkInfo, follower))
            unref (operation);
        else
        {
            release (*follower);
            --pendingAttaches;
        }
    }

    static void onSinkInfo (pa_context*, const pa_sink_info* info, int eol, void* user)
    {
        if (eol > 0)
            return;

        auto& follower = *static_cast<Follower*> (user);
        auto& self = *follower.owner;
        --self.pendingAttaches;

        if (eol < 0 || info == nullptr || ! self.openMonitor (follower, info->monitor_source))
            self.release (follower);
    }

    bool openMonitor (Follower& follower, std::uint32_t monitorSource)
    {
        const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, (std::uint32_t) ProcessTap::sampleRate, StreamMixer::channelCount };
        follower.stream = pa_stream_new (context, streamName.toRawUTF8(), &spec, nullptr);

        if (follower.stream == nullptr || pa_stream_set_monitor_stream (follower.stream, follower.sinkInput) < 0)
            return false;

        pa_buffer_attr attributes {};
        attributes.maxlength = (std::uint32_t) -1;
        attributes.fragsize = fragmentFrames * StreamMixer::channelCount * (std::uint32_t) sizeof (float);

        pa_stream_set_read_callback (follower.stream, onReadable, &follower);
        pa_stream_set_state_callback (follower.stream, onStreamState, &follower);

        const auto source = std::to_string (monitorSource);
        return pa_stream_connect_record (follower.stream, source.c_str(), &attributes,
                                         (pa_stream_flags_t) (PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) >= 0;
    }

    static void onReadable (pa_stream* stream, size_t, void* user)
    {
        auto& follower = *static_cast<Follower*> (user);
        constexpr size_t frameBytes = StreamMixer::channelCount * sizeof (float);

        for (;;)
        {
            const void* data = nullptr;
            size_t bytes = 0;

            if (pa_stream_peek (stream, &data, &bytes) < 0 || bytes == 0)
                return;

            follower.owner->mixer.addFrames (follower.slot, static_cast<const float*> (data), (std::uint32_t) (bytes / frameBytes));
            pa_stream_drop (stream);
        }
    }

    // A stream whose application went away (or was moved, which the monitor cannot follow) ends;
    // the others play on.
    static void onStreamState (pa_stream* stream, void* user)
    {
        auto& follower = *static_cast<Follower*> (user);
        const auto state = pa_stream_get_state (stream);

        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        {
            follower.owner->mixer.removeStream (follower.slot);
            follower.slot = -1;
        }
    }

    Follower* freeFollower()
    {
        for (auto& follower : followers)
            if (follower.owner == nullptr)
                return &follower;
        return nullptr;
    }

    void release (Follower& follower)
    {
        if (follower.stream != nullptr)
        {
            pa_stream_set_read_callback (follower.stream, nullptr, nullptr);
            pa_stream_set_state_callback (follower.stream, nullptr, nullptr);
            pa_stream_disconnect (follower.stream);
            pa_stream_unref (follower.stream);
        }

        mixer.removeStream (follower.slot);
        follower = {};
    }

    ProcessTap& tap;
    const int targetPid;
    const juce::String streamName;
    const ProcessAncestry ancestry = ProcessAncestry::fromProc();
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    StreamMixer mixer;
    std::array<Follower, StreamMixer::maxStreams> followers {};
    int pendingAttaches = 0;
};

//==================================================================================================
ProcessTap::ProcessTap() = default;

ProcessTap::~ProcessTap()
{
    stop();
}

bool ProcessTap::start (const AudioProcess& target, BlockCallback callback)
{
    stop();

    if (target.audioObjects.empty())
    {
        setLastError (TapError::noAudioObjects, 0, TapFailureStage::none);
        return false;
    }

    onBlock = std::move (callback);
    connection = std::make_unique<Connection> (*this, target);

    if (const auto status = connection->open(); status != 0)
        return fail (TapFailureStage::serverConnect, status);

    connection->followTarget (target.audioObjects);
    connection->waitForPendingAttaches();

    if (connection->attachedCount() == 0)
        return fail (TapFailureStage::streamAttach, connection->lastServerError());

    formatLatched = true;
    format = { sampleRate, StreamMixer::channelCount, false };
    std::fprintf (stderr, "Tavik Audio Capture: following %d stream(s) of %s, %.0f Hz, %u channel(s), interleaved\n",
                  connection->attachedCount(), target.displayName.toRawUTF8(), format.sampleRate, format.channelCount);
    setLastError (TapError::none, 0, TapFailureStage::none);
    running = true;
    return true;
}

void ProcessTap::stop()
{
    connection.reset();
    running = false;
}

int ProcessTap::getAttachedStreamCount() const
{
    return connection != nullptr ? connection->attachedCount() : 0;
}

void ProcessTap::setLastError (TapError error, int status, TapFailureStage stage) noexcept
{
    lastError = error;
    lastPlatformStatus = status;
    lastFailureStage = stage;
}

bool ProcessTap::fail (TapFailureStage stage, int status)
{
    std::fprintf (stderr, "Tavik Audio Capture: %s\n", describeTapFailure (stage, status).toRawUTF8());
    setLastError (TapError::platformCallFailed, status, stage);
    connection.reset();
    return false;
}

juce::String ProcessTap::describeTapFailure (TapFailureStage stage, int status)
{
    if (stage == TapFailureStage::none)
        return {};

    return juce::String (stageName (stage)) + " failed, status " + juce::String (status) + " ("
         + pa_strerror (status) + ")";
}

// On the connection's thread: counts the block, looks for the first sound, passes it on.
void ProcessTap::deliver (const float* interleaved, std::uint32_t numFrames) noexcept
{
    const auto samples = (size_t) numFrames * StreamMixer::channelCount;
    bool nonSilent = false;

    if (! provenNonSilence.load (std::memory_order_relaxed))
        for (size_t i = 0; i < samples && ! nonSilent; ++i)
            nonSilent = interleaved[i] != 0.0f || interleaved[i] != interleaved[i];

    if (onBlock)
        onBlock (interleaved, nullptr, numFrames, StreamMixer::channelCount, nowMilliseconds());

    callbackCount.fetch_add (1);
    framesCaptured.fetch_add (numFrames);

    if (nonSilent)
        provenNonSilence.store (true);
}
}
