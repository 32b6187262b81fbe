/*
 * Keeps protocol text apart from everything else the process prints, and funnels each line through
 * one locked write loop. failWith builds its text with errorLineText, sends it through emitLine
 * and leaves through quitNow, which emitLine also uses when a write fails. takeOverStandardOutput
 * has to run first: until then protocolOutput is -1, and the first line would end the process with
 * peerGone.
 */
#include "StemHelperOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace StemSeparation::StemHelperOutput
{
namespace
{
    int protocolOutput = -1;

    std::mutex& outputMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
}

void takeOverStandardOutput()
{
    // Copied before descriptor 1 is redirected; afterwards the copy would lead to /dev/null as
    // well.
    protocolOutput = ::fcntl (STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);

    const auto nullOutput = ::open ("/dev/null", O_WRONLY | O_CLOEXEC);

    if (nullOutput >= 0 && nullOutput != STDOUT_FILENO)
    {
        ::dup2 (nullOutput, STDOUT_FILENO);   // dup2 leaves descriptor 1 inheritable, as it should be
        ::close (nullOutput);
    }
}

void emitLine (const juce::String& text)
{
    const auto line = juce::String (StemHelperProtocol::linePrefix) + text + "\n";
    const auto* data = line.toRawUTF8();
    auto remaining = line.getNumBytesAsUTF8();

    const std::lock_guard<std::mutex> lock (outputMutex());

    while (remaining > 0)
    {
        const auto written = ::write (protocolOutput, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            quitNow (StemHelperExitCode::peerGone);

        // A pipe may take only part: 10 of 30 bytes written leaves 20 for the next turn.
        data += written;
        remaining -= (size_t) written;
    }
}

juce::String errorLineText (StemHelperExitCode code, const juce::String& message)
{
    return juce::String (StemHelperProtocol::errorWord) + " " + juce::String ((int) code) + " "
         + message.replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');
}

void failWith (StemHelperExitCode code, const juce::String& message)
{
    emitLine (errorLineText (code, message));
    quitNow (code);
}

void quitNow (StemHelperExitCode code)
{
    ::_exit ((int) code);
}
}
