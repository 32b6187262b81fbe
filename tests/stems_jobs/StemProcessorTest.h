#pragma once

#include "StemHelperInstallation.h"

#include "import/ImportSessionTest.h"

#include "platform/linux/PlatformFolders.h"

#include <gtest/gtest.h>

// The processor with the real stem helper, the real runtime and the band-split model installed in
// a private product folder, at 48 kHz in 256-frame blocks (ImportSessionTest).
class StemProcessorTest : public ImportSessionTest
{
protected:
    StemProcessorTest()
    {
        PlatformFolders::setProductFolderOverrideForTests (installation.folder.file ({}));
        processor = std::make_unique<PluginProcessor>();
    }

    ~StemProcessorTest() override
    {
        processor.reset();
        PlatformFolders::setProductFolderOverrideForTests ({});
    }

    // Waits as long as a separation may take (StemHelperInstallation).
    bool runUntil (const std::function<bool()>& condition)
    {
        return stepUntil ([this] { runBlock(); }, condition, StemHelperInstallation::separationWaitSteps);
    }

    // A fresh processor, as the next run of the plug-in is.
    void restart()
    {
        processor.reset();
        processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (sessionRate, blockSize);
    }

    bool trackRestored()
    {
        return runUntil ([&] { return track (0).audioGeneration.load() > 0 && importIdle() && ! processor->jobs.chopAnalysisRunning.load(); });
    }

    // Asks for the bass again and waits until it plays; whether the helper ran meanwhile.
    bool bassComesBackWithoutTheHelper()
    {
        bool helperSeen = false;
        processor->tracks[0].stemMode.stemMode = 4;
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
        EXPECT_TRUE (runUntil ([&]
        {
            helperSeen = helperSeen || helperRuns (installation.helper);
            return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4;
        })) << "status " << stemStatus();
        return ! helperSeen;
    }

    // Two seconds of a low and a high tone, imported into track 0.
    void importTones() { importLoop (StemTones::make(), "Tones", 0); }

    int stemStatus (int t = 0) { return processor->jobs.stemSeparationStatus[(size_t) t].load(); }

    // Selects `code` on track 0 and waits until the track plays it.
    bool selectAndWait (int code)
    {
        processor->tracks[0].stemMode.stemMode = code;
        return runUntil ([&] { return track (0).stemPlaybackMode == code; });
    }

    // Asks for track 0's stems with `code` selected, as a stem button does, and waits until the
    // track plays them and their cache is written; false when that never happens.
    bool separateAndWait (int code)
    {
        processor->tracks[0].stemMode.stemMode = code;
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
        return runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == code; })
            && runUntil ([&] { return processor->stemCacheTable[0].stemsSaved && ! processor->jobs.stemCacheWriteRunning.load(); });
    }

    StemHelperInstallation installation;
};
