#pragma once

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>
#include <cstdint>

// What the engine tells the views about one block, published by the audio thread once per block at
// the end of the render and read whole by the views' timers: voices, playheads, meters, job flags
// and the track audio generations (a view rebuilds its peaks when its track's generation changed).
struct EngineStatusFrame
{
    static constexpr int numMidiNotes = 128;

    struct Voice
    {
        std::int8_t track = -1;   // -1: the slot is free
        bool isSaved = false;
        std::int16_t savedIndex = -1;
        std::int16_t chopIndex = -1;
        float positionPercent = 0.0f;
        float fromPercent = 0.0f;
        float toPercent = 0.0f;
    };

    // The chop the engine started last, from any input; track -1 before the first.
    struct Trigger
    {
        std::int8_t track = -1;
        bool isSaved = false;
        std::int16_t savedIndex = -1;
        std::int16_t chopIndex = -1;
        float fromPercent = 0.0f, toPercent = 0.0f;   // its span, in the direction of play
        std::uint32_t serial = 0;   // counts the triggers: a view sees each new one, the same chop again too
    };

    // Where a track's waveform shows its playhead (0..1 of the track) and its two position markers
    // (samples; -1 for none).
    struct Waveform
    {
        float playhead = 0.0f;
        std::int32_t markerA = -1, markerB = -1;
    };

    std::uint64_t blockSerial = 0;      // 0 until the first block

    // The active track and its voice.
    std::int32_t activeTrack = 0;
    float activeTrackPlayheadPercent = 0.0f;
    std::int32_t activeTrackLength = 0;
    float playbackTempo = 120.0f;
    float playbackTransposition = 0.0f;
    float playingRangeFrom = 0.0f;
    float playingRangeTo = 0.0f;
    bool trackVoiceStopping = false;
    bool playbackStopped = false;
    bool trackVoiceFinished = false;      // the track voice played its last chop to the end and stopped there
    bool trackTransportPlaying = false;   // the track voice plays the track straight through
    std::int8_t nowPlayingTrack = -1;     // the track of the chop that sounds now; -1 for none

    std::array<Voice, numPolyVoices> voices {};
    Trigger lastTriggered;
    std::array<bool, numMidiNotes> heldNotes {};   // MIDI notes held at the plug-in's input
    std::int32_t startsWaiting = 0;       // keys pressed that wait for their track (its chops' primed states, a restore's audio)
    std::array<Waveform, numTracks> waveforms {};

    std::int8_t drumStep = -1;            // the drum machine's last fired step; -1 while it stops

    // Meters.
    std::int32_t racksRenderedLastBlock = 0;
    std::int64_t nonFiniteBlocks = 0;

    // Jobs.
    bool importRunning = false;
    std::int32_t importProgressPercent = 0;
    bool exportRunning = false;
    bool resampleRunning = false;
    bool reverseRunning = false;
    bool chopAnalysisRunning = false;
    std::array<std::int8_t, numTracks> stemSeparationStatus {};

    std::array<std::int32_t, numTracks> audioGeneration {};
    std::array<bool, numTracks> trackHasAudio {};
};
