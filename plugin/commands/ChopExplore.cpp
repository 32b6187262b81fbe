/*
 * Holds trial values for a saved chop's offset in the shared status fields, leaving the session
 * model alone until save. An explore goes from start, which seeds the value from the stored
 * offset, through setExploredValue to either save, which hands the value to SavedChopEdits, or
 * end, which drops it. The drag preview is separate state with its own publish and clear, and
 * nothing here commits it.
 */
#include "ChopExplore.h"

#include "ChopOffsets.h"
#include "SavedChopEdits.h"

int ChopExplore::exploredParameter (int track, int savedChop) const noexcept
{
    const auto& explore = context.status.explore;

    if (! explore.active.load() || explore.track.load() != track || explore.savedChopIndex.load() != savedChop)
        return -1;

    // Callers read -1 as no explore, so a parameter that is not explorable must not pass through
    // even while the flag is up.
    const auto parameter = explore.parameter.load();
    return ChopOffsets::isExplorable (parameter) ? parameter : -1;
}

bool ChopExplore::start (int track, int savedChop, int parameter)
{
    const auto& pool = context.session.getTrack (track).savedChops.get();

    if (! juce::isPositiveAndBelow (savedChop, std::min (pool.count, Model::SavedChops::capacity)))
        return false;

    auto& explore = context.status.explore;
    // A running explore is switched off before its fields are overwritten; otherwise the new track
    // could be read with the old chop or parameter.
    explore.active.exchange (false);

    if (! ChopOffsets::isExplorable (parameter))
        return false;

    explore.track.exchange (track);
    explore.savedChopIndex.exchange (savedChop);
    explore.parameter.exchange (parameter);
    explore.value.exchange (ChopOffsets::read (pool.chops[(size_t) savedChop], parameter));
    explore.active.exchange (true);
    return true;
}

void ChopExplore::save()
{
    auto& explore = context.status.explore;

    if (! explore.active.load())
        return;

    // All four fields are copied first, because end() resets track, chop and parameter to -1; the
    // model is then written with the explore already off.
    const auto track = explore.track.load();
    const auto savedChop = explore.savedChopIndex.load();
    const auto parameter = explore.parameter.load();
    const auto value = explore.value.load();
    end();

    if (ChopOffsets::isExplorable (parameter))
        SavedChopEdits (context).setSavedChopOffset (track, savedChop, parameter, value);
}

void ChopExplore::end()
{
    auto& explore = context.status.explore;
    explore.active.exchange (false);
    explore.track.exchange (-1);
    explore.savedChopIndex.exchange (-1);
    explore.parameter.exchange (-1);
}

void ChopExplore::endIfExploring (int track, int savedChop)
{
    if (exploredParameter (track, savedChop) >= 0)
        end();
}

void ChopExplore::endUnlessExploring (int track, int savedChop)
{
    const auto& explore = context.status.explore;

    if (explore.active.load() && (explore.track.load() != track || explore.savedChopIndex.load() != savedChop))
        end();
}

void ChopExplore::setExploredValue (float value)
{
    auto& explore = context.status.explore;
    // The range is that of the parameter being explored, so start must have set it first.
    explore.value.exchange (ChopOffsets::clamp (explore.parameter.load(), value));
}

void ChopExplore::publishDragPreview (int track, int savedChop, int parameter, float value)
{
    auto& preview = context.status.dragPreview;
    preview.track.exchange (track);
    preview.chop.exchange (savedChop);
    preview.parameter.exchange (parameter);
    // The engine clamps a volume preview itself.
    preview.value.exchange (parameter == ChopOffsets::volume ? value : ChopOffsets::clamp (parameter, value));
    preview.active.exchange (true);
}

void ChopExplore::clearDragPreview()
{
    auto& preview = context.status.dragPreview;
    preview.active.exchange (false);
    preview.track.exchange (-1);
    preview.chop.exchange (-1);
    preview.parameter.exchange (-1);
    preview.value.exchange (0.0f);
}
