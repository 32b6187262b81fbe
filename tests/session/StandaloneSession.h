#pragma once

#include "support/ScopedTestEnvironment.h"

#include "standalone/SilentClock.h"

#include <juce_audio_utils/juce_audio_utils.h>
// The framework's Standalone window, which needs the audio utilities above it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

class PluginProcessor;
class PluginProcessorEditor;
class RealtimeScreen;

// The Standalone application as it starts, in the test's process: the framework's window around
// the plug-in with its audio settings naming JACK, and the silent clock, in a temporary home. The
// JACK server is the one JACK_DEFAULT_SERVER names. Message thread only.
class StandaloneSession
{
public:
    StandaloneSession();
    ~StandaloneSession();

    // Waits until the JACK device runs; an empty text when it does, else what did not. (The test
    // shows the window and waits for its keyboard focus through its window kit.)
    juce::String startJack();

    juce::StandaloneFilterWindow& getWindow() const noexcept { return *window; }
    PluginProcessor& getProcessor() const;
    PluginProcessorEditor& getEditor() const;
    RealtimeScreen& getScreen() const;
    const juce::File& getHome() const noexcept { return home.getHome(); }

private:
    static std::unique_ptr<juce::PropertySet> jackSettings();

    ScopedTemporaryHome home;
    std::unique_ptr<juce::PropertySet> settings = jackSettings();
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    std::unique_ptr<SilentClock> clock;   // after the window: it goes first

    JUCE_DECLARE_NON_COPYABLE (StandaloneSession)
};
