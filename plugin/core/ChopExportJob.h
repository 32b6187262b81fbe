#pragma once

#include "EffectsRack.h"
#include "SavedChops.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// One chop to export: where it lies in its track's export audio and every setting that shapes its
// sound, so that the export never reads the live session model. The export dialog's dispatch builds
// the list; the chop export renders and writes it. A value: the list moves from the dispatch into the
// launch and on into the export.
namespace ChopExport
{
    struct ChopExportJob
    {
        std::int32_t trackIndex = 0;        // 0..8; any other track produces nothing
        std::int32_t startSample = 0;
        std::int32_t endSample = 0;         // exclusive
        bool isReversed = false;
        bool shouldLoop = false;
        float envelopeAttackSeconds = 0.0f;
        float envelopeDecaySeconds = 0.0f;
        float envelopeSustainLevel = 1.0f;
        float envelopeReleaseSeconds = 0.0f;
        float chopFadeInSeconds = -1.0f;    // negative: the engine's default
        float chopFadeOutSeconds = -1.0f;
        float volumeDbOffset = 0.0f;
        bool hasAutomation = false;
        AutomationLane speedLane;
        AutomationLane pitchLane;
        AutomationLane tempoLane;
        AutomationLane volumeLane;
        float automationBaseSpeed = 0.0f;
        float automationBasePitch = 0.0f;
        float automationBaseTempoOffset = 0.0f;
        float speedSemitones = 0.0f;
        float pitchSemitones = 0.0f;
        float tempoOffsetBpm = 0.0f;
        float originalTempoBpm = 120.0f;
        Model::EffectsRack effectsRack;
        bool useTailFx = false;
        float sourceSampleRate = 0.0f;
        std::int32_t sourceBitDepth = 16;
        juce::String fileBaseName;          // a legal file name, never a path
        juce::String metadataComment;
        juce::String targetPath;            // left empty by the dispatch
    };

    using ChopExportJobs = std::vector<ChopExportJob>;

    // Where the chops go: packed into one zip file, or one file each into a folder.
    enum class ChopExportMode : int { Zip = 0, Folder = 1, OneByOne = 2 };
}
