#pragma once

#include "support/ViewContextRig.h"

#include "ui/rack/EffectsRackSection.h"

#include <algorithm>
#include <vector>

// A rack panel over a view context without a processor, at its place's size on the screen, showing
// track 0 (page 1).
struct RackSectionRig
{
    RackSectionRig()
    {
        section.setBounds (0, 0, 1032, 238);
    }

    TrackRecord& track (int t = 0)                 { return rig.session->getTrack (t); }
    const Model::EffectsRack& stored (int t = 0)   { return track (t).effectsRack.get(); }

    // Stores a rack as a state load would: no undo step; the panel finds it on its next poll.
    void load (const Model::EffectsRack& rack, int t = 0)
    {
        track (t).effectsRack.store (rack);
        section.poll();
    }

    // The visible slots' types, left to right.
    std::vector<int> slotTypes()
    {
        std::vector<EffectSlotComponent*> shown;

        for (int type = 0; type < Model::numEffectTypes; ++type)
            if (section.getSlot (type).isVisible())
                shown.push_back (&section.getSlot (type));

        std::sort (shown.begin(), shown.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        std::vector<int> types;

        for (auto* slot : shown)
            types.push_back (slot->getType());

        return types;
    }

    juce::StringArray undoSteps() { return rig.undo.getUndoDescriptions(); }

    template <typename Control = juce::Component>
    Control* find (const juce::String& id)
    {
        for (auto* c : section.getChildren())
            if (c->getComponentID() == id)
                return dynamic_cast<Control*> (c);

        return nullptr;
    }

    ViewContextRig rig;
    EffectsRackSection section { rig.context };
};
