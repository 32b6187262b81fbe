#pragma once

#include "stem_helper/Job.h"

#include "shared/stems/StemHelperProtocol.h"

namespace StemSeparation
{
// What the helper's command line asks for. Every option is a pair of arguments, the name and the
// value after it; the first occurrence of a name counts, unknown arguments are ignored. "--version"
// wins over everything, then a protocol value that is no decimal number (an unusable option), then
// a protocol other than ours (also a missing one), then any other unusable option.
struct StemHelperCommandLine
{
    enum class Request
    {
        printVersion,
        runJob,
        refuse          // failureCode and failureMessage say why
    };

    Request request = Request::refuse;
    Job job;
    juce::int64 parentPid = 0;   // for the parent watch only
    StemHelperExitCode failureCode = StemHelperExitCode::badArguments;
    juce::String failureMessage;

    // arguments: everything after the program's path.
    static StemHelperCommandLine parse (const juce::StringArray& arguments);

    // The argument after the first one equal to name; empty when name is absent or last.
    static juce::String argumentValue (const juce::StringArray& arguments, const juce::String& name);
};
}
