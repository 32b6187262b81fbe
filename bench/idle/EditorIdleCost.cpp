// The editor's cost on the message thread: the real processor, its audio rendered on a thread of
// its own at the pace of a 48 kHz device in 256-sample blocks with a loop on the first track, and
// its editor in a window on the first track's page; the message loop is pumped for a while and
// the message thread's CPU time is printed. Nothing plays unless --voices is given, which starts
// eight looping chops of that track first. With --no-editor the processor runs alone, for what its
// own timers cost. Run it on a display:
//     tests/support/with-display.sh build/bench/tavik_editor_idle [--voices] [seconds]

#include "BenchSupport.h"
#include "PlayingSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int loopSamples = 480000;

    // Dispatches messages, sleeping between them as the real loop does; returns the seconds passed.
    double pumpFor (double seconds)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() < start + seconds * 1000.0)
            juce::dispatchNextMessageOnSystemQueue (false);

        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    }

    // Stands in for the host's audio callback: one block per block's worth of real time.
    class PacedAudio
    {
    public:
        explicit PacedAudio (PluginProcessor& p) : processor (p), thread ([this] { run(); }) {}

        ~PacedAudio()
        {
            stopping = true;
            thread.join();
        }

    private:
        void run()
        {
            juce::AudioBuffer<float> out (2, blockSize);
            juce::MidiBuffer midi;
            const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / rate));
            auto deadline = std::chrono::steady_clock::now();

            while (! stopping)
            {
                // A thread that fell far behind on a busy machine starts afresh rather than racing.
                deadline = std::max (deadline + period, std::chrono::steady_clock::now() - 20 * period);
                std::this_thread::sleep_until (deadline);
                processor.processBlock (out, midi);
            }
        }

        PluginProcessor& processor;
        std::atomic<bool> stopping { false };
        std::thread thread;
    };

    // Prepares the processor with a loop on the first track, shown on its page; with voices, its
    // eight chops start before the audio thread takes over.
    void prepare (PluginProcessor& processor, bool voices)
    {
        processor.prepareToPlay (rate, blockSize);
        auto& engine = *processor.engine;
        fillTrackWithLoop (engine, 0, loopSamples, rate);
        processor.peakCaches[0]->buildPeaks (EngineParts (engine).voice().tracks[0].recordedBuffer, 0, loopSamples);   // what an import builds
        processor.activePage = 1;
        setUpLoopingChops (processor, 0, true, false);

        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < 4; ++b)
            processor.processBlock (out, midi);

        if (voices)
            queueEightChops (engine, 0);

        for (int b = 0; b < 64; ++b)
            processor.processBlock (out, midi);
    }

    int occupiedVoices (PluginProcessor& processor)
    {
        const auto& voices = EngineParts (*processor.engine).voice().polyVoices;
        return (int) std::count_if (voices.begin(), voices.end(), [] (const PolyVoice& v) { return v.isOccupied(); });
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args (argv + 1, argc - 1);
    const auto withEditor = ! args.contains ("--no-editor");
    const auto voices = args.contains ("--voices");
    args.removeString ("--no-editor");
    args.removeString ("--voices");
    const auto seconds = args.isEmpty() ? 30.0 : args[0].getDoubleValue();
    juce::ScopedJuceInitialiser_GUI framework;

    auto processor = std::make_unique<PluginProcessor>();
    prepare (*processor, voices);
    auto audio = std::make_unique<PacedAudio> (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    if (withEditor)
    {
        editor.reset (processor->createEditor());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    // The splash and the first layouts settle before the measured span.
    pumpFor (3.0);

    const auto before = threadSeconds();
    const auto passed = pumpFor (seconds);
    const auto used = threadSeconds() - before;
    const auto playing = occupiedVoices (*processor);

    std::printf ("%s, %d voices playing, %.1f s: message thread CPU %.3f s (%.2f %% of one core)\n",
                 withEditor ? "editor" : "processor alone", playing, passed, used, 100.0 * used / passed);

    editor.reset();
    audio.reset();
    processor.reset();
    return 0;
}
