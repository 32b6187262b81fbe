#include "StemHelperCommandLine.h"

#include <cmath>

namespace StemSeparation
{
namespace Protocol = StemHelperProtocol;

namespace
{
    // A rate so low that the 44.1 kHz stems would not fit the backend's 32-bit length (the plug-in
    // never asks for one) is refused with the other unusable options.
    bool stemFramesFit (const Job& job)
    {
        const auto stemFrames = (double) job.sourceFrames * 44100.0 / job.sourceSampleRate;
        return stemFrames < (double) Protocol::maxSourceFrames + 0.5;
    }

    // An optional minus and decimal digits, nothing else.
    bool isDecimalInteger (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    }

    StemHelperCommandLine unusableArguments()
    {
        StemHelperCommandLine refused;
        refused.request = StemHelperCommandLine::Request::refuse;
        refused.failureCode = StemHelperExitCode::badArguments;
        refused.failureMessage = "missing or unusable arguments";
        return refused;
    }
}

juce::String StemHelperCommandLine::argumentValue (const juce::StringArray& arguments, const juce::String& name)
{
    const auto index = arguments.indexOf (name);   // exact and case-sensitive
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1] : juce::String();
}

StemHelperCommandLine StemHelperCommandLine::parse (const juce::StringArray& arguments)
{
    StemHelperCommandLine parsed;

    if (arguments.contains (Protocol::versionOption))
    {
        parsed.request = Request::printVersion;
        return parsed;
    }

    // A protocol number with anything before or after its digits is no number at all, rather
    // than one read as far as it goes.
    const auto protocol = argumentValue (arguments, Protocol::protocolOption);

    if (protocol.isNotEmpty() && ! isDecimalInteger (protocol))
        return unusableArguments();

    if (protocol.trimCharactersAtStart ("0") != juce::String (Protocol::protocolVersion))
    {
        parsed.failureCode = StemHelperExitCode::protocolMismatch;
        parsed.failureMessage = "this helper speaks protocol " + juce::String (Protocol::protocolVersion);
        return parsed;
    }

    auto& job = parsed.job;
    job.jobId = argumentValue (arguments, Protocol::jobOption);
    job.modelXmlFile = juce::File::getCurrentWorkingDirectory().getChildFile (argumentValue (arguments, Protocol::modelXmlOption));
    job.modelBinFile = juce::File::getCurrentWorkingDirectory().getChildFile (argumentValue (arguments, Protocol::modelBinOption));
    job.numThreads = argumentValue (arguments, Protocol::threadsOption).getIntValue();
    job.sourceSampleRate = Protocol::sourceRateFromBitsText (argumentValue (arguments, Protocol::sourceRateBitsOption));
    job.sourceChannels = argumentValue (arguments, Protocol::sourceChannelsOption).getIntValue();
    job.sourceFrames = argumentValue (arguments, Protocol::sourceFramesOption).getLargeIntValue();
    parsed.parentPid = argumentValue (arguments, Protocol::parentPidOption).getLargeIntValue();

    // Only the job id's length is checked: the region names are built from it as it stands.
    const auto usable = job.jobId.length() == Protocol::jobIdLength
                     && job.modelXmlFile.existsAsFile()
                     && job.modelBinFile.existsAsFile()
                     && job.numThreads > 0
                     && std::isfinite (job.sourceSampleRate)
                     && job.sourceSampleRate > 0.0
                     && stemFramesFit (job)
                     && job.sourceChannels > 0
                     && job.sourceFrames >= 2
                     && job.sourceFrames <= Protocol::maxSourceFrames
                     && parsed.parentPid > 0;

    if (! usable)
        return unusableArguments();

    parsed.request = Request::runJob;
    return parsed;
}
}
