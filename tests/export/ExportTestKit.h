#pragma once

#include "platform/linux/PlatformFolders.h"
#include "platform/linux/SpawnedProcess.h"
#include "support/TestFolders.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// What the export tests share: a folder of their own, a test signal, and the outside tools that
// read written files back.
namespace ExportTestKit
{
    // A fresh folder under the build's test output, removed with its contents afterwards.
    class TestFolder
    {
    public:
        TestFolder()
            : folder (getTestOutputFolder().getChildFile ("export").getChildFile (juce::Uuid().toString()))
        {
            folder.createDirectory();
        }

        ~TestFolder()   { folder.deleteRecursively(); }

        juce::File operator/ (const juce::String& name) const   { return folder.getChildFile (name); }
        const juce::File& get() const noexcept                  { return folder; }

        // Every name in the folder, hidden ones included, sorted.
        juce::StringArray names() const
        {
            juce::StringArray result;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                     juce::File::findFilesAndDirectories))
                result.add (entry.getFile().getFileName());

            result.sort (false);
            return result;
        }

    private:
        juce::File folder;
    };

    // A thread object that is never started: writers are handed it for its exit request alone.
    struct OwnerThread : juce::Thread
    {
        OwnerThread() : juce::Thread ("export owner") {}
        void run() override {}
    };

    // A sine at 441 Hz, a little quieter on the right.
    inline juce::AudioBuffer<float> sine (int channels, int frames, double rate = 44100.0)
    {
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, (0.5f - 0.1f * (float) c) * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * i / rate));

        return buffer;
    }

    inline bool hasTool (const juce::String& name)
    {
        return PlatformFolders::findExecutableOnPath (name) != juce::File();
    }

    struct ToolOutput
    {
        int exitCode = -1;
        juce::String text;
    };

    // Runs a program with its output and error text together.
    inline ToolOutput runProgram (const juce::File& program, juce::StringArray arguments)
    {
        arguments.insert (0, program.getFullPathName());
        SpawnedProcess process;

        if (process.start (arguments).failed())
            return {};

        const auto outcome = process.waitForExit ({});
        return { outcome.ending == SpawnedProcess::Ending::exited ? outcome.exitCode : -1, process.getOutput() };
    }

    // Runs a tool found on PATH.
    inline ToolOutput runTool (const juce::String& name, juce::StringArray arguments)
    {
        return runProgram (PlatformFolders::findExecutableOnPath (name), std::move (arguments));
    }

    // ffprobe's view of the first audio stream and the container: key=value, tags as TAG:name.
    inline std::map<juce::String, juce::String> probe (const juce::File& file)
    {
        const auto output = runTool ("ffprobe", { "-v", "error", "-select_streams", "a:0",
                                                  "-show_entries",
                                                  "stream=codec_name,sample_rate,channels,bits_per_sample,bits_per_raw_sample,bit_rate"
                                                  ":stream_tags:format=format_name,duration:format_tags",
                                                  "-of", "default=noprint_wrappers=1", file.getFullPathName() });
        std::map<juce::String, juce::String> values;

        for (const auto& line : juce::StringArray::fromLines (output.text))
            if (line.contains ("="))
                values[line.upToFirstOccurrenceOf ("=", false, false).toLowerCase()] = line.fromFirstOccurrenceOf ("=", false, false);

        return values;
    }
}

// Skips the test, naming the tool, when it is not installed (scripts/setup.sh installs them all).
#define REQUIRE_TOOL(name) \
    if (! ExportTestKit::hasTool (name)) GTEST_SKIP() << name << " is not installed; scripts/setup.sh installs it"
