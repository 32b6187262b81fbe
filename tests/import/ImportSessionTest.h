#pragma once

#include "ImportTestFiles.h"

#include "support/JuceTestEnvironment.h"
#include "support/ProcessorEngineTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// A processor prepared at 48 kHz whose 256-sample blocks the test runs by hand, between message
// pumps, in a temporary home with a folder for the files it imports.
class ImportSessionTest : public ProcessorEngineTest
{
protected:
    static constexpr double sessionRate = 48000.0;
    static constexpr int blockSize = 256;

    void SetUp() override { processor->prepareToPlay (sessionRate, blockSize); }

    TrackRealtimeState& track (int t) { return parts().voice().tracks[(size_t) t]; }

    // One host block with the MIDI the test queued for it.
    void runBlock()
    {
        processor->processBlock (block, midi);
        midi.clear();
    }

    // The loudest sample of the left output over the next few blocks.
    float peakOfNextBlocks (int blocks)
    {
        float peak = 0.0f;

        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            runBlock();
            peak = std::max (peak, block.getMagnitude (0, blockSize));
        }

        return peak;
    }

    // Runs blocks and pumps messages until condition holds (at most about 20 s).
    bool runUntil (const std::function<bool()>& condition) { return stepUntil ([this] { runBlock(); }, condition); }

    // Plays MIDI key `key` from silence and returns the left output of the next `samples` samples.
    std::vector<float> play (int key, int samples)
    {
        for (int i = 0; i < 40; ++i)
            runBlock();

        std::vector<float> output;
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 127), 0);

        while ((int) output.size() < samples)
        {
            block.clear();
            runBlock();
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }

        midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);
        runBlock();
        output.resize ((size_t) samples);
        return output;
    }

    // Whether the engine plays track t's chops and saved chops as the model has them: a new set
    // waits a few blocks for its primed states while the message thread serves.
    bool playsModelChops (int t)
    {
        const auto& record = processor->tracks[(size_t) t];
        return track (t).tables.pointsRevisionSeen == record.chopPoints.get().revision
            && track (t).tables.savedChopsRevisionSeen == record.savedChops.get().revision;
    }

    bool importIdle() { return ! processor->jobs.importRunning.load() && parts().jobs().importQueue.waiting.isEmpty(); }

    // Imports the audio as a 24-bit WAV file at `fileRate` named `name` into track t and waits until
    // the engine plays its chop points (a new set waits a few blocks for its primed states).
    void importLoop (const juce::AudioBuffer<float>& audio, const juce::String& name, int t, double fileRate = 44100.0)
    {
        const auto file = folder.file (name + ".wav");
        ASSERT_TRUE (ImportTestFiles::writeWav (file, audio, fileRate, 24));
        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), t, false));
        ASSERT_TRUE (runUntil ([&]
        {
            return track (t).audioGeneration.load() > 0 && importIdle()
                && processor->tracks[(size_t) t].chopPoints.get().analysisValid && ! processor->jobs.chopAnalysisRunning.load()
                && playsModelChops (t);
        }));
    }

    ImportTestFiles::TemporaryFolder folder;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;
};
