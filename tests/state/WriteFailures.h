#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The ways a file write fails in the tests: a read-only folder (which the superuser writes into
// all the same, so that case says when it cannot fail) and a full disk, stood in for by a limit on
// the size of any file this process writes.
namespace WriteFailures
{
    struct Way
    {
        const char* name;
        // Makes writes into `folder` fail until the returned object goes; null when it cannot here.
        std::function<std::shared_ptr<void> (const juce::File& folder)> begin;
        const char* reason;   // why the write fails, as the producer reads it after "because"
    };

    inline std::shared_ptr<void> readOnlyFolder (const juce::File& folder)
    {
        if (::geteuid() == 0)
            return nullptr;

        const auto path = folder.getFullPathName();
        ::chmod (path.toRawUTF8(), 0555);
        return std::shared_ptr<void> (nullptr, [path] (void*) { ::chmod (path.toRawUTF8(), 0755); });
    }

    inline std::shared_ptr<void> fullDisk (const juce::File&)
    {
        rlimit saved {};
        ::getrlimit (RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 64;
        const auto previous = std::signal (SIGXFSZ, SIG_IGN);   // the write then fails with EFBIG
        ::setrlimit (RLIMIT_FSIZE, &limited);

        return std::shared_ptr<void> (reinterpret_cast<void*> (1), [saved, previous] (void*)
        {
            ::setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previous);
        });
    }

    inline const Way ways[] = { { "read-only folder", readOnlyFolder, "it may not be written" },
                                { "full disk", fullDisk, "the disk is full" } };
}
