#include "TavikCaptureApplication.h"

#include "capture_helper/CaptureLeftovers.h"
#include "capture_helper/CaptureSelfTest.h"

#include "shared/CaptureRandom.h"
#include "shared/CaptureRendezvous.h"

#include <cstdio>

namespace TavikCapture
{
void TavikCaptureApplication::initialise (const juce::String& commandLine)
{
    // Capture on this platform asks no one's permission.
    std::fputs ("Tavik Audio Capture: audio capture permission is Not Applicable\n", stderr);

    if (commandLine.contains ("--selftest"))
        startSelfTest (commandLine);
    else
        startServing();
}

// A self-test runs beside a serving instance and leaves its rendezvous alone.
void TavikCaptureApplication::startSelfTest (const juce::String& commandLine)
{
    if (! runSelfTest (commandLine, [this] (int code) { end (code); }))
        end (2);
}

void TavikCaptureApplication::startServing()
{
    const auto lock = instanceLock.acquire();

    if (lock == CaptureInstanceLock::Outcome::heldByAnother)
    {
        std::fputs ("Tavik Audio Capture: another instance is serving already; this one ends.\n", stderr);
        return end (0);
    }

    // With the lock held no other serving instance lives: what one left behind is removed.
    if (lock == CaptureInstanceLock::Outcome::acquired)
    {
        CaptureLeftovers::removeRendezvousLeftovers (TavikCaptureIpc::captureIpcRendezvousFile());
        CaptureLeftovers::removeAbandonedRings();
    }

    if (lock == CaptureInstanceLock::Outcome::failed || ! startIpcServer())
    {
        std::fputs ("Tavik Audio Capture: could not start the IPC server.\n", stderr);
        return end (3);
    }
}

// The token exists before the server accepts its first connection; the rendezvous names the port
// only once the server listens there.
bool TavikCaptureApplication::startIpcServer()
{
    token = TavikCaptureIpc::makeRandomUuidString();
    if (token.isEmpty())
        return false;

    server = std::make_unique<CaptureIpcServer> (token);

    if (! server->start() || server->getPort() <= 0 || ! TavikCaptureIpc::writeCaptureIpcRendezvous (server->getPort(), token))
        return false;

    server->onAllSessionsEnded = [this] { end (0); };
    return true;
}

void TavikCaptureApplication::shutdown()
{
    endSelfTest();
    deleteOwnRendezvous();
    server.reset();
}

// Only a rendezvous that still names this instance goes: a self-test, a second start or a failed
// start must not take away the one a serving instance wrote.
void TavikCaptureApplication::deleteOwnRendezvous() const
{
    const auto file = TavikCaptureIpc::captureIpcRendezvousFile();

    if (token.isNotEmpty() && file.loadFileAsString().contains (token))
        file.deleteFile();
}

void TavikCaptureApplication::end (int exitCode)
{
    setApplicationReturnValue (exitCode);
    quit();
}
}
