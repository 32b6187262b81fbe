#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

// One point of an automation lane.
struct AutomationPoint
{
    float positionNormalized = 0.0f;   // position inside the chop, percent (0..100)
    float value = 0.0f;                // in the lane's unit
    float tension = 0.0f;              // curve of the segment, -1..1
};

// Automation of one parameter over a chop: up to 16 points, `count` of them in use. The default
// lane is flat from 0 to 100 percent.
struct AutomationLane
{
    static constexpr int capacity = 16;

    std::array<AutomationPoint, capacity> points { { { 0.0f, 0.0f, 0.0f }, { 100.0f, 0.0f, 0.0f } } };
    int count = 2;

    // True for a lane that holds exactly the default two points (the state writer leaves it out).
    bool isDefault() const noexcept;

    // The lane's value at a position in percent of the chop (clamped to 0..100): flat before the
    // first point and after the last, linear between two points unless the left one's tension
    // bends the segment. The voices and the chop export read lanes through this alone.
    float valueAt (float percent) const noexcept;
};

// One entry of a track's saved-chop pool.
struct SavedChop
{
    static constexpr int nameCapacity = 64;   // zero-terminated, at most 63 bytes of text

    int id = 0;
    double startPercent = 0.0;
    double endPercent = 0.0;
    float speedSemitoneOffset = 0.0f;
    float pitchSemitoneOffset = 0.0f;
    float bpmPlusMinusOffset = 0.0f;
    float volumeDbOffset = 0.0f;
    bool isReversed = false;
    bool shouldLoop = false;
    bool allowOverlap = false;
    bool holdToSustain = false;
    bool useTailFx = false;
    float envelopeAttackSeconds = 0.0f;
    float envelopeDecaySeconds = 0.0f;
    float envelopeSustainLevel = 1.0f;
    float envelopeReleaseSeconds = 0.0f;
    float chopFadeInSeconds = -1.0f;    // -1: the global fades of Model::SamplerEngineConfig apply
    float chopFadeOutSeconds = -1.0f;
    char name[nameCapacity] {};
    int playbackMode = 0;               // 0..2, chosen by the chop editor
    bool snapAutomationPoints = true;
    bool fullRangeAutomation = false;
    AutomationLane speedLane;
    AutomationLane pitchLane;
    AutomationLane tempoLane;
    AutomationLane volumeLane;

    // Copies UTF-8 text into `name`, cut at a character boundary so that it fits.
    void setName (const char* utf8Text) noexcept;
};

namespace Model
{
    // A track's pool of saved chops: entries 0..count-1 are in use, the others hold the defaults.
    // Fixed capacity and no pointers, so copies are plain memory copies.
    struct SavedChops
    {
        static constexpr int capacity = 20;

        std::array<SavedChop, capacity> chops {};
        int count = 0;
        int revision = 0;
    };

    static_assert (std::is_trivially_copyable_v<SavedChops>);
}
