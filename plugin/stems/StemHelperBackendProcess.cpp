// The stem helper backend's process layer: starting the helper with its two pipes, reading its
// protocol lines under a limit, writing lines to it, and waiting for and ending it.

#include "StemHelperBackend.h"

#include "shared/stems/StemHelperProtocol.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace StemSeparation
{
namespace
{
    const std::string linePrefix = StemHelperProtocol::linePrefix;

    juce::String systemText (int error)   { return juce::String (std::strerror (error)); }

    void closeDescriptor (int& fd)
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    // Moves a descriptor to the lowest free number of 3 or more, close-on-exec: a host that has
    // closed its standard streams would otherwise hand us pipe ends that the child's own standard
    // descriptors overwrite. -1 when no number is left; the old number is closed either way.
    int moveAboveStandardStreams (int fd)
    {
        const auto moved = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);
        ::close (fd);
        return moved;
    }

    // Writes all of data to a pipe whose reader may have gone: the broken pipe becomes an error,
    // never a SIGPIPE that stops the host. The signal is held for this thread during the write and
    // a SIGPIPE the write raised is taken back before it is let through again.
    bool writeAllWithoutSigpipe (int fd, const char* data, size_t size)
    {
        sigset_t pipeSignal, previousMask, pending;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);

        sigpending (&pending);
        const auto wasPending = sigismember (&pending, SIGPIPE) == 1;

        auto written = true;
        auto brokePipe = false;

        while (size > 0)
        {
            const auto count = ::write (fd, data, size);

            if (count < 0)
            {
                if (errno == EINTR)
                    continue;

                brokePipe = errno == EPIPE;
                written = false;
                break;
            }

            data += count;
            size -= (size_t) count;
        }

        if (brokePipe && ! wasPending)
        {
            const timespec noWait {};
            while (sigtimedwait (&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {}
        }

        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
        return written;
    }

    // Takes the first complete line off the buffer; true when it was a protocol line with at least
    // one word, whose words (split at every space, so two spaces give an empty word) then replace
    // tokens. Other lines are dropped.
    bool takeLine (std::string& buffer, juce::StringArray& tokens)
    {
        const auto newline = buffer.find ('\n');

        if (newline == std::string::npos)
            return false;

        const auto hasPrefix = buffer.compare (0, linePrefix.size(), linePrefix) == 0 && newline >= linePrefix.size();
        const auto text = hasPrefix ? juce::String::fromUTF8 (buffer.data() + linePrefix.size(),
                                                              (int) (newline - linePrefix.size())).trim()
                                    : juce::String();
        buffer.erase (0, newline + 1);

        if (text.isEmpty())
            return false;

        juce::StringArray words;

        for (int start = 0;;)
        {
            const auto space = text.indexOfChar (start, ' ');
            words.add (text.substring (start, space < 0 ? text.length() : space));

            if (space < 0)
                break;

            start = space + 1;
        }

        tokens = std::move (words);
        return true;
    }
}

StemHelperBackend::HelperProcess::~HelperProcess()
{
    // The helper stops when its input ends; one that has not already exited is killed at once.
    closeDescriptor (stdinFd);

    if (! child.hasEnded() && ! child.hasEnded())
        child.kill();

    closeDescriptor (stdoutFd);
}

StemHelperBackend::HelperJob::~HelperJob()
{
    for (auto r = regions.rbegin(); r != regions.rend(); ++r)
        r->closeMapping();

    closeHelper (*this);
}

bool StemHelperBackend::startHelper (HelperJob& job, const juce::String& helperPath, const juce::StringArray& arguments)
{
    int input[2], output[2];

    if (::pipe2 (input, O_CLOEXEC) != 0)
    {
        lastError = "could not create the helper's input pipe (" + systemText (errno) + ")";
        return false;
    }

    if (::pipe2 (output, O_CLOEXEC) != 0)
    {
        lastError = "could not create the helper's output pipe (" + systemText (errno) + ")";
        ::close (input[0]);
        ::close (input[1]);
        return false;
    }

    // The child's ends first, then ours.
    int childInput = moveAboveStandardStreams (input[0]);
    int ourInput = moveAboveStandardStreams (input[1]);
    int ourOutput = moveAboveStandardStreams (output[0]);
    int childOutput = moveAboveStandardStreams (output[1]);

    if (childInput < 0 || ourInput < 0 || ourOutput < 0 || childOutput < 0)
    {
        lastError = "the host has no file descriptors left for the helper's pipes";
        for (auto* fd : { &childInput, &ourInput, &ourOutput, &childOutput })
            closeDescriptor (*fd);

        return false;
    }

    auto process = std::make_unique<HelperProcess>();
    juce::StringArray programAndArguments (helperPath);
    programAndArguments.addArray (arguments);

    const auto error = process->child.startWithStreams (programAndArguments, childInput, childOutput);
    closeDescriptor (childInput);
    closeDescriptor (childOutput);

    if (error != 0)
    {
        lastError = "could not start " + helperPath + " (" + systemText (error) + ")";
        closeDescriptor (ourInput);
        closeDescriptor (ourOutput);
        return false;
    }

    ::fcntl (ourOutput, F_SETFL, ::fcntl (ourOutput, F_GETFL) | O_NONBLOCK);
    process->stdinFd = ourInput;
    process->stdoutFd = ourOutput;
    job.process = std::move (process);
    return true;
}

StemHelperBackend::LineReadResult StemHelperBackend::readProtocolLine (HelperJob& job, const CancelCallback& cancelled,
                                                                       int timeoutMs, juce::StringArray& tokens)
{
    const auto pollMs = juce::jmax (1, config.pollIntervalMs);
    auto emptyPollsLeft = juce::jmax (1, timeoutMs / pollMs);

    for (;;)
    {
        // Lines already read come first, also after the output has ended.
        while (job.lineBuffer.find ('\n') != std::string::npos)
            if (takeLine (job.lineBuffer, tokens))
                return LineReadResult::line;

        if (cancelled())
            return LineReadResult::cancelled;

        if (job.outputEnded)
            return LineReadResult::exited;

        if (job.process == nullptr || job.process->stdoutFd < 0)
        {
            job.outputEnded = true;
            continue;
        }

        if (clock.waitForInput (job.process->stdoutFd, pollMs))
        {
            char chunk[readChunkBytes];
            const auto count = ::read (job.process->stdoutFd, chunk, sizeof (chunk));

            if (count > 0)
            {
                // A helper that never ends its line cannot make us hold more than this.
                if (job.lineBuffer.size() > lineBufferLimit)
                    job.lineBuffer.clear();

                job.lineBuffer.append (chunk, (size_t) count);
                continue;
            }

            if (count == 0 || (errno != EINTR && errno != EAGAIN))
            {
                job.outputEnded = true;
                continue;
            }
        }

        if (emptyPollsLeft < 2)
            return LineReadResult::silent;

        --emptyPollsLeft;
    }
}

bool StemHelperBackend::writeProtocolLine (HelperJob& job, const juce::String& text)
{
    if (job.process == nullptr || job.process->stdinFd < 0)
        return false;

    const auto line = text.toStdString() + "\n";
    return writeAllWithoutSigpipe (job.process->stdinFd, line.data(), line.size());
}

void StemHelperBackend::waitForHelperExit (HelperJob& job, int timeoutMs)
{
    if (job.process == nullptr || job.process->child.getProcessId() <= 0)
        return;

    const auto start = clock.getMillisecondCounter();

    while (! job.process->child.hasEnded())
    {
        if (clock.getMillisecondCounter() - start >= (juce::uint32) juce::jmax (0, timeoutMs))
            return;

        clock.sleep (2);
    }
}

void StemHelperBackend::closeHelper (HelperJob& job)
{
    job.process.reset();
}

int StemHelperBackend::exitNumberOf (const HelperJob& job)
{
    if (job.process == nullptr || job.process->child.getProcessId() > 0)
        return -1;

    const auto outcome = job.process->child.getOutcome();
    return outcome.ending == SpawnedProcess::Ending::exited ? outcome.exitCode : -1;
}
}
