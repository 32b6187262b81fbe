#pragma once

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <array>
#include <vector>

// Read-only looks at a track's chop state for the views: the chop-point order, the equality that
// tells whether a chop layout changed, the active markers and the voice slots the audio thread
// publishes. Message thread; nothing here edits the model.

// Sorts a run of points in the chop-point order (the engine's order, not-a-number positions last).
void sortChopPointsForEditor (ChopPoint* begin, ChopPoint* end) noexcept;

// Equal when every saved member is (placementWeight is not; a NaN position never equals anything).
bool chopPointsEqual (const ChopPoint& a, const ChopPoint& b) noexcept;
bool chopPointListsEqual (const std::array<ChopPointList, Model::ChopPoints::numStems>& a,
                          const std::array<ChopPointList, Model::ChopPoints::numStems>& b) noexcept;
bool stemComboRankingsEqual (const std::array<StemComboRanking, Model::ChopPoints::numCombos>& a,
                             const std::array<StemComboRanking, Model::ChopPoints::numCombos>& b) noexcept;

// Every compared member of two chop layouts (not the combo count, use stamps or revision).
bool chopLayoutsEqual (const Model::ChopPoints& a, const Model::ChopPoints& b) noexcept;

struct ActiveChopPoint
{
    double positionPercent = 0.0;
    bool locked = false;
    bool frozen = false;
};

// The markers a track shows: nothing until its analysis is valid; locked and frozen points always;
// others up to the chop count, without those strictly inside a saved chop unless asked for.
std::vector<ActiveChopPoint> getActiveChopPoints (const SessionModel&, int track, bool includeInsideSavedChops);

// The same markers as indices into the track's points.
std::vector<int> getActiveChopPointIndices (const SessionModel&, int track, bool includeInsideSavedChops);

// The point a marker of the waveform stands for (markers as getActiveChopPoints gives them, points
// inside saved chops left out), or -1 for none.
int chopPointOfMarker (const SessionModel&, int track, int markerIndex);

// Their positions, points inside saved chops left out.
std::vector<double> getActiveChopPositions (const SessionModel&, int track);

// A copy of one polyphonic voice slot.
struct VoiceDisplaySlot
{
    int track = -1;           // -1: idle
    int isSavedChop = 0;
    int savedChopIndex = -1;
    int chopIndex = -1;       // other negative values are the engine's play codes
    float playheadPercent = -1.0f;
    float rangeFromPercent = 0.0f;
    float rangeToPercent = 0.0f;
};

// Fills the eight slots, each value one atomic load; returns how many are busy. No lock, no
// allocation (the views call it from their timers).
int copyVoiceSlots (const VoiceDisplayStatus&, std::array<VoiceDisplaySlot, VoiceDisplayStatus::numSlots>& slots) noexcept;
