/*
 * Records audio from a shared-memory ring into a file, one take at a time. mapRing checks a ring
 * and starts the monitor on it; startTake then arms a take and starts a thread that waits for a
 * format, copies frames in passes and closes the file in finishSession. takeState goes from idle
 * through armed, recording and finishing back to idle, and guards what the calling side may do
 * meanwhile. The take thread uses ringHeader without a null check, so the ring may be unmapped
 * only after that thread has been joined.
 */
#include "CaptureManager.h"

#include <algorithm>

// Holds a plain reference to the manager, whose destructor therefore joins the thread.
class CaptureManager::CaptureThread final : public juce::Thread
{
public:
    explicit CaptureThread (CaptureManager& ownerToUse)
        : juce::Thread ("Browser Capture Thread"), owner (ownerToUse) {}

    void run() override   { owner.runTake(); }

private:
    CaptureManager& owner;
};

CaptureManager::CaptureManager (ExternalRecordStatus& statusToUse, CaptureRingMonitor& monitorToUse)
    : status (statusToUse), monitor (monitorToUse)
{
}

CaptureManager::~CaptureManager()
{
    monitor.stop();
    // Set before the join, so a take still running counts as abandoned and hands over no file.
    abortRequested = true;
    stopTakeThread();
    takeWriter.reset();
    takeState = idle;
    status.captureRecording = false;
    status.captureTakeRendering = false;
}

//==============================================================================
bool CaptureManager::mapRing (const juce::String& name, int bytes)
{
    // A take on the old ring is stopped, not aborted, and waited for, so it can still copy up to
    // its stop index and finish its file before that memory goes away.
    if (captureThread != nullptr && takeState.load() != idle)
    {
        requestStop();

        while (isTakeThreadRunning())
            juce::Thread::sleep (2);
    }

    releaseRingAfterTake = false;
    monitor.stop();

    if (takeState.load() == idle)
    {
        unmapRing();
    }
    else
    {
        requestStop();
        releaseRingAfterTake = true;
    }

    if (! ringMemory.openAndMap (name.toStdString(), (size_t) bytes))
    {
        status.captureErrorCode = CaptureError::sharedMemoryFailed;
        return false;
    }

    // The helper can rewrite the header at any time: the take, the monitor and the panel index only
    // with the copies the check took.
    const auto checked = TavikCaptureIpc::pcmRingCheck (ringMemory.getAddress(), ringMemory.getSize());

    if (! checked.has_value())
    {
        ringMemory.closeMapping();
        status.captureErrorCode = CaptureError::sharedMemoryFailed;
        return false;
    }

    ringHeader = checked->header;
    ringCapacity = checked->capacityFrames;
    ringChannels = checked->channelCount;
    // Kept as a byte offset from the header, taken from the checked copy; copyPass finds the
    // samples with it and never asks the shared header again.
    ringDataOffset = (std::uint32_t) (reinterpret_cast<char*> (checked->samples) - reinterpret_cast<char*> (checked->header));
    status.captureErrorCode = CaptureError::none;
    ringReadStart = ringHeader->writeIndex.load (std::memory_order_acquire);
    monitor.start (getRing());
    return true;
}

void CaptureManager::releaseRing()
{
    monitor.stop();

    // The take thread still reads the mapping, so here the take is only asked to stop and the flag
    // records that the ring is to be released.
    if (takeState.load() != idle)
    {
        requestStop();
        releaseRingAfterTake = true;
        return;
    }

    unmapRing();
}

// The monitor goes first: nothing may read a ring once it is unmapped.
void CaptureManager::unmapRing()
{
    monitor.stop();
    stopTakeThread();
    ringReadStart = 0;
    ringHeader = nullptr;
    ringCapacity = ringChannels = ringDataOffset = 0;
    ringMemory.closeMapping();
}

bool CaptureManager::isTakeThreadRunning() const
{
    return captureThread != nullptr && captureThread->isThreadRunning();
}

void CaptureManager::stopTakeThread()
{
    if (captureThread == nullptr)
        return;

    // The exit signal makes shouldEndNow true, so joining in the middle of a take discards it. A
    // take that should be kept has to reach idle first.
    captureThread->signalThreadShouldExit();
    captureThread->stopThread (-1);
    captureThread.reset();
}

//==============================================================================
void CaptureManager::startTake()
{
    if (onDiscardPendingTake)
        onDiscardPendingTake();

    if (ringHeader == nullptr || takeState.load() != idle)
        return;

    if (status.lastCaptureAuthorization.load() == 5)
    {
        status.captureErrorCode = CaptureError::captureDenied;
        return;
    }

    // After idle is set, the previous thread may still be posting its callbacks; joining it lets
    // the take fields be reset without a race.
    stopTakeThread();

    takeFormatGeneration = 0;
    takeSampleRate = 0;
    takeChannels = 0;
    framesWritten = 0;
    stopRequested = false;
    abortRequested = false;
    stopIndex = 0;

    // Moving the read index up to the write index makes the take start with audio that arrives
    // from now on. It happens before consumerAttached is set, so whoever sees that flag also sees
    // the new position.
    ringHeader->readIndex.store (ringHeader->writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    ringHeader->droppedBlocks.store (0);
    ringHeader->consumerAttached.store (1, std::memory_order_release);

    takeState = armed;
    status.captureRecording = true;
    status.captureSecondsRecorded = 0;

    const auto folder = captureFolderProvider ? captureFolderProvider() : juce::File();
    captureFolder = folder.getFullPathName();

    captureThread = std::make_unique<CaptureThread> (*this);
    captureThread->startThread();
}

void CaptureManager::requestStop()
{
    const auto state = takeState.load();

    if ((state != armed && state != recording) || ringHeader == nullptr)
        return;

    if (state == recording)
        status.captureTakeRendering = true;

    // The end position is stored before the flag, because copyPass reads the flag first and then
    // relies on stopIndex.
    stopIndex = ringHeader->writeIndex.load (std::memory_order_acquire);
    stopRequested = true;
}

//==============================================================================
juce::File CaptureManager::takeFileFor (const juce::File& folder, const juce::Time& startTime)
{
    const auto name = "Capture Recording " + startTime.formatted ("%Y-%m-%d %H-%M-%S");
    return folder.getNonexistentChildFile (name, ".wav", true);
}

// Tells abandoning from stopping: this ends the take at once and keeps nothing, while
// stopRequested lets it copy up to stopIndex. It looks at the current thread, so it is meant for
// the take thread.
bool CaptureManager::shouldEndNow() const
{
    return juce::Thread::currentThreadShouldExit() || abortRequested.load();
}

void CaptureManager::runTake()
{
    auto error = CaptureError::none;
    auto completed = true;

    if (waitForFormat() && openTakeFile())
    {
        takeState = recording;
        publishSeconds();

        while (copyPass (error, completed))
            juce::Thread::sleep (takePollMs);
    }

    finishSession (error, completed);
}

// True once the ring carries a format; false when the take ends before one arrived.
bool CaptureManager::waitForFormat()
{
    for (;;)
    {
        if (shouldEndNow())
            return false;

        const auto rate = (int) ringHeader->sampleRate.load (std::memory_order_acquire);

        if (rate > 0 && ringChannels > 0)
        {
            takeFormatGeneration = ringHeader->formatGeneration.load (std::memory_order_acquire);
            takeSampleRate = rate;
            takeChannels = (int) ringChannels;
            return true;
        }

        // Tested after the format, so a take stopped while armed still records up to stopIndex if
        // a format is already there.
        if (stopRequested.load())
            return false;

        juce::Thread::sleep (takePollMs);
    }
}

bool CaptureManager::openTakeFile()
{
    auto folder = juce::File (captureFolder);

    if (captureFolder.isEmpty() || (! folder.isDirectory() && folder.createDirectory().failed()))
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    takeFile = takeFileFor (folder, juce::Time::getCurrentTime());
    takeWriter = std::make_unique<TakeFileWriter>();

    const auto channels = takeChannels.load();
    // One pass copies at most ringCapacity frames, so both buffers get their largest size here and
    // the copy loop need not allocate.
    takeScratch.assign ((size_t) channels * ringCapacity, 0.0f);
    takeBuffer.setSize (channels, (int) ringCapacity);

    // A file that cannot even be opened ends the take like a failed write: nothing was kept.
    return takeWriter->open (takeFile, takeComment, channels, takeSampleRate.load());
}

// One pass of the copy loop; false when the take ends (error and completed say how).
bool CaptureManager::copyPass (CaptureError& error, bool& completed)
{
    if (shouldEndNow())
        return false;

    const auto generation = ringHeader->formatGeneration.load (std::memory_order_acquire);

    // A new generation with the same rate and channel count does not end the take. The live
    // channel count is only compared, never used for indexing.
    if (generation != takeFormatGeneration.load())
    {
        if ((int) ringHeader->sampleRate.load() != takeSampleRate.load()
            || (int) ringHeader->channelCount.load() != takeChannels.load())
        {
            error = CaptureError::takeFormatChanged;
            completed = false;
            return false;
        }

        takeFormatGeneration = generation;
    }

    const auto readIndex = ringHeader->readIndex.load();
    // Capping a pass at the ring's capacity keeps the copies inside takeScratch, whatever the
    // shared write index says.
    auto limit = ringCapacity;

    if (stopRequested.load())
    {
        if (readIndex == stopIndex.load())
            return false;

        limit = std::min (limit, stopIndex.load() - readIndex);
    }

    const auto available = ringHeader->writeIndex.load (std::memory_order_acquire) - readIndex;

    if (available == 0)
        return true;

    const auto frames = std::min (available, limit);
    const auto channels = (std::uint32_t) takeChannels.load();
    const auto* data = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ringHeader) + ringDataOffset);
    // The indices keep counting and are masked only here, which needs a capacity that is a power
    // of two. With capacity 1024, readIndex 1000 and 100 frames, 24 come from the ring's end and
    // 76 from its start.
    const auto first = readIndex & (ringCapacity - 1);
    const auto firstPart = std::min (frames, ringCapacity - first);

    std::copy_n (data + (size_t) first * channels, (size_t) firstPart * channels, takeScratch.begin());
    std::copy_n (data, (size_t) (frames - firstPart) * channels, takeScratch.begin() + (std::ptrdiff_t) ((size_t) firstPart * channels));
    // Published only after the copy, since it gives the space back to the writer. The slower file
    // write then works on private memory.
    ringHeader->readIndex.store (readIndex + frames, std::memory_order_release);

    takeBuffer.setSize ((int) channels, (int) frames, false, false, true);

    for (std::uint32_t c = 0; c < channels; ++c)
    {
        auto* out = takeBuffer.getWritePointer ((int) c);

        for (std::uint32_t j = 0; j < frames; ++j)
            out[j] = takeScratch[(size_t) j * channels + c];
    }

    if (! takeWriter->write (takeBuffer, (int) frames))
    {
        error = CaptureError::takeWriteFailed;
        completed = false;
        return false;
    }

    framesWritten += frames;
    publishSeconds();

    // Ends without another sleep once the stop index is reached. From readIndex 5000 with
    // stopIndex 5300 and 480 frames available, the limit is 300, and 5300 ends the take.
    return ! (stopRequested.load() && readIndex + frames == stopIndex.load());
}

void CaptureManager::publishSeconds()
{
    const auto rate = takeSampleRate.load();
    // Whole seconds, rounded down: 143999 frames at 48000 give 2.
    status.captureSecondsRecorded = rate > 0 ? (int) (framesWritten.load() / rate) : 0;
}

void CaptureManager::finishSession (CaptureError error, bool completed)
{
    ringHeader->consumerAttached.store (0, std::memory_order_release);
    status.captureDroppedBlocks = (int) ringHeader->droppedBlocks.load();

    // Read once, so an exit signal that arrives later cannot change the outcome halfway through.
    const auto abandoned = shouldEndNow();
    auto hasAudio = false;

    if (! abandoned)
    {
        hasAudio = framesWritten.load() > 0;

        // Only a take that ran without an error of its own gets one of these codes; a format
        // change or failed write keeps its code.
        if (completed && ! hasAudio)
            error = status.lastCaptureAuthorization.load() == 5 ? CaptureError::captureDenied : CaptureError::takeEmpty;
    }

    // From here requestStop does nothing, and startTake refuses until idle.
    takeState = finishing;

    if (takeWriter != nullptr)
    {
        // An abandoned take keeps nothing, whatever it wrote.
        const auto finished = ! abandoned && takeWriter->finish();

        // A failure to finish the file is reported only if no earlier error explains the end.
        if (! finished && hasAudio && error == CaptureError::none)
            error = CaptureError::takeWriteFailed;

        hasAudio = hasAudio && finished;
        takeWriter.reset();
    }

    status.captureErrorCode = error;
    status.captureRecording = false;
    // Set after the error code and the recording flag, so whoever sees idle finds this take's
    // results in place.
    takeState = idle;

    // When a file is handed over, captureTakeRendering is left as it is; without one it is cleared
    // here.
    if (hasAudio && onTakeFileReady && takeFile.existsAsFile())
        juce::MessageManager::callAsync ([callback = onTakeFileReady, file = takeFile] { callback (file); });
    else
        status.captureTakeRendering = false;

    // Posted after the file callback, for abandoned takes too.
    if (onTakeEnded)
        juce::MessageManager::callAsync ([callback = onTakeEnded] { callback(); });
}
