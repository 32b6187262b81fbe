/*
 * Returns the dialog flags to their idle state, leaning on the header's clear helpers where a flag
 * has arguments. The stores are separate, so a poll during the reset may find some flags down and
 * others still up.
 */
#include "DialogRequest.h"

void DialogRequest::reset() noexcept
{
    licenceAgreement = false;
    savePreset = false;
    sourceTempoAndKey = false;
    tempoTarget = false;
    offerLastImport = false;
    missingFiles.set (juce::String());
    autoImportFileNotFound = false;
    clearChopValue();
    trackSpeed = false;
    trackPitch = false;
    trackTempoAdjust = false;
    clearDuplicateTrack();
    deleteTrack.clear();
    clearChops.clear();
    clearClearStemCache();
    autoRoundTempoOff.clear();
    fixChopLength.clear();
    clearProjectAction();
    exportAudio = false;
    showDragToDaw = false;
    showReelRecorder = false;
    showSamplerSettings = false;
    showExternalRecord = false;
}
