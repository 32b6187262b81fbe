#pragma once

#include "AudioProcess.h"
#include "CaptureRingRegion.h"
#include "ProcessTap.h"

#include "shared/CaptureIpcVocabulary.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace TavikCapture
{
// The helper's side of one plug-in connection: checks the hello against the token, creates and
// announces the PCM ring, answers list and icon requests, and starts and stops the tap that feeds
// the ring. Capture needs no permission on this platform, so every answer carries "Not
// Applicable" and no silence watchdog runs.
//
// Message thread only. The tap's thread touches only the ring and the tap's counters.
class CaptureSession
{
public:
    struct Peer
    {
        std::function<void (const juce::ValueTree&)> send;   // one message to the plug-in
        std::function<void()> close;                         // ends the connection
    };

    CaptureSession (juce::String expectedToken, Peer peer);
    ~CaptureSession();

    void messageReceived (const juce::ValueTree& message);

    // The connection is gone: the tap stops.
    void connectionLost();

    // A hello with the right token and version was accepted on this connection.
    bool isAuthenticated() const noexcept { return helloAccepted; }

private:
    void handleHello (const juce::ValueTree& message);
    bool createAndPublishRing();
    void handleListProcesses();
    void handleRequestProcessIcon (const juce::ValueTree& message);
    void handleSelectProcess (const juce::ValueTree& message);
    void handleDeselectProcess();
    void sendError (TavikCaptureIpc::CaptureError code, const juce::String& text = {});
    void sendCaptureState();

    const juce::String expectedToken;
    const Peer peer;
    bool helloAccepted = false;
    juce::String sessionId;
    int hostProcessId = 0;
    std::unique_ptr<CaptureRingRegion> ring;
    std::unique_ptr<ProcessTap> tap;
    juce::String selectedIdentifier;
    std::vector<AudioProcess> processes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureSession)
};
}
