#pragma once

#include "CommandContext.h"

// The confirmed track-wide chop resets: clearing a track's saved chops and markers (its chop
// points go back to the analysis ranking its mode and stem selection play), and turning a track's
// auto-round tempo off. The clear is no undo step (the confirmation stands in front of it); the
// auto-round change is one.
//
// Threads: the message thread.
class ChopClearing
{
public:
    explicit ChopClearing (CommandContext& commandContext) : context (commandContext) {}

    // Saved chops emptied, chop count 12, the working points from the analysis (kept when there is
    // none yet); reports "Cleared saved chops and markers". Tracks outside 0..8 are ignored.
    void clearSavedChopsAndMarkers (int track);

    // Turns the track's auto-round tempo off as the transaction "Auto-Round Tempo"; nothing when
    // the track is outside 0..8 or the flag is already off.
    void turnAutoRoundTempoOff (int track);

    // The ranking a cleared track's markers come from: spacey or transient by the chop mode; the
    // stem's own when its ranking is valid, the matching stem-set slot's, else the full mix's.
    static const ChopPointList& rankingFor (const Model::ChopPoints& points, int chopMode, int stemMode) noexcept;

private:
    CommandContext& context;
};
