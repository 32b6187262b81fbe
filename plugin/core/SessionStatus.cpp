/*
 * Stores the boot values one atomic at a time, so a concurrent reader could see a mix of old and
 * new ones.
 */
#include "SessionStatus.h"

void SessionStatus::resetForBoot()
{
    bootComplete = false;
    startupWindowOpen = true;
    adShowing = false;
    // Differs from the member's initialiser (false): a status reads differently before its first
    // reset.
    hostTempoDiffers = true;
    numChannels = 2;
    sampleRate = 44100.0f;
    preparedBlockSize = 512;
    currentBlockSize = 512;
    maxBlockSize = 512;
    hostTransportValid = false;
    hostIsPlaying = true;
    drumStep = -1;
    importedSampleRate = 44100.0f;
    importedBitDepth = 16;
    reelCapture.reset();
    externalRecord.reset();

    // Atomics cannot be copied, so each note is stored singly.
    for (auto& note : heldNotes)
        note = false;

    for (auto& span : lastClickedGapSpan)
    {
        span.startPercent = 0.0;
        span.endPercent = 0.0;
    }

    explore.reset();
    dragPreview.reset();
    compressorMeterRings.reset();
    voiceDisplay.reset();
    renderStatistics.reset();
    midiLearn.reset();
    dialogs.reset();
}
