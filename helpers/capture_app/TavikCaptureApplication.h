#pragma once

#include "capture_helper/CaptureInstanceLock.h"
#include "capture_helper/CaptureIpcServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TavikCapture
{
// The capture helper program, a framework application without windows. With "--selftest" it runs
// one check and ends with its code (0 passed, 1 failed, 2 could not start). Otherwise it serves the
// plug-in's connections on a local port named in its rendezvous file and ends with 0 after the last
// connection that presented the token; it ends with 3 when it cannot start serving, and at once
// with 0 when another instance of this user already serves.
//
// Message thread only.
class TavikCaptureApplication : public juce::JUCEApplication
{
public:
    TavikCaptureApplication() = default;

    const juce::String getApplicationName() override    { return "Tavik Audio Capture"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }

    // The framework's own rule locks one file for every user of the machine and cannot hand a
    // command line over on this platform; the instance lock beside the rendezvous replaces it.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}

private:
    void startSelfTest (const juce::String& commandLine);
    void startServing();
    bool startIpcServer();
    void deleteOwnRendezvous() const;
    void end (int exitCode);

    CaptureInstanceLock instanceLock;
    juce::String token;
    std::unique_ptr<CaptureIpcServer> server;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavikCaptureApplication)
};
}
