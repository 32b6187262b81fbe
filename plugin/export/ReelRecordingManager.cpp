#include "ReelRecordingManager.h"

#include <cmath>

namespace
{
    int wrapIntoRing (int index) noexcept
    {
        index %= ReelRecordingManager::ringFrames;
        return index < 0 ? index + ReelRecordingManager::ringFrames : index;
    }
}

ReelRecordingManager::ReelRecordingManager (ReelCaptureStatus& captureStatus, std::function<juce::File()> folderProvider)
    : status (captureStatus),
      outputFolderProvider (std::move (folderProvider)),
      audioRing (ringChannels, ringFrames)
{
    audioRing.clear();

    for (int channel = 0; channel < ringChannels; ++channel)
        ringData[(size_t) channel] = audioRing.getWritePointer (channel);
}

ReelRecordingManager::~ReelRecordingManager()
{
    capturingAudio = false;
    cancelRequested = true;
}

//==============================================================================
bool ReelRecordingManager::startAudioCapture (float sessionRate)
{
    if (! (sessionRate > 0.0f))
        return false;

    // The audio thread raises audioThreadInside before it reads capturingAudio, so once the flag
    // is seen clear no append can still be writing with the old indices.
    capturingAudio = false;

    for (int wait = 0; wait < 20 && audioThreadInside.load(); ++wait)
        juce::Thread::sleep (1);

    sampleRate = sessionRate;
    maxFrames = (int) (sessionRate * (float) maxReelSeconds);
    audioWriteIndex = 0;
    audioReadIndex = 0;
    framesRecorded = 0;
    cancelRequested = false;
    status.capturedSamples = 0;
    status.audioXruns = 0;
    status.sampleRateChanged = false;
    status.captureComplete = false;

    capturingAudio = true;
    return true;
}

//==============================================================================
int ReelRecordingManager::getFreeFrames() const noexcept
{
    auto space = audioReadIndex.load() - wrapIntoRing (audioWriteIndex.load());

    if (space <= 0)
        space += ringFrames;

    return space - 1;
}

int ReelRecordingManager::getNumQueuedFrames() const noexcept
{
    return wrapIntoRing (audioWriteIndex.load() - audioReadIndex.load());
}

void ReelRecordingManager::appendReelAudio (const juce::AudioBuffer<float>& block, float currentSampleRate) noexcept
{
    audioThreadInside = true;

    if (capturingAudio.load())
    {
        const auto frames = block.getNumSamples();
        const auto sourceChannels = block.getNumChannels();

        // NaN compares unequal, so a missing rate on either side also ends the session.
        if (! (currentSampleRate == sampleRate))
        {
            status.sampleRateChanged = true;
            capturingAudio = false;
        }
        else if (frames > 0 && sourceChannels > 0)
        {
            const auto write = wrapIntoRing (audioWriteIndex.load());

            if (getFreeFrames() < frames)
            {
                ++status.audioXruns;
                audioWriteIndex = write;
            }
            else
            {
                const auto firstPiece = juce::jmin (frames, ringFrames - write);
                const auto secondPiece = frames - firstPiece;

                for (int channel = 0; channel < ringChannels; ++channel)
                {
                    auto* ring = ringData[(size_t) channel];

                    // A block marked clear may hold stale samples: it is written as silence.
                    if (block.hasBeenCleared())
                    {
                        juce::FloatVectorOperations::clear (ring + write, firstPiece);
                        juce::FloatVectorOperations::clear (ring, secondPiece);
                        continue;
                    }

                    const auto* source = block.getReadPointer (juce::jmin (channel, sourceChannels - 1));
                    juce::FloatVectorOperations::copy (ring + write, source, firstPiece);
                    juce::FloatVectorOperations::copy (ring, source + firstPiece, secondPiece);
                }

                // Published after the samples, so the reader never sees an index ahead of its data.
                audioWriteIndex = wrapIntoRing (write + frames);

                const auto total = framesRecorded.fetch_add (frames) + frames;
                status.capturedSamples = total;

                if (total >= maxFrames)
                {
                    status.captureComplete = true;
                    capturingAudio = false;
                }
            }
        }
    }

    audioThreadInside = false;
}

//==============================================================================
int ReelRecordingManager::takeQueuedAudio (juce::AudioBuffer<float>& chunk)
{
    const auto read = wrapIntoRing (audioReadIndex.load());
    const auto available = wrapIntoRing (audioWriteIndex.load() - read);

    if (available < 1)
        return 0;

    if (chunk.getNumChannels() != ringChannels || chunk.getNumSamples() != available)
        chunk.setSize (ringChannels, available);

    const auto firstPiece = juce::jmin (available, ringFrames - read);
    const auto secondPiece = available - firstPiece;

    for (int channel = 0; channel < ringChannels; ++channel)
    {
        const auto* ring = ringData[(size_t) channel];
        auto* destination = chunk.getWritePointer (channel);
        juce::FloatVectorOperations::copy (destination, ring + read, firstPiece);
        juce::FloatVectorOperations::copy (destination + firstPiece, ring, secondPiece);
    }

    // Only now may the audio thread write over what was read.
    audioReadIndex = wrapIntoRing (read + available);
    return available;
}
