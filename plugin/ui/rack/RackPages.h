#pragma once

#include "core/EffectsRack.h"
#include "core/RackParameterTable.h"

#include <vector>

// The detail pages of the rack panel as data: which knob and switch each effect shows, where, and
// what a switch writes. A knob names its rack parameter; its label, range, step, skew and
// double-click value come from the rack's parameter table.
namespace RackPages
{
    // Knob places along the detail area: x = firstColumnX + columnPitch * column.
    constexpr int firstColumnX = 16, columnPitch = 96, knobY = 86, knobWidth = 72, knobHeight = 102;
    constexpr int afterOwnKnobs = -1;   // the column after the knobs the effect shows beside it
    constexpr int anyReverbType = -1;

    // What a knob writes: its own parameter; the gain or Q of the EQ band picked on the curve; or
    // an air amount, which moves its partner by as much while the two are linked.
    enum class Target { ownField, eqBandGain, eqBandQ, linkedAirAmount };

    struct Knob
    {
        int effect;
        const char* parameterId;    // for the EQ band knobs, band 0's
        const char* componentId;
        int column;                 // or afterOwnKnobs
        int onlyForReverbType = anyReverbType;  // the reverb's knob sets show for their type alone
        Target target = Target::ownField;
        bool arcFromZero = false;   // the value arc runs from 0 (ranges that span it)
    };

    // Where a switch sits: beside the title (x counted from the title's right end) or at fixed x.
    struct SwitchPlace
    {
        bool afterTitle;
        int x, y, width, height;
    };

    // What a switch click does, and so when it is lit: stores its value in its field; sets the
    // type of the end band its field holds (a cut parked at the range's edge first becomes a flat
    // band that can be heard); stores its value as the slope of the selected end band; or turns
    // the air amounts' link over.
    enum class SwitchAction { storeValue, endBandType, selectedEndSlope, toggleAirLink };

    // When a switch shows on its effect's page, by the EQ band picked on the curve.
    enum class SwitchShows { always, lowBandPicked, highBandPicked, cutEndBandPicked };

    struct Switch
    {
        int effect;
        const char* label;
        const char* componentId;
        int segment;                // TavikControlButton::Segment
        const char* hint;
        const char* undoName;
        int Model::EffectsRack::* field;   // null where the action names its own
        int value;                  // lit while the field holds it; a click stores it
        SwitchPlace place;
        SwitchAction action = SwitchAction::storeValue;
        SwitchShows shows = SwitchShows::always;
    };

    constexpr int lowBand = 0, highBand = Model::EffectsRack::numEqBands - 1;

    const std::vector<Knob>& knobs();
    const std::vector<Switch>& switches();

    // Whether the knob shows for the rack while its effect's page is open.
    bool knobApplies (const Knob& knob, const Model::EffectsRack& rack) noexcept;

    // The parameter the knob edits while `band` is the picked EQ band.
    const RackEffectParameter& parameterFor (const Knob& knob, int band);

    // Stores a knob's value the way the knob writes it.
    void applyKnob (const Knob& knob, Model::EffectsRack& rack, float value, int band);

    // The gain of an end band that works as a cut cannot be set: its knob is dimmed.
    bool knobDimmed (const Knob& knob, const Model::EffectsRack& rack, int band) noexcept;

    void applySwitch (const Switch& page, Model::EffectsRack& rack, int band);
    bool switchLit (const Switch& page, const Model::EffectsRack& rack, int band) noexcept;
    bool switchApplies (const Switch& page, const Model::EffectsRack& rack, int band) noexcept;

    // The knob's column for the rack (a knob placed after its effect's knobs counts those shown).
    int columnFor (const Knob& knob, const Model::EffectsRack& rack) noexcept;
}
