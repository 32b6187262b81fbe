#include "LameEncoder.h"

#include "platform/linux/SpawnedProcess.h"

namespace LameEncoder
{
namespace
{
    bool isPrintableAscii (const juce::String& text)
    {
        for (auto c : text)
            if (c < 32 || c > 126)
                return false;

        return true;
    }
}

juce::StringArray commandLine (const Job& job)
{
    // An empty comment stays an argument of its own: the vector is handed over as it is.
    juce::StringArray arguments { job.encoder.getFullPathName(), "--silent", "--cbr", "-b", "320",
                                  "--tt", job.title, "--tc", job.comment,
                                  job.input.getFullPathName(), job.output.getFullPathName() };

    // LAME 3.100 writes its default (UTF-16) comment frame without the byte-order mark readers
    // need, so they drop the comment. Plain ASCII tags go into Latin-1 frames, which read back.
    if (isPrintableAscii (job.title) && isPrintableAscii (job.comment))
        arguments.insert (5, "--id3v2-latin1");

    return arguments;
}

bool encode (const Job& job, const std::function<bool()>& shouldCancel)
{
    SpawnedProcess encoder;

    if (encoder.start (commandLine (job)).failed())
        return false;

    if (! encoder.waitForExit (shouldCancel).succeeded())
        return false;

    return job.output.existsAsFile() && job.output.getSize() > 0;
}
}
