#include "ProcessAncestry.h"

#include <unistd.h>

namespace TavikCapture
{
namespace
{
    constexpr int maxProcessesExamined = 12;

    juce::File procEntry (int pid, const char* name)
    {
        return juce::File ("/proc/" + juce::String (pid)).getChildFile (name);
    }

    // The fourth field of /proc/PID/stat; the program's name before it may hold spaces and
    // parentheses, so the fields are counted after its last ")".
    int readParent (int pid)
    {
        const auto stat = procEntry (pid, "stat").loadFileAsString();
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
        return fields.size() >= 2 ? fields[1].getIntValue() : 0;
    }

    juce::String readProgram (int pid)
    {
        char target[4096];
        const auto path = procEntry (pid, "exe").getFullPathName();
        const auto length = ::readlink (path.toRawUTF8(), target, sizeof (target) - 1);

        if (length <= 0)
            return procEntry (pid, "comm").loadFileAsString().trim();

        return juce::File (juce::String::fromUTF8 (target, (int) length).upToFirstOccurrenceOf (" (deleted)", false, false))
                   .getFileName();
    }
}

ProcessAncestry ProcessAncestry::fromProc()
{
    return { readParent, readProgram };
}

int ProcessAncestry::findOwner (int pid) const
{
    const auto program = programOf (pid);
    auto owner = pid;

    for (int examined = 1; examined < maxProcessesExamined; ++examined)
    {
        const auto parent = parentOf (owner);

        if (parent < 2 || parent == owner || program.isEmpty() || programOf (parent) != program)
            break;

        owner = parent;
    }

    return owner;
}
}
