#pragma once

#include <juce_core/juce_core.h>

class CaptureCompanionClient;
class CaptureManager;

// What the External Record panel and the top bar ask of the processor, which owns the session:
// the capture client and the take, opening and closing External Record, and the import of a
// finished take. Message thread only.
class ExternalRecordHost
{
public:
    virtual ~ExternalRecordHost() = default;

    virtual CaptureCompanionClient& getCaptureClient() = 0;
    virtual CaptureManager& getCaptureManager() = 0;

    // Opens External Record and starts a session unless one is open or being made. Returns why
    // it cannot open (the panel then stays closed), or an empty text.
    virtual juce::String startCaptureSession() = 0;

    // Ends the session: throws away a take nobody imported, abandons a take that records (the
    // session then closes when it has ended) and lets a take being saved finish.
    virtual void endCaptureSession() = 0;

    // Imports the finished take onto track through the import of a dropped file. False when there
    // is no take or the import cannot start.
    virtual bool importPendingTake (int track) = 0;
};
