#pragma once

#include "core/EffectsRack.h"

#include <vector>

// The detail pages of the rack panel as data: which knob and switch each effect shows, where, and
// what a switch writes. A knob names its rack parameter; its label, range, step, skew and
// double-click value come from the rack's parameter table.
namespace RackPages
{
    // Knob places along the detail area: x = firstColumnX + columnPitch * column.
    constexpr int firstColumnX = 16, columnPitch = 96, knobY = 86, knobWidth = 72, knobHeight = 102;
    constexpr int afterOwnKnobs = -1;   // the column after the knobs the effect shows beside it

    struct Knob
    {
        int effect;
        const char* parameterId;
        const char* componentId;
        int column;                 // or afterOwnKnobs
        int onlyForReverbType = -1; // the reverb's knob sets show for their type alone
    };

    // Where a switch sits: beside the title (x counted from the title's right end) or at fixed x.
    struct SwitchPlace
    {
        bool afterTitle;
        int x, y, width, height;
    };

    struct Switch
    {
        int effect;
        const char* label;
        const char* componentId;
        int segment;                // TavikControlButton::Segment
        const char* hint;
        const char* undoName;
        int Model::EffectsRack::* field;
        int value;                  // lit while the field holds it; a click stores it
        SwitchPlace place;
    };

    const std::vector<Knob>& knobs();
    const std::vector<Switch>& switches();

    // Whether the knob shows for the rack while its effect's page is open.
    bool knobApplies (const Knob& knob, const Model::EffectsRack& rack) noexcept;

    // The knob's column for the rack (a knob placed after its effect's knobs counts those shown).
    int columnFor (const Knob& knob, const Model::EffectsRack& rack) noexcept;
}
