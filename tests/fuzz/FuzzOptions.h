#pragma once

#include <juce_core/juce_core.h>

// The deterministic fuzzers' command line: [--seconds N] [--seed N], or --replay FILE, or
// --write-seeds FOLDER (paths from the working directory at start).
struct FuzzOptions
{
    double seconds = 20.0;
    juce::uint64 seed = 0;
    juce::File replayFile;   // none unless --replay
    juce::File seedFolder;   // none unless --write-seeds

    static FuzzOptions parse (int argc, char** argv, juce::uint64 defaultSeed)
    {
        FuzzOptions options;
        options.seed = defaultSeed;
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        for (int i = 1; i + 1 < argc; i += 2)
        {
            const juce::String option (argv[i]), value (argv[i + 1]);

            if (option == "--replay")
                options.replayFile = cwd.getChildFile (value);
            else if (option == "--write-seeds")
                options.seedFolder = cwd.getChildFile (value);
            else if (option == "--seconds")
                options.seconds = value.getDoubleValue();
            else if (option == "--seed")
                options.seed = (juce::uint64) value.getLargeIntValue();
        }

        return options;
    }
};
