#pragma once

#include "CaptureIconCache.h"
#include "CaptureManager.h"
#include "CaptureSocket.h"

#include "core/ExternalRecordStatus.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

class SpawnedProcess;

// The plug-in's end of the capture connection. It finds the capture helper through its rendezvous
// file or starts it (through the spawn wrapper, on the "Companion Launch Thread"), connects to it
// (CaptureSocket: off the message thread, with a short limit, refusing another user's peer), says
// hello, and keeps the helper's view of the world for the External Record panel: the session, the
// permission, the applications that play audio with their icons, the selection and the last error.
// A ring the helper announces goes to the CaptureManager, which maps and checks it.
//
// The connection timer ticks every 250 ms while a session is being made: a socket without an
// accepted hello is dropped after about 3 s and made again, and the whole attempt is given up
// after 20 s (code 3). A failed start of the helper is retried once (then code 1).
//
// Threads: the message thread, except the launch, the socket's own thread and the icon cache
// thread, which reach the client only through posted calls that check it still exists.
class CaptureCompanionClient : private juce::Timer
{
public:
    static constexpr int tickMs = 250;
    static constexpr int helloWaitLimitMs = 2750;
    static constexpr int connectLimitMs = 19750;

    // What the helper's icons may take: each at most maxProcessIconSide pixels a side, at most
    // maxIcons of them and maxIconBytes of pixels in all, for the client's life.
    static constexpr long maxIcons = 1024;
    static constexpr size_t maxIconBytes = 16u << 20;

    // The client's own codes in captureErrorCode, beside the helper's.
    enum ClientError
    {
        helperUnavailable = 1,
        connectTimedOut = 3,
        connectionEnded = 6
    };

    struct ProcessEntry
    {
        juce::String identifier;
        juce::String displayName;
        int pid = 0;
        bool isProducingAudio = false;
    };

    CaptureCompanionClient (ExternalRecordStatus& status, CaptureManager& manager);
    ~CaptureCompanionClient() override;

    //==============================================================================
    // Starts making a session (unless one is open or being made): the rendezvous, a connection,
    // else the helper's start, then the connection timer. Code 1 when there is no helper program.
    void startSession();
    void closeSession();
    bool isSessionOpen() const noexcept   { return socket != nullptr && sessionId.isNotEmpty(); }
    bool isConnecting() const noexcept    { return connecting; }

    void sendControlMessage (const juce::ValueTree& message);
    void selectProcess (const ProcessEntry& entry);
    void requestProcessList();

    // One step of the connection timer (it calls this every tickMs; tests step it themselves).
    void tick();

    //==============================================================================
    // What the panel shows.
    const std::vector<ProcessEntry>& getProcesses() const noexcept   { return processes; }
    const juce::String& getSelectedProcessIdentifier() const noexcept { return selectedProcessIdentifier; }
    double getTargetSampleRate() const noexcept                       { return targetSampleRate; }
    const juce::String& getLastErrorMessage() const noexcept          { return lastErrorMessage; }
    const juce::String& getSessionId() const noexcept                 { return sessionId; }

    // Icons: the one a row shows (this connection's, else the disk cache's under the identifier's
    // key, which is then kept for the connection); invalid when none is known.
    juce::Image findIcon (const juce::String& identifier);
    int getIconRevision() const noexcept   { return iconRevision; }

    // Loads the disk cache once per client, on the cache thread.
    void beginIconCacheLoad();

    //==============================================================================
    // Where things are; the processor leaves the defaults, tests point them elsewhere.
    std::function<juce::File()> helperProgram;    // empty file: no helper installed
    std::function<juce::File()> rendezvousFile;
    juce::File iconCacheFolder;

    // The rendezvous file's port and token; false when it does not name both.
    static bool readRendezvous (const juce::File& file, int& port, juce::String& token);

private:
    class LaunchThread;

    void timerCallback() override   { tick(); }

    void attemptConnection();
    void beginCompanionLaunch();
    void stopConnecting();
    void disconnect();

    void connectionMade();
    void connectionClosed (bool wasConnected);
    void connectionLost();
    void messageReceived (const juce::ValueTree& message);
    void handleHelloOk (const juce::ValueTree& message);
    void handleProcessList (const juce::ValueTree& message);
    void handleCaptureState (const juce::ValueTree& message);
    void handleErrorReport (const juce::ValueTree& message);
    void handleSharedMemoryReady (const juce::ValueTree& message);
    void handleProcessIcon (const juce::ValueTree& message);
    void requestIcons();
    void forgetPendingIcons();
    bool hasRoomForIcon (size_t bytes) const;
    void mergeCachedIcons (std::vector<CaptureIconCache::LoadedIcon>& icons);
    void forgetSession();

    ExternalRecordStatus& status;
    CaptureManager& captureManager;

    std::shared_ptr<CaptureSocket> socket;
    std::unique_ptr<LaunchThread> launchThread;
    juce::String sessionId;
    juce::String authToken;
    int connectElapsedMs = 0;
    int helloWaitMs = 0;
    bool connecting = false;
    bool relaunchUsed = false;
    std::atomic<int> launchState { 0 };   // 0 none or pending, 1 started, 2 failed (launch thread)

    std::vector<ProcessEntry> processes;
    std::map<juce::String, juce::Image> processIcons;
    std::map<juce::String, juce::Image> cachedIcons;
    std::set<juce::String> requestedIcons;   // asked for on this connection
    std::set<juce::String> answeredIcons;    // of those, answered already
    size_t iconBytes = 0;                    // pixels of every icon kept from the helper
    int iconRevision = 0;
    bool iconCacheStarted = false;
    std::unique_ptr<CaptureIconCacheThread> iconCacheThread;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);

    juce::String selectedProcessIdentifier;
    double targetSampleRate = 0.0;
    juce::String lastErrorMessage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptureCompanionClient)
};
