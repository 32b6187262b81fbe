#include "LameEncoder.h"

#include "platform/linux/SpawnedProcess.h"

namespace LameEncoder
{
juce::StringArray commandLine (const Job& job)
{
    // An empty comment stays an argument of its own: the vector is handed over as it is.
    return { job.encoder.getFullPathName(), "--silent", "--cbr", "-b", "320",
             "--tt", job.title, "--tc", job.comment,
             job.input.getFullPathName(), job.output.getFullPathName() };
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
