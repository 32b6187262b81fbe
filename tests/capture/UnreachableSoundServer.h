#pragma once

#include "platform/linux/PrivateFiles.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// While it lives, this process's sound server clients (and the programs it starts) look for a
// server at a socket that does not exist, so they fail at once rather than find the machine's; the
// runtime folder (where a serving helper puts its rendezvous) is a private one.
//
// Used by one test thread.
class UnreachableSoundServer
{
public:
    UnreachableSoundServer()
    {
        const auto root = folder.getFolder();
        point ("PULSE_SERVER", "unix:" + root.getChildFile ("missing").getFullPathName());
        point ("XDG_RUNTIME_DIR", root.getFullPathName());
    }

    ~UnreachableSoundServer()
    {
        for (const auto& name : saved.getAllKeys())
        {
            if (saved[name].isNotEmpty())
                ::setenv (name.toRawUTF8(), saved[name].toRawUTF8(), 1);
            else
                ::unsetenv (name.toRawUTF8());
        }
    }

    const juce::File& getFolder() const noexcept { return folder.getFolder(); }

private:
    void point (const char* name, const juce::String& value)
    {
        const auto* before = std::getenv (name);
        saved.set (name, before != nullptr ? juce::String (before) : juce::String());
        ::setenv (name, value.toRawUTF8(), 1);
    }

    PrivateTemporaryFolder folder { "tavik-no-sound-server-" };
    juce::StringPairArray saved;
};
