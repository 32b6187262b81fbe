/*
 * Collects leftover children of this process that run one particular tool. A scan of /proc yields
 * their ids, and each is then polled with a non-blocking waitpid. Both entry points work from one
 * scan made at their start, so a child started later waits for the next call.
 */
#include "FrameworkChildren.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace FrameworkChildren
{
namespace
{
    constexpr const char* toolName = "gsettings";

    // The ids of this process's children that run the tool (zombies included), from /proc.
    std::vector<pid_t> toolChildren()
    {
        std::vector<pid_t> children;
        const auto self = getpid();

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();

            if (pid <= 0)
                continue;

            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
            std::string stat;
            std::getline (file, stat);
            // The last ')' ends the name even when the name itself holds one.
            const auto open = stat.find ('('), close = stat.rfind (')');

            // In "812 (gsettings) S 640", the parent id 640 starts four characters after the ')',
            // past a space, the state letter and another space.
            if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size())
                continue;

            if (stat.compare (open + 1, close - open - 1, toolName) == 0
                && std::atoi (stat.c_str() + close + 4) == (int) self)
                children.push_back ((pid_t) pid);
        }

        return children;
    }

    bool reapIfEnded (pid_t pid)
    {
        for (;;)
        {
            const auto result = waitpid (pid, nullptr, WNOHANG);

            if (result < 0 && errno == EINTR)
                continue;

            // A waitpid error other than EINTR counts as ended too; otherwise reapAll would keep
            // polling an id that something else had already reaped.
            return result != 0;   // reaped, or no longer ours to reap
        }
    }
}

int reapEnded()
{
    int reaped = 0;

    for (const auto pid : toolChildren())
        if (reapIfEnded (pid))
            ++reaped;

    return reaped;
}

bool reapAll (int timeoutMs)
{
    const auto started = juce::Time::getMillisecondCounter();
    auto running = toolChildren();

    for (;;)
    {
        running.erase (std::remove_if (running.begin(), running.end(), reapIfEnded), running.end());

        if (running.empty())
            return true;

        // Checked after a polling pass, so a timeout of 0 still reaps what has ended. The unsigned
        // subtraction stays right when the counter wraps.
        if ((int) (juce::Time::getMillisecondCounter() - started) >= timeoutMs)
            return false;

        juce::Thread::sleep (5);
    }
}
}
