/*
 * Finds, starts and talks to the capture helper, and mirrors what it reports into the shared
 * status. startSession makes the first attempt and starts a timer; tick then retries, relaunching
 * if need be, until a hello reply brings a session id or the time runs out. From there
 * messageReceived hands each message to its handler, which updates the process list, the selected
 * target, the audio ring or the icons. Closing and losing a connection both release the ring and
 * go through forgetSession, so that nothing from an old session remains.
 */
#include "CaptureCompanionClient.h"

#include "core/ApplicationPaths.h"
#include "platform/linux/SpawnedProcess.h"
#include "shared/CaptureIpcVocabulary.h"
#include "shared/CaptureMessages.h"
#include "shared/CaptureRendezvous.h"

#include <unistd.h>

namespace
{
    namespace Type = TavikCaptureIpc::MessageType;
    namespace Property = TavikCaptureIpc::MessageProperty;

    constexpr int protocolVersion = TavikCaptureIpc::captureIpcProtocolVersion;
    // The same number that the diagnostics report's authorizationText prints as "Granted".
    constexpr int authorizationGranted = 4;

    // Outgoing messages are built here so that none leaves without the protocol version, the
    // property handleHelloOk checks in the reply.
    juce::ValueTree message (const juce::Identifier& type)
    {
        juce::ValueTree tree (type);
        tree.setProperty (Property::protocolVersion, protocolVersion, nullptr);
        return tree;
    }

    // A missing property gives the fallback. handleSharedMemoryReady passes -1 so that an absent
    // role can't be mistaken for role 0.
    int intOf (const juce::ValueTree& tree, const juce::Identifier& property, int fallback = 0)
    {
        return (int) tree.getProperty (property, fallback);
    }

    juce::String textOf (const juce::ValueTree& tree, const juce::Identifier& property)
    {
        return tree.getProperty (property, juce::String()).toString();
    }
}

//==============================================================================
// Starts the helper program through the spawn wrapper. The helper outlives the start (it serves
// until its last connection ends), so the child is detached and only reaped here once it ended.
class CaptureCompanionClient::LaunchThread final : public juce::Thread
{
public:
    // Keeps a reference to the client's launch state, so the client must end this thread before
    // that member goes away.
    LaunchThread (juce::File programToStart, std::atomic<int>& stateToSet)
        : juce::Thread ("Companion Launch Thread"), program (std::move (programToStart)), state (stateToSet) {}

    ~LaunchThread() override
    {
        // Waits without a time limit until run has returned, because run still writes through the
        // state reference. The hasEnded call after it is made for its effect, reaping a child that
        // has already ended, and its answer isn't needed.
        stopThread (-1);
        process.hasEnded();
    }

    void run() override
    {
        // Reports 1 for a started program and 2 for a failed start, while 0 means no result yet.
        // tick acts on the 2.
        state = process.startDetached ({ program.getFullPathName() }).wasOk() ? 1 : 2;
    }

private:
    const juce::File program;
    std::atomic<int>& state;
    SpawnedProcess process;
};

//==============================================================================
CaptureCompanionClient::CaptureCompanionClient (ExternalRecordStatus& statusToUse, CaptureManager& manager)
    : helperProgram ([] { return ApplicationPaths::getCaptureHelperApp(); }),
      rendezvousFile ([] { return TavikCaptureIpc::captureIpcRendezvousFile(); }),
      iconCacheFolder (ApplicationPaths::getCaptureIconCacheFolder()),
      status (statusToUse), captureManager (manager)
{
}

// The order matters. The timer stops first so that tick can't begin another launch or connection,
// and the launch thread is joined while the state it writes still exists. The alive flag is
// cleared before the icon thread goes, so that a late result leaves the members alone. The session
// closes last, since it still needs the socket.
CaptureCompanionClient::~CaptureCompanionClient()
{
    stopTimer();
    launchThread.reset();
    aliveFlag->store (false);
    iconCacheThread.reset();
    closeSession();
}

//==============================================================================
bool CaptureCompanionClient::readRendezvous (const juce::File& file, int& port, juce::String& token)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());

    if (lines.size() < 2)
        return false;

    // The first line holds the port and the second the token. Text that is no number reads as 0
    // and is refused by the check on the port. Both outputs are written before that check, so they
    // mean something only when the result is true.
    port = lines[0].getIntValue();
    token = lines[1].trim();
    return port > 0 && token.isNotEmpty();
}

// Does nothing while a session is open or being set up, so repeated calls don't restart the time
// limit. Otherwise it wipes the last attempt's error, launch result and counters.
void CaptureCompanionClient::startSession()
{
    if (isSessionOpen() || connecting)
        return;

    status.captureErrorCode = 0;
    status.lastCaptureAuthorization = 0;
    lastErrorMessage.clear();
    launchState = 0;
    relaunchUsed = false;
    helloWaitMs = 0;

    // Without an installed helper there is nothing to wait for, so the error is set at once and
    // the timer never starts.
    if (helperProgram() == juce::File())
    {
        status.captureErrorCode = helperUnavailable;
        status.captureCompanionAvailable = false;
        return;
    }

    // The first attempt is made right away instead of one tick later, so a helper that is already
    // running is reached without delay.
    attemptConnection();
    connecting = true;
    connectElapsedMs = 0;
    status.captureStarting = true;
    startTimer (tickMs);
}

// The rendezvous file is read again for each attempt, so the port and token of a helper started
// since the last one are picked up. Without a usable file the helper is launched and the socket
// stays null, which makes the next tick try again.
void CaptureCompanionClient::attemptConnection()
{
    int port = 0;

    if (! readRendezvous (rendezvousFile(), port, authToken))
    {
        beginCompanionLaunch();
        return;
    }

    socket = CaptureSocket::open (port, {
        [this] { connectionMade(); },
        [this] (const juce::ValueTree& received) { messageReceived (received); },
        [this] (bool wasConnected) { connectionClosed (wasConnected); } });
}

void CaptureCompanionClient::beginCompanionLaunch()
{
    // One launch at a time: while the thread is still starting the program, further calls from the
    // timer or a failed connect change nothing.
    if (launchThread != nullptr && launchThread->isThreadRunning())
        return;

    launchThread.reset();
    const auto program = helperProgram();

    if (program == juce::File())
        return;

    // Cleared before the new thread starts, so that tick can't take an earlier failure for the
    // result of this launch.
    launchState = 0;
    launchThread = std::make_unique<LaunchThread> (program, launchState);
    launchThread->startThread();
}

// Checks in a fixed order: a failed launch, then the state of the socket, then the overall limit.
// An arrived session id returns before the limit is tested, so a late success isn't turned into a
// timeout.
void CaptureCompanionClient::tick()
{
    if (launchState.load() == 2)
    {
        // One failed launch is forgiven. The flag remembers it and the state goes back to 0, so
        // the attempt below can launch again; a second failure ends the whole try.
        if (relaunchUsed)
        {
            stopConnecting();
            status.captureErrorCode = helperUnavailable;
            disconnect();
            return;
        }

        relaunchUsed = true;
        launchState = 0;
    }

    if (socket != nullptr)
    {
        if (sessionId.isNotEmpty())
        {
            stopConnecting();
            return;
        }

        // The exchange returns the time before this tick is added. With a tick of 100 and a limit
        // of 300, successive ticks see 0, 100, 200 and 300, and the fourth one gives up.
        const auto waited = std::exchange (helloWaitMs, helloWaitMs + tickMs);

        if (waited >= helloWaitLimitMs)
        {
            // Only the silent socket is dropped, not the whole try: the next tick finds it null
            // and connects afresh.
            disconnect();
            helloWaitMs = 0;
        }
    }
    else
    {
        attemptConnection();
        helloWaitMs = 0;
    }

    // This clock runs on across reconnects, whereas the hello wait restarts with each new socket.
    // It bounds the whole try, however many sockets it used.
    if (std::exchange (connectElapsedMs, connectElapsedMs + tickMs) >= connectLimitMs)
    {
        stopConnecting();
        status.captureErrorCode = connectTimedOut;
        disconnect();
    }
}

// Used on success, failure and close alike, so it leaves the socket and the error code to its
// callers.
void CaptureCompanionClient::stopConnecting()
{
    stopTimer();
    connecting = false;
    connectElapsedMs = helloWaitMs = 0;
    status.captureStarting = false;
}

// Drops the socket without the lost-connection steps.
void CaptureCompanionClient::disconnect()
{
    socket.reset();
}

// The shutdown message needs both the session and the socket, so it goes out before either is
// dropped. The ring is released in between, while the connection still exists.
void CaptureCompanionClient::closeSession()
{
    stopConnecting();

    if (isSessionOpen())
        sendControlMessage (message (Type::shutdownSession));

    captureManager.releaseRing();
    disconnect();
    forgetSession();
}

// Leaves the error code alone so that the reason for the end stays readable. Received icons
// survive too, since forgetPendingIcons removes only the empty entries.
void CaptureCompanionClient::forgetSession()
{
    sessionId.clear();
    selectedProcessIdentifier.clear();
    targetSampleRate = 0.0;
    status.lastCaptureAuthorization = 0;
    processes.clear();
    forgetPendingIcons();
    status.captureConnected = false;
}

//==============================================================================
void CaptureCompanionClient::sendControlMessage (const juce::ValueTree& tree)
{
    // Without a socket the message is dropped and the caller isn't told.
    if (socket != nullptr)
        socket->send (tree);
}

// Only asks the helper. The selected identifier changes when its answer reaches
// handleCaptureState, so it always reflects what the helper confirmed.
void CaptureCompanionClient::selectProcess (const ProcessEntry& entry)
{
    if (! isSessionOpen())
        return;

    auto select = message (Type::selectProcess);
    select.setProperty (Property::processIdentifier, entry.identifier, nullptr);
    sendControlMessage (select);
}

void CaptureCompanionClient::requestProcessList()
{
    if (isSessionOpen())
        sendControlMessage (message (Type::listProcesses));
}

//==============================================================================
void CaptureCompanionClient::connectionMade()
{
    // The greeting proves itself with the token from the rendezvous file. A connected socket isn't
    // a session yet: that begins when handleHelloOk stores the id.
    auto hello = message (Type::hello);
    hello.setProperty (Property::authToken, authToken, nullptr);
    hello.setProperty (Property::hostProcessId, (int) ::getpid(), nullptr);
    sendControlMessage (hello);
}

void CaptureCompanionClient::connectionClosed (bool wasConnected)
{
    // Reset on both paths, so that a tick during the setup sees no socket and tries again.
    socket.reset();

    // A connect that failed is what a missing helper looks like: start it (once at a time).
    if (! wasConnected)
        beginCompanionLaunch();
    else
        connectionLost();
}

void CaptureCompanionClient::connectionLost()
{
    captureManager.releaseRing();
    // Must be read before forgetSession clears the id. A connection that drops before the hello
    // reply sets no error, which leaves a running connection try to carry on.
    const auto hadSession = sessionId.isNotEmpty();
    forgetSession();

    if (hadSession)
        status.captureErrorCode = connectionEnded;
}

// A message of a type not listed here is ignored.
void CaptureCompanionClient::messageReceived (const juce::ValueTree& received)
{
    const auto type = received.getType();

    if (type == Type::helloOk)                 handleHelloOk (received);
    else if (type == Type::processList)        handleProcessList (received);
    else if (type == Type::captureState)       handleCaptureState (received);
    else if (type == Type::errorReport)        handleErrorReport (received);
    else if (type == Type::sharedMemoryReady)  handleSharedMemoryReady (received);
    else if (type == Type::processIcon)        handleProcessIcon (received);
}

void CaptureCompanionClient::handleHelloOk (const juce::ValueTree& received)
{
    if (intOf (received, Property::protocolVersion) != protocolVersion)
    {
        // With no session id stored yet, connectionLost finds no session to report and leaves this
        // code in place instead of replacing it with connectionEnded. A reply without a version
        // reads as 0.
        status.captureErrorCode = TavikCaptureIpc::protocolMismatch;
        socket.reset();
        connectionLost();
        return;
    }

    // A non-empty id is what tick waits for before it stops its timer.
    sessionId = textOf (received, Property::sessionId);
    status.captureConnected = true;
    status.lastCaptureAuthorization = intOf (received, Property::captureAuthorization);
}

void CaptureCompanionClient::handleProcessList (const juce::ValueTree& received)
{
    // Each list replaces the previous one whole, so a program missing from the new list is gone.
    processes.clear();

    for (const auto& child : received)
        processes.push_back ({ textOf (child, Property::processIdentifier),
                               textOf (child, Property::processDisplayName),
                               intOf (child, Property::processPid),
                               (bool) child.getProperty (Property::processIsProducingAudio, false) });

    requestIcons();

    // A list with entries disproves the "no sources" error. Other errors say nothing about the
    // list and stay.
    if (! processes.empty() && status.captureErrorCode.load() == TavikCaptureIpc::noCaptureSources)
        status.captureErrorCode = 0;
}

void CaptureCompanionClient::handleCaptureState (const juce::ValueTree& received)
{
    // The identifier and sample rate are set or cleared together, so no rate lingers from a target
    // that is no longer selected.
    if ((bool) received.getProperty (Property::isTargetSelected, false))
    {
        selectedProcessIdentifier = textOf (received, Property::processIdentifier);
        targetSampleRate = (double) received.getProperty (Property::targetSampleRate, 0.0);
    }
    else
    {
        selectedProcessIdentifier.clear();
        targetSampleRate = 0.0;
    }

    const auto authorization = intOf (received, Property::captureAuthorization);
    status.lastCaptureAuthorization = authorization;

    // A granted permission settles only the refusal, so any other error and its message are kept.
    if (authorization == authorizationGranted && status.captureErrorCode.load() == TavikCaptureIpc::captureDenied)
    {
        status.captureErrorCode = 0;
        lastErrorMessage.clear();
    }
}

void CaptureCompanionClient::handleErrorReport (const juce::ValueTree& received)
{
    lastErrorMessage = textOf (received, Property::errorMessage);
    const auto code = intOf (received, Property::errorCode);

    // "No sources" must not hide that the permission was refused.
    if (code == TavikCaptureIpc::noCaptureSources && status.captureErrorCode.load() == TavikCaptureIpc::captureDenied)
        return;

    status.captureErrorCode = code;
}

void CaptureCompanionClient::handleSharedMemoryReady (const juce::ValueTree& received)
{
    const auto role = intOf (received, Property::sharedMemoryRole, -1);
    const auto name = textOf (received, Property::sharedMemoryName);
    const auto bytes = intOf (received, Property::sharedMemoryBytes);

    // Answers only for a PCM ring with a name and a positive size, so that mapRing isn't asked to
    // map anything else.
    if (name.isEmpty() || bytes <= 0 || role != TavikCaptureIpc::sharedMemoryRolePcmRing)
        return;

    // The helper is told only after the mapping succeeded, so its confirmation never refers to a
    // ring this side can't read.
    if (! captureManager.mapRing (name, bytes))
        return;

    auto mapped = message (Type::sharedMemoryMapped);
    mapped.setProperty (Property::sharedMemoryRole, TavikCaptureIpc::sharedMemoryRolePcmRing, nullptr);
    sendControlMessage (mapped);
}

//==============================================================================
void CaptureCompanionClient::requestIcons()
{
    if (! isSessionOpen())
        return;

    for (const auto& entry : processes)
    {
        // The insert both tests and records: its second value is false for an identifier already
        // asked for, so each is requested once per connection even though lists keep arriving.
        // Empty identifiers are skipped before they get into the set.
        if (entry.identifier.isEmpty() || ! requestedIcons.insert (entry.identifier).second)
            continue;

        auto request = message (Type::requestProcessIcon);
        request.setProperty (Property::processIdentifier, entry.identifier, nullptr);
        sendControlMessage (request);
    }
}

void CaptureCompanionClient::handleProcessIcon (const juce::ValueTree& received)
{
    const auto icon = TavikCaptureIpc::readProcessIcon (received);
    const auto& identifier = icon.identifier;

    // Only an answer to this connection's own request is kept, and only once.
    if (identifier.isEmpty() || requestedIcons.count (identifier) == 0 || ! answeredIcons.insert (identifier).second)
        return;

    // Four bytes per pixel, multiplied as size_t so that the product isn't formed in int. An icon
    // of 64 by 64 takes 16384 bytes.
    const auto bytes = (size_t) icon.width * 4 * (size_t) icon.height;

    if (icon.pixels != nullptr && hasRoomForIcon (bytes))
    {
        iconBytes += bytes;
        const auto width = icon.width, height = icon.height;
        juce::Image image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        // Copied row by row because the image's rows may be padded, while the received pixels
        // follow each other without gaps. Each row is overwritten, so the image needn't be cleared
        // when it is created.
        for (int y = 0; y < height; ++y)
            std::memcpy (bitmap.getLinePointer (y), icon.pixels + (size_t) y * (size_t) width * 4, (size_t) width * 4);

        processIcons[identifier] = image;
        ++iconRevision;
        // The icon also goes to the disk cache and its loaded copy, so that findIcon and a later
        // run can use it.
        CaptureIconCache::writeIcon (iconCacheFolder, identifier, image);
        cachedIcons[CaptureIconCache::keyForIdentifier (identifier)] = image;
        return;
    }

    // An answer without pixels, or one beyond the caps, leaves an empty image as a mark, but never
    // over a valid icon from an earlier connection.
    const auto known = processIcons.find (identifier);

    if (known == processIcons.end() || ! known->second.isValid())
    {
        processIcons[identifier] = juce::Image();
        ++iconRevision;
    }
}

void CaptureCompanionClient::forgetPendingIcons()
{
    // Erasing returns the next position, so the iterator is never advanced from a removed entry.
    // Clearing the two sets afterwards lets the next connection ask for the icons again.
    for (auto it = processIcons.begin(); it != processIcons.end();)
        it = it->second.isValid() ? std::next (it) : processIcons.erase (it);

    requestedIcons.clear();
    answeredIcons.clear();
}

// The helper's icons stay for the client's life: their number and pixels are capped, so that
// no sequence of lists and answers can grow them without end.
bool CaptureCompanionClient::hasRoomForIcon (size_t bytes) const
{
    // Empty marks are left out of the count, so programs without an icon don't use up room.
    const auto kept = std::count_if (processIcons.begin(), processIcons.end(), [] (const auto& entry) { return entry.second.isValid(); });
    return kept < maxIcons && iconBytes + bytes <= maxIconBytes;
}

// Looks by identifier first, then by cache key. A cached hit is stored under its identifier, so
// the next lookup needs no key. An empty mark is returned as it is, without a look in the cache.
juce::Image CaptureCompanionClient::findIcon (const juce::String& identifier)
{
    if (const auto known = processIcons.find (identifier); known != processIcons.end())
        return known->second;

    if (const auto cached = cachedIcons.find (CaptureIconCache::keyForIdentifier (identifier)); cached != cachedIcons.end())
    {
        processIcons[identifier] = cached->second;
        return cached->second;
    }

    return {};
}

void CaptureCompanionClient::beginIconCacheLoad()
{
    // The load runs once in the client's life, however often it is asked for.
    if (iconCacheStarted)
        return;

    iconCacheStarted = true;
    // The flag is captured beside `this` and tested first, because the destructor clears it and
    // the members must not be touched after that.
    iconCacheThread = std::make_unique<CaptureIconCacheThread> (iconCacheFolder,
        [this, alive = aliveFlag] (std::vector<CaptureIconCache::LoadedIcon>& icons)
        {
            if (alive->load())
                mergeCachedIcons (icons);
        });
    iconCacheThread->startThread();
}

void CaptureCompanionClient::mergeCachedIcons (std::vector<CaptureIconCache::LoadedIcon>& icons)
{
    for (auto& icon : icons)
        cachedIcons[icon.key] = icon.image;

    // Fills only the empty marks. An icon the helper has sent since the load began is kept over
    // the stored one.
    for (auto& [identifier, image] : processIcons)
        if (! image.isValid())
            if (const auto cached = cachedIcons.find (CaptureIconCache::keyForIdentifier (identifier)); cached != cachedIcons.end())
                image = cached->second;

    ++iconRevision;
}
