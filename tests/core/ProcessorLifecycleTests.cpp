#include "processor/PluginProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// These run in the AddressSanitizer build too, where a leak or a use after free fails the run.

TEST (ProcessorLifecycle, ThousandBlocksThenDestruction)
{
    ScopedTemporaryHome home;

    for (const auto blockSize : { 64, 512 })
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (48000.0, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 1000; ++block)
        {
            midi.clear();
            if (block % 10 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + block % 24, 0.8f), block % blockSize);
            if (block % 10 == 5)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (block - 5) % 24), 0);

            buffer.clear();
            processor->processBlock (buffer, midi);
            ASSERT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
        }

        processor.reset();
    }
}

TEST (ProcessorLifecycle, RepeatedCreationAndPreparation)
{
    ScopedTemporaryHome home;

    for (int i = 0; i < 5; ++i)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (44100.0, 256);
        processor->prepareToPlay (96000.0, 1024);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    }
}

TEST (ProcessorLifecycle, JobsQueuedBeforeDestructionFindTheLinkCleared)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    std::atomic<int> ran { 0 };
    std::atomic<int> finished { 0 };

    for (int i = 0; i < 3; ++i)
        juce::MessageManager::callAsync ([link = processor->getRestoreLink(), &ran, &finished]
        {
            link->runIfAlive ([&ran] (PluginProcessor&) { ++ran; });
            ++finished;
        });

    processor.reset();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return finished == 3; }, 5000));
    EXPECT_EQ (ran, 0);
}

TEST (ProcessorLifecycle, JobsRunWhileTheProcessorLives)
{
    ScopedTemporaryHome home;
    auto processor = std::make_unique<PluginProcessor>();
    std::atomic<bool> ran { false };

    juce::MessageManager::callAsync ([link = processor->getRestoreLink(), &ran]
    {
        link->runIfAlive ([&ran] (PluginProcessor& p) { ran = p.bootComplete.load(); });
    });

    EXPECT_TRUE (pumpMessagesUntil ([&] { return ran.load(); }, 5000));
}

// As an LV2 host does: the plug-in made and ended on a thread of the host's while the framework's
// message thread runs its timers and posted jobs. Under AddressSanitizer a timer callback or job
// still running on the message thread while the processor comes apart fails the run.
TEST (ProcessorLifecycle, EndedOnAHostThreadWhileTheMessageThreadRunsItsTimers)
{
    ScopedTemporaryHome home;

    for (int round = 0; round < 4; ++round)
    {
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            auto processor = std::make_unique<PluginProcessor>();
            processor->prepareToPlay (48000.0, 256);
            std::this_thread::sleep_for (std::chrono::milliseconds (150));   // its timers run meanwhile
            processor.reset();
            done = true;
        });

        const auto ended = pumpMessagesUntil ([&] { return done.load(); }, 30000);
        host.join();
        ASSERT_TRUE (ended);
    }
}
