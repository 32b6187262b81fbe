#include "RenderTestKit.h"

#include "export/ChopExportThread.h"
#include "export/StudioExportingThread.h"
#include "export/writers/ExportFileWriter.h"
#include "reel/ReelSessionRig.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using ExportTestKit::TestFolder;
using RenderTestKit::runToEnd;

// What a producer exports is meant to be shared: every export (each format, split parts, the pool
// into a folder or a zip, the reel's soundtrack) is written under a private name and ends with the
// mode the user's umask gives a new file, as the reel's video does.
namespace
{
    constexpr double rate = 44100.0;

    juce::String octal (int mode)
    {
        return juce::String::formatted ("0%03o", mode);
    }

    // The mode of each file by its name, read while the files are there.
    using Modes = std::map<juce::String, int>;

    Modes modesOf (const juce::Array<juce::File>& files)
    {
        Modes modes;

        for (const auto& file : files)
            modes[file.getFileName()] = fileModeOf (file);

        return modes;
    }

    // Each export writes into the folder and returns the modes of the files it was to leave.
    using Export = std::function<Modes (const TestFolder&)>;

    Export trackAs (const juce::String& format)
    {
        return [format] (const TestFolder& folder)
        {
            StudioExportingThread thread;
            thread.source = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) rate / 4));
            thread.sourceSampleRate = rate;
            thread.render.formatName = format;
            thread.render.outputPath = (folder / ("Track." + format)).getFullPathName();
            thread.render.metadataComment = "Tavik Sampler";
            EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded) << format;
            return modesOf ({ folder / ("Track." + format) });
        };
    }

    Modes splitWav (const TestFolder& folder)
    {
        ExportFileWriter writer;
        writer.setMaxPartBytes (4000);
        writer.configure (true, (folder / "Long.wav").getFullPathName(), "wav", "c", 2, (float) rate, 16, nullptr);
        EXPECT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 2500), 0));
        EXPECT_TRUE (writer.finish());
        return modesOf ({ folder / "Long.wav", folder / "Long_p2.wav", folder / "Long_p3.wav" });
    }

    Export pool (ChopExport::ChopExportMode mode)
    {
        return [mode] (const TestFolder& folder)
        {
            ChopExportThread thread;

            for (const auto* name : { "Kick", "Snare" })
            {
                ChopExport::ChopExportJob job;
                job.endSample = 4410;
                job.sourceSampleRate = (float) rate;
                job.fileBaseName = name;
                thread.jobs.push_back (job);
            }

            thread.trackBuffers[0] = std::make_shared<const juce::AudioBuffer<float>> (ExportTestKit::sine (2, (int) rate));
            thread.format = "wav";
            thread.mode = mode;
            const auto zip = mode == ChopExport::ChopExportMode::Zip;
            thread.target = zip ? folder / "Pool.zip" : folder.get();
            EXPECT_EQ (runToEnd (thread), ExportWorker::Outcome::succeeded);
            return zip ? modesOf ({ folder / "Pool.zip" }) : modesOf ({ folder / "Kick.wav", folder / "Snare.wav" });
        };
    }

    // A reel in the rig's own folder, through a stand-in encoder that writes its video as any
    // program does; the soundtrack is moved beside the video.
    Modes reel (const TestFolder&)
    {
        ReelSessionRig rig;
        rig.writeFakeEncoder ("printf video > \"$out\"");
        rig.manager.revealOutput = [] (const juce::File&) { return true; };

        EXPECT_TRUE (rig.manager.startSession (false));
        EXPECT_TRUE (rig.captureFrame (0.0));
        rig.appendAudio (0.1);
        rig.manager.stopSession();
        EXPECT_TRUE (rig.waitForIdle());

        const auto video = rig.manager.getOutputFile();
        return modesOf ({ video, video.withFileExtension (".wav") });
    }
}

TEST (ExportUmask, EveryExportEndsWithTheModeTheUmaskGivesANewFile)
{
    REQUIRE_TOOL ("lame");

    struct Row { const char* name; Export run; };
    const Row rows[] = {
        { "a track as WAV", trackAs ("wav") },
        { "a track as AIFF", trackAs ("aiff") },
        { "a track as FLAC", trackAs ("flac") },
        { "a track as Ogg Vorbis", trackAs ("ogg") },
        { "a track as Opus", trackAs ("opus") },
        { "a track as MP3", trackAs ("mp3") },
        { "a WAV split into three parts", splitWav },
        { "the pool into a folder", pool (ChopExport::ChopExportMode::Folder) },
        { "the pool as a zip", pool (ChopExport::ChopExportMode::Zip) },
        { "a reel's video and soundtrack", reel },
    };

    for (const mode_t mask : { 022u, 077u })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.name) + " under umask " + octal ((int) mask));
            const TestFolder folder;
            const ScopedUmask umask (mask);
            const auto modes = row.run (folder);

            ASSERT_FALSE (modes.empty());

            for (const auto& [name, mode] : modes)
                EXPECT_EQ (mode, 0666 & ~(int) mask) << name << ": " << octal (mode);
        }
    }
}
