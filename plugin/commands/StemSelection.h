#pragma once

#include "CommandContext.h"

// The stem selection of a track: which stems it plays (codes of Model::StemMode), the chop
// markers that go with them, and the track header's stem buttons, which solo or layer stems on the
// shown track and ask the engine to separate a track whose stems are not there yet.
//
// Threads: the message thread.
class StemSelection
{
public:
    explicit StemSelection (CommandContext& commandContext) : context (commandContext) {}

    // Records the code exactly as given, with the track's markers moved onto the rankings of the
    // stems it names (when the track has an analysis); one undo step even when nothing changes.
    void setTrackStemMode (int track, int code);

    // Stem 1..4 (vocals, drums, other, bass); any other number is ignored. Nothing happens without
    // the stem engine or on a track too long to separate. Soloing a stem that is heard goes back to
    // the full mix; toggling adds or removes one stem from what is heard. While the track's stems
    // are not there (failed, not loaded yet), none is heard (heardStemMask), so either click loads
    // or separates them. Each looks for the stem engine's files first, so a model installed since
    // the last look is used at once.
    void selectSoloStem (int stem);
    void toggleStemInMix (int stem);

    // While separation is unavailable, looks again for the stem engine's files (a few file-status
    // calls) and stores what it finds in the status; true when separation can run. The stem
    // buttons call it on hover too.
    bool refreshAvailability();

    // The markers for a stem code: the ranking of the stems it names (the full mix when those have
    // no ranking yet), with the user's locked and frozen markers put in place of its strongest
    // entries, sorted. The spacey chop mode takes the spacey rankings, any other the transient ones.
    static ChopPointList markersForStemMode (const Model::ChopPoints& points, int chopMode, int code) noexcept;

    // The ranking a stem code plays from: one stem's when it has one, a stem set's when it was
    // built, else the full mix's (also for no stems, all four and codes that name none).
    static const ChopPointList& rankingForStemMode (const Model::ChopPoints& points, int chopMode, int code) noexcept;

private:
    // The shown track when the stem buttons may act on it, else -1.
    int trackForStemButtons (int stem);

    // The user picked stems: remembered, selected, and separated unless that runs or is done.
    void chooseStems (int track, int code);

    // What the track plays now, as a mask of stems.
    int heardMask (int track) const;

    CommandContext& context;
};

// A stem code as a mask of four stems (bit k - 1 for stem k); 0 means the full mix.
int stemMaskForMode (int code) noexcept;

// The code that plays a mask's stems: 0 for none or all four, the stem's number for one, 16 + mask
// for two or three.
int stemModeForMask (int mask) noexcept;

// The stems a track plays, as a mask: the selection's while its stems are in memory (the engine
// switches to them at its next block), else those of the stem code the engine plays
// (JobFlags::stemsPlaying), none while the full mix plays whatever the selection says (stems that
// failed to come, a restored track whose stems are not loaded yet).
int heardStemMask (int selection, int stemStatus, int playingCode) noexcept;
