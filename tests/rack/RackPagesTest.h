#pragma once

#include "RackSectionRig.h"

#include "support/ViewEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The rack panel's pages over a view context: finding controls by id and showing an effect.
class RackPagesTest : public ::testing::Test, public RackSectionRig
{
public:
    static constexpr double linear = std::numeric_limits<double>::quiet_NaN();

    TavikRotaryKnob& knob (const juce::String& id)
    {
        auto* k = find<TavikRotaryKnob> (id);
        EXPECT_NE (k, nullptr) << id;
        return *k;
    }

    TavikControlButton& button (const juce::String& id)
    {
        auto* b = find<TavikControlButton> (id);
        EXPECT_NE (b, nullptr) << id;
        return *b;
    }

    struct KnobText { double value; const char* text; };

    struct KnobRow
    {
        const char* id; const char* label; double low, high, step, middle, reset;
        std::vector<KnobText> texts;
        bool arcFromZero = false;
    };

    // Each knob's label, range, step, skew (the value its middle shows), double-click value (which
    // a new rack also shows), value texts and where its value arc starts.
    void expectKnobs (const std::vector<KnobRow>& rows)
    {
        for (const auto& row : rows)
        {
            auto& k = knob (row.id);
            auto& slider = *k.slider;
            EXPECT_EQ (k.labelText, row.label) << row.id;
            EXPECT_DOUBLE_EQ (slider.getMinimum(), row.low) << row.id;
            EXPECT_DOUBLE_EQ (slider.getMaximum(), row.high) << row.id;
            EXPECT_DOUBLE_EQ (slider.getInterval(), row.step) << row.id;
            EXPECT_NEAR (slider.getDoubleClickReturnValue(), row.reset, 1e-6) << row.id;
            EXPECT_NEAR (slider.getValue(), row.reset, 1e-5) << row.id;
            EXPECT_EQ (k.knobLookAndFeel.arcFromZero, row.arcFromZero) << row.id;

            if (std::isnan (row.middle))
                EXPECT_DOUBLE_EQ (slider.getSkewFactor(), 1.0) << row.id;
            else
                EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), row.middle, row.middle * 1e-6) << row.id;

            for (const auto& text : row.texts)
                EXPECT_EQ (k.valueToText (text.value), text.text) << row.id << " at " << text.value;
        }
    }

    void show (int effect)
    {
        section.selectEffect (effect);
    }

    // A press at `from`, drag steps through `to` and the release at the last, sent straight to a
    // graph's handlers. Every step must be stored and heard at once with no undo step made; returns
    // how many times the release published the track's rack.
    int dragGraph (juce::Component& graph, juce::Point<float> from, const std::vector<juce::Point<float>>& to)
    {
        const auto steps = undoSteps().size();
        graph.mouseDown (ViewEvents::mouse (graph, from));

        for (auto point : to)
        {
            const auto revision = stored().revision;
            graph.mouseDrag (ViewEvents::mouse (graph, point, from));
            EXPECT_EQ (stored().revision, revision + 1) << "each step is stored";
            EXPECT_TRUE (EffectsRackEdits::sameSettings (track().effectsRack.take(), stored())) << "and heard";
            EXPECT_EQ (undoSteps().size(), steps) << "no undo step while dragging";
        }

        const auto revision = stored().revision;
        graph.mouseUp (ViewEvents::mouse (graph, to.empty() ? from : to.back(), from));
        return stored().revision - revision;
    }

    std::vector<juce::String> visibleControlIds()
    {
        std::vector<juce::String> ids;

        for (auto* c : section.getChildren())
            if (c->isVisible() && (dynamic_cast<TavikRotaryKnob*> (c) != nullptr || dynamic_cast<TavikControlButton*> (c) != nullptr))
                ids.push_back (c->getComponentID());

        return ids;
    }
};
