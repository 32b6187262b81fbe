/*
 * Turns the messages of one plug-in connection into actions and answers. Nothing but a hello is
 * acted on until one has been accepted; that hello creates the ring, announces it and sends the
 * first process list. Selecting a process then starts a tap whose callback writes straight into
 * the ring, so audio does not pass through messages. The ring outlives each tap and is kept across
 * selections, which is why a tap has to be destroyed before it.
 */
#include "CaptureSession.h"

#include "AudioProcessEnumeration.h"
#include "ProcessIcon.h"

#include "shared/CaptureMessages.h"
#include "shared/CaptureRandom.h"

#include <cstring>

namespace TavikCapture
{
namespace
{
    namespace Type = TavikCaptureIpc::MessageType;
    namespace Property = TavikCaptureIpc::MessageProperty;
    using TavikCaptureIpc::CaptureError;

    // The same time whatever the token holds, so that its bytes cannot be found one by one from
    // how long a refusal takes.
    bool tokensMatch (const juce::String& offered, const juce::String& expected)
    {
        const auto* a = offered.toRawUTF8();
        const auto* b = expected.toRawUTF8();
        const auto lengthA = std::strlen (a);
        const auto lengthB = std::strlen (b);
        // Differing lengths leave at least one bit set here, so a token that is only the beginning
        // of the other cannot match.
        auto difference = (unsigned) (lengthA ^ lengthB);

        // The loop runs over the expected token's length and never stops early; where the offered
        // one has ended, 0 stands in. Each differing byte leaves bits in difference that later
        // bytes cannot clear.
        for (size_t i = 0; i < lengthB; ++i)
            difference |= (unsigned) (std::uint8_t) (i < lengthA ? a[i] : 0) ^ (std::uint8_t) b[i];

        // An empty expected token matches nothing, not even an empty offer.
        return difference == 0 && lengthB > 0;
    }

    // Capture needs no permission here: always "Not Applicable" (0) as it goes on the wire.
    int authorizationWire() { return TavikCaptureIpc::captureAuthorizationWireValue (0); }

    juce::ValueTree makeProcessList (const std::vector<AudioProcess>& processes)
    {
        juce::ValueTree list (Type::processList);
        list.setProperty (Property::protocolVersion, TavikCaptureIpc::captureIpcProtocolVersion, nullptr);

        for (const auto& process : processes)
        {
            juce::ValueTree node (TavikCaptureIpc::processNodeType);
            node.setProperty (Property::processIdentifier, process.identifier, nullptr);
            node.setProperty (Property::processDisplayName, process.displayName, nullptr);
            node.setProperty (Property::processPid, process.pid, nullptr);
            node.setProperty (Property::processIsProducingAudio, process.isProducingAudio, nullptr);
            list.appendChild (node, nullptr);
        }

        return list;
    }
}

CaptureSession::CaptureSession (juce::String token, Peer peerToUse)
    : expectedToken (std::move (token)), peer (std::move (peerToUse))
{
}

CaptureSession::~CaptureSession()
{
    tap.reset();   // before the ring it writes into
}

void CaptureSession::messageReceived (const juce::ValueTree& message)
{
    if (! message.isValid())
        return;

    const auto type = message.getType();

    if (type == Type::hello)
        return handleHello (message);

    // Anything sent before an accepted hello is dropped without an answer.
    if (! helloAccepted)
        return;

    if (type == Type::listProcesses)            handleListProcesses();
    else if (type == Type::requestProcessIcon)  handleRequestProcessIcon (message);
    else if (type == Type::selectProcess)       handleSelectProcess (message);
    else if (type == Type::deselectProcess)     handleDeselectProcess();
    else if (type == Type::sharedMemoryMapped)  { if (ring != nullptr) ring->unlinkName(); }
    else if (type == Type::shutdownSession)
    {
        // Deselecting sends a last capture state, so it has to come before the connection is
        // closed.
        handleDeselectProcess();
        peer.close();
    }
}

void CaptureSession::connectionLost()
{
    // Unlike a deselect, this sends nothing, as no one is left to receive it. The ring stays until
    // the session is destroyed.
    tap.reset();
}

void CaptureSession::handleHello (const juce::ValueTree& message)
{
    const auto hello = TavikCaptureIpc::readHello (message);

    // The token is checked before the version, so a peer with the wrong token is closed without
    // learning anything, while one with the right token is told about the version mismatch.
    if (! tokensMatch (hello.authToken, expectedToken))
        return peer.close();

    if (hello.protocolVersion != TavikCaptureIpc::captureIpcProtocolVersion)
    {
        sendError (CaptureError::protocolMismatch);
        return peer.close();
    }

    // Set before the first list below, because the enumerations pass it on.
    hostProcessId = hello.hostProcessId;
    sessionId = TavikCaptureIpc::makeRandomUuidString();
    helloAccepted = true;
    peer.send (TavikCaptureIpc::makeHelloOk (sessionId, authorizationWire()));

    // The ring is announced before the list goes out. If it fails, the error takes the list's
    // place, but the connection stays open and the hello stays accepted.
    if (createAndPublishRing())
        handleListProcesses();
    else
        sendError (CaptureError::sharedMemoryFailed);
}

// A repeated hello gets no second ring.
bool CaptureSession::createAndPublishRing()
{
    if (ring != nullptr)
        return true;

    auto created = std::make_unique<CaptureRingRegion>();
    if (! created->create())
        return false;

    // Kept only after create succeeded, so a ring that is not null is always usable.
    ring = std::move (created);
    peer.send (TavikCaptureIpc::makeSharedMemoryReady (ring->getName(), (int) TavikCaptureIpc::pcmRingBytes));
    return true;
}

void CaptureSession::handleListProcesses()
{
    processes = enumerateAudioProcesses (hostProcessId, {});
    peer.send (makeProcessList (processes));

    // The empty list is still sent, and the error follows it.
    if (processes.empty())
        sendError (CaptureError::noCaptureSources);
}

void CaptureSession::handleRequestProcessIcon (const juce::ValueTree& message)
{
    const auto identifier = message.getProperty (Property::processIdentifier, "").toString();
    std::vector<std::uint8_t> pixels;
    juce::MemoryBlock block;

    if (renderProcessIcon (identifier, TavikCaptureIpc::processIconSide, pixels) && ! pixels.empty())
        block.append (pixels.data(), pixels.size());

    // Every request is answered; an empty block tells the plug-in that there is no icon.
    peer.send (TavikCaptureIpc::makeProcessIcon (identifier, block));
}

void CaptureSession::handleSelectProcess (const juce::ValueTree& message)
{
    const auto identifier = message.getProperty (Property::processIdentifier, "").toString();
    // Enumerated again, since streams may have come or gone since the last list. The entry found
    // below points into this vector, which must not change until the tap has started.
    processes = enumerateAudioProcesses (hostProcessId, {});

    const auto found = std::find_if (processes.begin(), processes.end(),
                                     [&identifier] (const AudioProcess& p) { return p.identifier == identifier; });

    if (found == processes.end())
        return sendError (CaptureError::targetNotFound);

    // The callback gets its own copy of the view and so never reads the session's members from the
    // tap's thread. Without a ring the header is null and the blocks are discarded, but the
    // capture still starts.
    const auto ringView = ring != nullptr ? ring->getView() : TavikCaptureIpc::PcmRingView {};
    // The assignment destroys a previous tap before the new one is started, so two taps never
    // write into the ring together.
    tap = std::make_unique<ProcessTap>();

    const auto started = tap->start (*found, [ringView] (const float* interleaved, const float* const* planes,
                                                         std::uint32_t frames, std::uint32_t channels, std::int64_t timestamp)
    {
        if (ringView.header == nullptr)
            return;

        if (interleaved != nullptr)
            TavikCaptureIpc::pcmRingPushInterleaved (ringView, interleaved, frames, channels, timestamp);
        else
            TavikCaptureIpc::pcmRingPush (ringView, planes, frames, channels, timestamp);
    });

    if (! started)
    {
        // Error and text are read first, because the reset destroys the tap that holds them. A
        // target without audio objects is reported as not found, every other failure as a failed
        // start.
        const auto error = tap->getLastError();
        const auto text = ProcessTap::describeTapFailure (tap->getLastFailureStage(), tap->getLastPlatformStatus());
        tap.reset();
        return sendError (error == TapError::noAudioObjects ? CaptureError::targetNotFound : CaptureError::tapStartFailed, text);
    }

    selectedIdentifier = identifier;

    // The rate is read from the tap once it has started, and is announced before the plug-in hears
    // that a capture is active.
    if (ring != nullptr)
        ring->announceFormat (tap->getFormat().sampleRate);

    sendCaptureState();
}

void CaptureSession::handleDeselectProcess()
{
    tap.reset();
    selectedIdentifier = {};
    // Sent even if nothing was being captured, so each deselect gets an answer.
    sendCaptureState();
}

void CaptureSession::sendError (CaptureError code, const juce::String& text)
{
    peer.send (TavikCaptureIpc::makeErrorReport (code, text));
}

void CaptureSession::sendCaptureState()
{
    // Stays empty without a tap. Whether a tap exists is also what the message reports as
    // capturing.
    std::optional<TavikCaptureIpc::TapFormat> format;

    if (tap != nullptr)
        format = TavikCaptureIpc::TapFormat { tap->getFormat().sampleRate, (int) tap->getFormat().channelCount };

    peer.send (TavikCaptureIpc::makeCaptureState (tap != nullptr, selectedIdentifier, authorizationWire(), format));
}
}
