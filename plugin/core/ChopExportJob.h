#pragma once

#include "ChopPlaySettings.h"
#include "EffectsRack.h"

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

        // How the chop plays, as the engine plays it: a saved chop's settings (a plain chop's
        // defaults), its loop switch already decided by the track's trigger mode.
        ChopPlaySettings chop;

        // The track's own speed, pitch and tempo offset, which automation lanes add to.
        float automationBaseSpeed = 0.0f;
        float automationBasePitch = 0.0f;
        float automationBaseTempoOffset = 0.0f;

        // Track and chop together, as the opening stretch: speed within the total range, pitch
        // such that speed and pitch together stay within it too.
        float speedSemitones = 0.0f;
        float pitchSemitones = 0.0f;
        float tempoOffsetBpm = 0.0f;
        float originalTempoBpm = 120.0f;
        Model::EffectsRack effectsRack;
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
