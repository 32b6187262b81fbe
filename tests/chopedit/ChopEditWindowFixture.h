#pragma once

#include "support/StandaloneEditorWindowTest.h"

#include "ui/chopedit/ChopEditPanel.h"
#include "ui/pool/ChopPoolStrip.h"

#include <cmath>

// The standalone application's editor in a real window over a processor whose blocks the test runs
// between message pumps, with a saved chop of a steady tone held in track A's pool strip and so
// open in the chop edit panel.
class ChopEditWindowFixture : public StandaloneEditorWindowTest
{
protected:
    static juce::AudioBuffer<float> tone (double hz, double seconds)
    {
        juce::AudioBuffer<float> audio (2, (int) (seconds * sessionRate));

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sessionRate);
            audio.setSample (0, i, s);
            audio.setSample (1, i, s);
        }

        return audio;
    }

    // Shows the editor on track A's page, imports 3 s of the tone, saves 5 to 95 % of it as the
    // track's one saved chop and presses its tile, which opens it in the panel.
    void openToneChop (double hz)
    {
        ASSERT_NE (screen, nullptr);
        showInWindow (*editor);
        processor->startupWindowOpen = false;
        processor->projects.cardRequested = false;
        processor->activePage = 1;

        const auto file = folder.file ("tone.wav");
        ASSERT_TRUE (ImportTestFiles::writeWav (file, tone (hz, 3.0), sessionRate, 24));
        ASSERT_TRUE (processor->engine->queueHandleFileDialogImport (file.getFullPathName(), 0, false));
        ASSERT_TRUE (runUntil ([&] { return trackChopped (0); }));
        ASSERT_EQ (editor->getCommands().pool.saveChopToPool (0.05f, 0.95f), 0);

        auto& strip = screen->getPoolStrip (0);
        ASSERT_TRUE (runUntil ([&] { settle (5); return strip.getNumTiles() == 1 && strip.isShowing(); }));
        click (*strip.getTile (0), strip.getTile (0)->geometry().playArea.getCentre());
        ASSERT_TRUE (runUntil ([&] { settle (5); return panel().getSavedChopIndex() == 0; }));
    }

    // Stops every chop, waits for silence and plays the saved chop from its start.
    void restartChop()
    {
        processor->engine->getRequests().post ({ EngineRequest::Kind::killAllChops });

        for (int b = 0; b < 400 && runBlock() > 1.0e-4f; ++b) {}

        editor->getCommands().savedChopEdits.triggerSavedChopFromKeyboard (0, 0);
    }

    ChopEditPanel& panel() { return screen->getChopEditPanel(); }
};
