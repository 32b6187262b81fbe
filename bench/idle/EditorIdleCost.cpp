// The editor's idle cost on the message thread: the real processor and its editor in a window,
// nothing playing, the message loop pumped for a while; prints the thread's CPU time (user and
// system, from getrusage). With --no-editor the processor runs alone, for what its own timers cost. Run it on a
// display (tests/support/with-display.sh build/bench/tavik_editor_idle [seconds]).

#include "processor/PluginProcessor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    double threadCpuSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec / 1.0e6; };
        return seconds (usage.ru_utime) + seconds (usage.ru_stime);
    }

    // Dispatches messages, sleeping between them as the real loop does; returns the seconds passed.
    double pumpFor (double seconds)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() < start + seconds * 1000.0)
            juce::dispatchNextMessageOnSystemQueue (false);

        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args (argv + 1, argc - 1);
    const auto withEditor = ! args.contains ("--no-editor");
    args.removeString ("--no-editor");
    const auto seconds = args.isEmpty() ? 30.0 : args[0].getDoubleValue();
    juce::ScopedJuceInitialiser_GUI framework;

    auto processor = std::make_unique<PluginProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (withEditor)
    {
        editor.reset (processor->createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    // The splash and the first layouts settle before the measured span.
    pumpFor (3.0);

    const auto before = threadCpuSeconds();
    const auto passed = pumpFor (seconds);
    const auto used = threadCpuSeconds() - before;

    std::printf ("%s, %.1f s: message thread CPU %.3f s (%.2f %% of one core)\n", withEditor ? "idle editor" : "processor alone",
                 passed, used, 100.0 * used / passed);

    editor.reset();
    processor.reset();
    return 0;
}
