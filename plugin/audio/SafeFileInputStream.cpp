#include "SafeFileInputStream.h"

#include <sys/stat.h>

namespace SafeAudioFileStreams
{
namespace
{
// Opening a FIFO for reading blocks until a writer appears, and a folder opens but cannot be read:
// only regular files (or links to them) are opened at all.
juce::File regularFileOrNone (const juce::File& file)
{
    struct stat info {};

    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return {};

    return file;
}
}

SafeFileInputStream::SafeFileInputStream (const juce::File& file, std::function<bool()> cancelCheck)
    : inner (std::make_unique<juce::FileInputStream> (regularFileOrNone (file))),
      shouldCancel (std::move (cancelCheck))
{
    if (inner->openedOk())
        totalLength = inner->getTotalLength();

    failed = inner->getStatus().failed();
}

SafeFileInputStream::~SafeFileInputStream()
{
    shouldCancel = nullptr;
    inner.reset();
}

bool SafeFileInputStream::openedOk() const noexcept
{
    return inner->openedOk();
}

juce::int64 SafeFileInputStream::getTotalLength()
{
    return totalLength;
}

bool SafeFileInputStream::isExhausted()
{
    return failed || inner->getPosition() >= totalLength;
}

bool SafeFileInputStream::isCancelled() const
{
    if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
        return true;

    if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob(); job != nullptr && job->shouldExit())
        return true;

    return shouldCancel != nullptr && shouldCancel();
}

int SafeFileInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || failed)
        return 0;

    if (isCancelled())
    {
        failed = true;
        return 0;
    }

    const auto positionBefore = inner->getPosition();
    const auto count = inner->read (destBuffer, maxBytesToRead);

    // Nothing read before the recorded end means the file shrank under us; reading at the end is
    // the ordinary end of stream.
    if ((count > 0 || positionBefore >= totalLength) && ! inner->getStatus().failed())
        return count;

    failed = true;
    return count;
}

juce::int64 SafeFileInputStream::getPosition()
{
    return failed ? totalLength : inner->getPosition();
}

bool SafeFileInputStream::setPosition (juce::int64 newPosition)
{
    if (failed)
        return false;

    return inner->setPosition (newPosition);
}
}
