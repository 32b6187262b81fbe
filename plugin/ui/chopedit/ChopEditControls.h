#pragma once

#include "ChopEditArrowButton.h"
#include "ChopEditGlyphButton.h"
#include "ChopEditSettingTile.h"

#include "ui/chopgraph/ChopAutomationMiniGraph.h"
#include "ui/chopgraph/ChopEnvelopeGraph.h"
#include "ui/widgets/BasicControlButton.h"
#include "ui/widgets/CircleIconButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TavikRotaryKnob.h"
#include "ui/widgets/TextInput.h"

#include <array>
#include <memory>

// Every child control of the chop edit panel, built once with its text, identifier, range and
// colours and added to the panel in this order (which is also their order among its children).
// The panel fills the callbacks, places and shows them. Members go in reverse order of creation.
struct ChopEditControls
{
    ChopEditControls (juce::Component& panel, const juce::Font& labelFont, const ViewContext& context);

    // The controls of one offset row (0 speed, 1 pitch, 2 tempo, 3 volume), in creation order.
    std::array<std::unique_ptr<TavikRotaryKnob>, 4> offsetKnobs;
    std::array<std::unique_ptr<TextInput>, 4> offsetInputs;
    std::array<std::unique_ptr<ChopEditArrowButton>, 4> incrementButtons, decrementButtons;
    std::array<std::unique_ptr<TavikControlButton>, 4> exploreButtons, resetButtons;

    std::unique_ptr<TavikControlButton> exploreSaveButton, exploreCancelButton;
    std::unique_ptr<ChopEditSettingTile> reverseTile, loopTile, overlapTile, holdTile;

    std::unique_ptr<CircleIconButton> renameButton;
    std::unique_ptr<TextInput> nameInput;
    std::unique_ptr<CircleIconButton> renameConfirmButton, renameCancelButton;
    std::unique_ptr<TavikControlButton> simpleModeButton, advanceModeButton, automationModeButton;
    std::array<std::unique_ptr<BasicControlButton>, 4> laneButtons;
    std::unique_ptr<BasicControlButton> clearLaneButton, fullRangeButton;
    std::unique_ptr<ChopAutomationMiniGraph> automationGraph;
    std::unique_ptr<ChopEnvelopeGraph> envelopeGraph;

    std::unique_ptr<ChopEditGlyphButton> envelopeToggle, settingsToggle;

    TavikControlButton& modeButton (int mode) const noexcept;
};
