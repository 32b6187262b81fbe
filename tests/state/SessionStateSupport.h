#pragma once

#include "core/SessionModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>

// The state tests' own side of the saved session: a model filled with random values in every
// field of every section, a reader that takes a "PLUGINSTATE" tree back into a model exactly as
// stored (no clamps or repairs, so that it shows what the writer wrote), and a field-by-field
// comparison that holds doubles and floats to their bits.
namespace SessionStateSupport
{
    // A session at its defaults (as boot leaves it), on the heap: a model is several megabytes.
    std::unique_ptr<SessionModel> makeDefaultSession();

    // Every saved field of `session` set from `seed`, each within its accepted range; all nine
    // tracks loaded (20 saved chops with full lanes, 128 frames, every ranking, every rack value).
    void randomise (SessionModel& session, std::uint32_t seed);

    // Reads a "PLUGINSTATE" tree into `session` as stored; false when a section is missing.
    bool readSession (const juce::ValueTree& pluginState, SessionModel& session);

    // The types of the tree's children, in order.
    juce::StringArray childTypes (const juce::ValueTree& tree);

    // One GoogleTest failure per differing field, named by its path ("track 3 savedChops[2].name").
    void expectSameSession (const SessionModel& expected, const SessionModel& actual);
}
