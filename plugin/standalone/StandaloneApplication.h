#pragma once

#include "SilentClock.h"
#include "StandaloneTestReport.h"

#include "core/DelayedCall.h"

#include <juce_audio_utils/juce_audio_utils.h>
// The framework's Standalone window, which needs the audio utilities above it.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

// The Standalone application: the framework's window around the plug-in, with its audio and MIDI
// settings kept in the user's settings file, and a silent clock that runs the engine while no audio
// output is open. Message thread only.
class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication();

    const juce::String getApplicationName() override           { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                 { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override;
    void shutdown() override;
    void systemRequestedQuit() override;

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<SilentClock> silentClock;   // after the window: it goes first
    std::unique_ptr<StandaloneTestReport> testReport;
    DelayedCall quitAgain;   // a quit that waits for a modal dialog to go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneApplication)
};
