#include "capture_helper/CaptureIpcServer.h"
#include "capture_helper/CaptureSelfTest.h"

#include "shared/CaptureRandom.h"
#include "shared/CaptureRendezvous.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <optional>

// The capture helper's entry point: with "--selftest" it runs one check and ends with its code;
// otherwise it serves the plug-in's connections until the last accepted one has ended (exit 0),
// or ends with 3 when it cannot start serving.
namespace
{
int runSelfTestMode (const juce::String& commandLine)
{
    std::optional<int> exitCode;
    const auto finished = [&exitCode] (int code)
    {
        exitCode = code;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    };

    if (! TavikCapture::runSelfTest (commandLine, finished))
        return 2;

    if (! exitCode.has_value())
        juce::MessageManager::getInstance()->runDispatchLoop();

    return exitCode.value_or (1);
}

// The rendezvous goes only while it still names this instance: another one may have replaced it.
void deleteOwnRendezvous (const juce::String& token)
{
    const auto file = TavikCaptureIpc::captureIpcRendezvousFile();

    if (file.loadFileAsString().contains (token))
        file.deleteFile();
}

int runServingMode()
{
    const auto token = TavikCaptureIpc::makeRandomUuidString();
    auto server = std::make_unique<TavikCapture::CaptureIpcServer> (token);

    if (token.isEmpty() || ! server->start() || ! TavikCaptureIpc::writeCaptureIpcRendezvous (server->getPort(), token))
    {
        std::fputs ("Tavik Audio Capture: could not start the IPC server.\n", stderr);
        return 3;
    }

    server->onAllSessionsEnded = [] { juce::MessageManager::getInstance()->stopDispatchLoop(); };
    juce::MessageManager::getInstance()->runDispatchLoop();

    deleteOwnRendezvous (token);
    server.reset();
    return 0;
}
}

int main (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    const auto commandLine = arguments.joinIntoString (" ");
    const juce::ScopedJuceInitialiser_GUI framework;

    std::fputs ("Tavik Audio Capture: audio capture permission is Not Applicable\n", stderr);
    return commandLine.contains ("--selftest") ? runSelfTestMode (commandLine) : runServingMode();
}
