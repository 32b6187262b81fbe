#pragma once

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// What this test process has running, read from /proc: its child processes (a zombie among them is
// one that nobody reaped) and its threads. A test takes a census before a piece of work and asks
// afterwards what is left of it: no child and no thread the work started may outlive it.
//
// Plain C++ over /proc, so that suites built on the framework's core alone can use it.
namespace ProcessCensus
{
    struct Child
    {
        int pid = 0;
        char state = '?';   // 'Z': ended and not reaped
        std::string name;
    };

    struct Thread
    {
        int tid = 0;
        std::string name;
    };

    inline std::string readFile (const std::string& path)
    {
        std::ifstream in (path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

   #if defined (__SANITIZE_THREAD__)
    constexpr bool underThreadSanitizer = true;
   #elif defined (__has_feature)
    constexpr bool underThreadSanitizer = __has_feature (thread_sanitizer);
   #else
    constexpr bool underThreadSanitizer = false;
   #endif

    // Threads that live as long as the process once started: the framework's timer thread, and
    // under ThreadSanitizer its background thread, which bears the program's own name.
    inline const std::set<std::string>& lifelongThreadNames()
    {
        static const std::set<std::string> names = []
        {
            std::set<std::string> lifelong { "JUCE Timer" };

            if (underThreadSanitizer)
            {
                auto program = readFile ("/proc/self/comm");

                if (! program.empty() && program.back() == '\n')
                    program.pop_back();

                lifelong.insert (program);
            }

            return lifelong;
        }();

        return names;
    }

    inline std::vector<int> numberedEntries (const std::string& folder)
    {
        std::vector<int> numbers;

        if (auto* dir = opendir (folder.c_str()))
        {
            while (auto* entry = readdir (dir))
                if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                    numbers.push_back (std::atoi (entry->d_name));

            closedir (dir);
        }

        return numbers;
    }

    // The processes whose parent is this one, zombies included.
    inline std::vector<Child> children()
    {
        std::vector<Child> found;
        const auto self = (int) getpid();

        for (const auto pid : numberedEntries ("/proc"))
        {
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto stat = readFile ("/proc/" + std::to_string (pid) + "/stat");
            const auto open = stat.find ('('), close = stat.rfind (')');

            if (open == std::string::npos || close == std::string::npos)
                continue;

            std::istringstream rest (stat.substr (close + 1));
            char state = '?';
            int parent = 0;

            if (rest >> state >> parent && parent == self)
                found.push_back ({ pid, state, stat.substr (open + 1, close - open - 1) });
        }

        return found;
    }

    inline std::vector<Thread> threads()
    {
        std::vector<Thread> found;

        for (const auto tid : numberedEntries ("/proc/self/task"))
        {
            auto name = readFile ("/proc/self/task/" + std::to_string (tid) + "/comm");

            if (! name.empty() && name.back() == '\n')
                name.pop_back();

            found.push_back ({ tid, name });
        }

        return found;
    }

    // A census taken now; leftSince says what has appeared since that outlives the work.
    struct Snapshot
    {
        std::vector<Thread> threadsBefore = threads();
        std::vector<Child> childrenBefore = children();

        // Counts the children running now as the test's own (a tone player it started itself).
        void acceptChildrenNow()   { childrenBefore = children(); }

        // Children started since this census that still run, any child left unreaped, and threads
        // started since (but the framework's lifelong ones) that are still there, each with its
        // name and id. What has been asked to end may take a moment to go: up to graceMs.
        std::vector<std::string> leftSince (int graceMs = 2000) const
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (graceMs);

            for (;;)
            {
                std::vector<std::string> left;

                for (const auto& child : children())
                {
                    auto isOld = false;

                    for (const auto& old : childrenBefore)
                        isOld = isOld || old.pid == child.pid;

                    if (! isOld || child.state == 'Z')
                        left.push_back ("child " + child.name + " (" + std::to_string (child.pid) + ", state "
                                        + std::string (1, child.state) + ")");
                }

                for (const auto& thread : threads())
                {
                    auto isOld = lifelongThreadNames().count (thread.name) > 0;

                    for (const auto& old : threadsBefore)
                        isOld = isOld || old.tid == thread.tid;

                    if (! isOld)
                        left.push_back ("thread " + thread.name + " (" + std::to_string (thread.tid) + ")");
                }

                if (left.empty() || std::chrono::steady_clock::now() >= deadline)
                    return left;

                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        std::string describeLeft (int graceMs = 2000) const
        {
            std::string text;

            for (const auto& item : leftSince (graceMs))
                text += (text.empty() ? "" : ", ") + item;

            return text;
        }
    };
}
