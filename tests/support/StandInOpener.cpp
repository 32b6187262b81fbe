/*
 * Installs a shell script as the home's xdg-open; it writes its arguments to a file, which
 * takeArguments waits for and consumes.
 */
#include "StandInOpener.h"

#include "JuceTestEnvironment.h"

StandInOpener::StandInOpener (const juce::File& home)
    : record (home.getChildFile ("args"))
{
    const auto opener = home.getChildFile ("bin/xdg-open");
    opener.create();
    // The rename makes args appear only once it is complete. The script sets its own PATH so that
    // it finds mv.
    opener.replaceWithText ("#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\0' \"$@\" > \"$HOME/args.tmp\" && mv \"$HOME/args.tmp\" \"$HOME/args\"\n",
                            false, false, "\n");
    opener.setExecutePermission (true);
}

bool StandInOpener::wasLaunched() const
{
    return record.existsAsFile();
}

juce::StringArray StandInOpener::takeArguments()
{
    if (! pumpMessagesUntil ([this] { return record.existsAsFile(); }, 5000))
        return {};

    juce::MemoryBlock data;
    record.loadFileAsData (data);
    // With the record gone, the next call waits for a new launch.
    record.deleteFile();

    juce::StringArray fields;
    const auto* bytes = static_cast<const char*> (data.getData());

    // Each argument ends in a zero byte: the bytes a, 0, b, c, 0 give "a" and "bc".
    for (size_t start = 0, i = 0; i < data.getSize(); ++i)
    {
        if (bytes[i] == 0)
        {
            fields.add (juce::String::fromUTF8 (bytes + start, (int) (i - start)));
            start = i + 1;
        }
    }

    return fields;
}
