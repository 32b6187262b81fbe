/*
 * Runs a capture session from opening to import and keeps the processor's record flags in step
 * with it. A finished take's path waits in the processor's pendingCaptureTakePath until
 * importPendingTake() moves it to captureTakeInFlightPath and queues the import. The processor's
 * handleCaptureTakeImportFinished() then either ends the session or makes the take pending again.
 * Closing during a take is deferred through closeCaptureAfterTake, which takeEnded() acts on.
 */
#include "ExternalRecordServices.h"

#include "PluginProcessor.h"

#include "core/ApplicationPaths.h"

ExternalRecordServices::ExternalRecordServices (PluginProcessor& processorToUse, CaptureMonitor& engineInputToUse)
    : processor (processorToUse),
      engineInput (engineInputToUse),
      monitor (processorToUse.externalRecord, engineInput),
      manager (processorToUse.externalRecord, monitor),
      client (processorToUse.externalRecord, manager)
{
    manager.captureFolderProvider = [&processorToUse] { return ApplicationPaths::getSessionSubfolder (processorToUse, "Recordings"); };
    manager.onDiscardPendingTake = [&processorToUse] { processorToUse.discardPendingCaptureTake(); };

    // Both arrive posted from the take thread: they reach the processor only while it exists.
    manager.onTakeFileReady = [link = processorToUse.getRestoreLink()] (const juce::File& take)
    {
        link->runIfAlive ([&take] (PluginProcessor& alive) { alive.externalRecordServices->takeFileReady (take); });
    };
    manager.onTakeEnded = [link = processorToUse.getRestoreLink()]
    {
        link->runIfAlive ([] (PluginProcessor& alive) { alive.externalRecordServices->takeEnded(); });
    };
}

ExternalRecordServices::~ExternalRecordServices()
{
    client.closeSession();
    monitor.stop();
}

// Returns the reason for a refusal, before anything has started, or an empty string once the
// session is started.
juce::String ExternalRecordServices::startCaptureSession()
{
    auto& status = processor.externalRecord;

    if (! status.captureSystemSupported.load())
        return "Audio capture unavailable: this system cannot record another application's audio";

    if (! status.captureCompanionAvailable.load())
        return "Audio capture unavailable: the Tavik Audio Capture component is not installed (reinstall the plugin to add it)";

    client.beginIconCacheLoad();
    client.startSession();
    status.externalRecordOpen = true;
    return {};
}

void ExternalRecordServices::endCaptureSession()
{
    processor.discardPendingCaptureTake();

    if (manager.getTakeState() == 0)
    {
        client.closeSession();
        return;
    }

    // Set before abandonTake(), so that takeEnded() finds the request however soon the take ends.
    processor.closeCaptureAfterTake = true;

    if (! processor.externalRecord.captureTakeRendering.load())
        manager.abandonTake();
}

bool ExternalRecordServices::importPendingTake (int track)
{
    const auto take = processor.pendingCaptureTakePath;

    if (take.isEmpty() || processor.engine == nullptr)
        return false;

    // Set before queueing, since handleCaptureTakeImportFinished() ignores a path that differs
    // from it. Clearing the pending path keeps discardPendingCaptureTake() from deleting the file
    // during its import.
    processor.captureTakeInFlightPath = take;
    processor.pendingCaptureTakePath.clear();
    processor.externalRecord.captureTakeHeld = false;
    processor.externalRecord.captureTakeRendering = true;

    // The track is clamped: 12 imports into 8, -1 into 0.
    if (processor.engine->queueHandleFileDialogImport (take, juce::jlimit (0, 8, track), false))
        return true;

    // The import did not start: the take waits again.
    processor.handleCaptureTakeImportFinished (take, false);
    return false;
}

void ExternalRecordServices::takeFileReady (const juce::File& take)
{
    processor.pendingCaptureTakePath = take.getFullPathName();
    processor.externalRecord.captureTakeHeld = true;
    processor.externalRecord.captureTakeRendering = false;
}

void ExternalRecordServices::takeEnded()
{
    // If another take is under way by now, the ring stays mapped and the request waits for that
    // take's end.
    if (manager.releaseRingAfterTake && manager.getTakeState() == 0)
    {
        manager.releaseRingAfterTake = false;
        manager.unmapRing();
    }

    if (processor.closeCaptureAfterTake.exchange (false))
        client.closeSession();
}
