#include "SoundServerQuery.h"

#include <pulse/pulseaudio.h>

#include <memory>

namespace TavikCapture
{
namespace
{
    struct MainloopDeleter { void operator() (pa_mainloop* m) const { pa_mainloop_free (m); } };
    struct ContextDeleter
    {
        void operator() (pa_context* c) const
        {
            pa_context_disconnect (c);
            pa_context_unref (c);
        }
    };

    juce::String property (const pa_proplist* properties, const char* key)
    {
        const auto* value = pa_proplist_gets (properties, key);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    SinkInputRecord makeRecord (const pa_sink_input_info& info)
    {
        SinkInputRecord record;
        record.index = info.index;
        record.pid = property (info.proplist, PA_PROP_APPLICATION_PROCESS_ID).getIntValue();
        record.applicationId = property (info.proplist, PA_PROP_APPLICATION_ID);
        record.applicationName = property (info.proplist, PA_PROP_APPLICATION_NAME);
        record.binary = property (info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
        record.iconName = property (info.proplist, PA_PROP_APPLICATION_ICON_NAME);
        record.corked = info.corked != 0;
        return record;
    }

    // The conversation's state, touched only inside the main loop's dispatch on this thread.
    struct Conversation
    {
        SinkInputQuery result;
        bool finished = false;

        void fail (pa_context* context, const char* what)
        {
            result.error = juce::String (what) + ": " + pa_strerror (pa_context_errno (context));
            finished = true;
        }
    };

    void onSinkInput (pa_context* context, const pa_sink_input_info* info, int eol, void* user)
    {
        auto& conversation = *static_cast<Conversation*> (user);

        if (eol < 0)
            conversation.fail (context, "the sound server refused the stream list");
        else if (eol > 0)
            conversation.result.reached = conversation.finished = true;
        else if (info != nullptr)
            conversation.result.streams.push_back (makeRecord (*info));
    }

    void onStateChange (pa_context* context, void* user)
    {
        auto& conversation = *static_cast<Conversation*> (user);

        switch (pa_context_get_state (context))
        {
            case PA_CONTEXT_READY:
                if (auto* operation = pa_context_get_sink_input_info_list (context, onSinkInput, user))
                    pa_operation_unref (operation);
                else
                    conversation.fail (context, "the sound server refused the stream list");
                break;

            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                conversation.fail (context, "no PulseAudio server is reachable");
                break;

            // Still connecting: the next change says how it went.
            case PA_CONTEXT_UNCONNECTED:
            case PA_CONTEXT_CONNECTING:
            case PA_CONTEXT_AUTHORIZING:
            case PA_CONTEXT_SETTING_NAME:
                break;
        }
    }

    void runUntilFinished (pa_mainloop* loop, Conversation& conversation, int timeoutMilliseconds)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

        while (! conversation.finished)
        {
            const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

            if (remaining <= 0)
            {
                conversation.result.error = "the sound server did not answer within "
                                          + juce::String (timeoutMilliseconds) + " ms";
                return;
            }

            if (pa_mainloop_prepare (loop, (int) (remaining * 1000.0)) < 0 || pa_mainloop_poll (loop) < 0
                || pa_mainloop_dispatch (loop) < 0)
            {
                conversation.result.error = "the sound server connection's main loop failed";
                return;
            }
        }
    }
}

SinkInputQuery querySinkInputs (int timeoutMilliseconds)
{
    Conversation conversation;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop (pa_mainloop_new());
    std::unique_ptr<pa_context, ContextDeleter> context (
        loop != nullptr ? pa_context_new (pa_mainloop_get_api (loop.get()), "Tavik Audio Capture") : nullptr);

    if (context == nullptr)
    {
        conversation.result.error = "could not set up a sound server connection";
        return conversation.result;
    }

    pa_context_set_state_callback (context.get(), onStateChange, &conversation);

    if (pa_context_connect (context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        conversation.fail (context.get(), "no PulseAudio server is reachable");

    runUntilFinished (loop.get(), conversation, timeoutMilliseconds);
    pa_context_set_state_callback (context.get(), nullptr, nullptr);
    return conversation.result;
}
}
