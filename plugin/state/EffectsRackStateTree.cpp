/*
 * Turns an effects rack into the attributes of one XML element and back. The tree form is built by
 * running the direct writer through StateValueTreeWriter, so both outputs come from the same code.
 * Parameters are driven by the rows of RackParameterTable, which writing and reading both walk, so
 * a row's id, kind and limits serve both directions. Reading first resets the rack to its defaults
 * and then lays the present attributes over them, so that reset must stay ahead of everything else
 * it reads.
 */
#include "EffectsRackStateTree.h"

#include "StateTreeValues.h"
#include "StateValueTreeWriter.h"

#include "core/ApplicationPaths.h"
#include "core/RackParameterTable.h"

#include <cmath>
#include <vector>

using namespace StateTreeValues;

namespace
{
    const juce::Identifier rackType ("EffectsRackTree");
    const juce::Identifier version ("version");
    const juce::Identifier orderKeys ("OrderKeys");
    const juce::Identifier shownKeys ("ShownKeys");
    const juce::Identifier selectedEffectKey ("SelectedEffectKey");

    // Each row holds a pointer to a member of Owner, which lets the same code serve the rack and
    // its tail settings. The row's kind decides which of the three field pointers is used.
    template <typename Owner>
    void writeParameters (StateWriter& out, const std::vector<RackParameter<Owner>>& parameters, const Owner& values)
    {
        using Parameter = RackParameter<Owner>;

        for (const auto& p : parameters)
        {
            switch (p.kind)
            {
                case Parameter::flag:     out.attribute (p.id, values.*(p.flagField)); break;
                case Parameter::integer:
                case Parameter::binary:   out.attribute (p.id, values.*(p.intField)); break;
                case Parameter::fraction: out.fraction (p.id, values.*(p.floatField), (float) p.defaultValue()); break;
            }
        }
    }

    // `values` holds the defaults when this runs; present attributes replace them.
    template <typename Owner>
    void readParameters (const juce::ValueTree& tree, const std::vector<RackParameter<Owner>>& parameters, Owner& values)
    {
        using Parameter = RackParameter<Owner>;

        for (const auto& p : parameters)
        {
            if (! tree.hasProperty (p.id))
            {
                // A missing attribute keeps the default already in `values`, unless a fraction row
                // names another value for that case; NaN marks the rows that name none.
                if (p.kind == Parameter::fraction && ! std::isnan (p.whenMissing))
                    values.*(p.floatField) = (float) p.whenMissing;

                continue;
            }

            switch (p.kind)
            {
                case Parameter::flag:
                    values.*(p.flagField) = readBool (tree, p.id, values.*(p.flagField));
                    break;
                case Parameter::integer:
                    // The current value is the fallback, then the result is limited: with a range
                    // of 0 to 10, a stored 15 becomes 10.
                    values.*(p.intField) = juce::jlimit ((int) p.low, (int) p.high, readInt (tree, p.id, values.*(p.intField)));
                    break;
                case Parameter::binary:
                    // Reduced to 0 or 1 whatever was stored: 5 gives 1, -3 gives 0.
                    values.*(p.intField) = readInt (tree, p.id, values.*(p.intField)) > 0 ? 1 : 0;
                    break;
                case Parameter::fraction:
                    values.*(p.floatField) = (float) readClamped (tree, p.id, values.*(p.floatField), p.low, p.high);
                    break;
            }
        }
    }

    juce::StringArray splitKeys (const juce::String& text)
    {
        // Trimming lets "a, b" give the same ids as "a,b".
        auto items = juce::StringArray::fromTokens (text, ",", {});
        items.trim();
        return items;
    }

    // The stored order, then every missing type placed directly after its nearest predecessor in
    // the default order (at the front when it has none); the default order if that fails.
    std::array<int, Model::numEffectTypes> repairOrder (const juce::String& text)
    {
        const auto defaultOrder = Model::EffectsRack().OrderKeys;
        std::vector<int> order;

        const auto contains = [&order] (int type) { return std::find (order.begin(), order.end(), type) != order.end(); };

        // Ids with no effect type are skipped, and of a repeated id the first place counts.
        for (const auto& item : splitKeys (text))
            if (const auto type = ApplicationPaths::effectTypeFromId (item); type >= 0 && ! contains (type))
                order.push_back (type);

        // Going up the default order means that every earlier type is already placed when a
        // missing one is reached, so it lands right behind its default neighbour. With the default
        // 0,1,2,3 and a stored 3,1, type 0 goes to the front (0,3,1) and type 2 behind 1
        // (0,3,1,2).
        for (size_t i = 0; i < defaultOrder.size(); ++i)
        {
            if (contains (defaultOrder[i]))
                continue;

            auto position = order.begin();

            // The test comes before the decrement, so j runs from i - 1 down to 0, and for i = 0
            // the loop is skipped without the unsigned index wrapping.
            for (auto j = i; j-- > 0;)
            {
                if (const auto found = std::find (order.begin(), order.end(), defaultOrder[j]); found != order.end())
                {
                    position = found + 1;
                    break;
                }
            }

            order.insert (position, defaultOrder[i]);
        }

        std::array<int, Model::numEffectTypes> result {};
        std::array<bool, Model::numEffectTypes> seen {};

        // The loop below indexes `order` by the size of `result`, so the lengths must agree first.
        if (order.size() != result.size())
            return defaultOrder;

        for (size_t i = 0; i < result.size(); ++i)
        {
            const auto type = order[i];

            // The range test must come before the lookup in `seen`. Together they ensure that the
            // result holds each type exactly once.
            if (type < 0 || type >= Model::numEffectTypes || seen[(size_t) type])
                return defaultOrder;

            seen[(size_t) type] = true;
            result[i] = type;
        }

        return result;
    }
}

namespace EffectsRackStateTree
{
    void writeEffectsRack (StateWriter& out, const Model::EffectsRack& rack)
    {
        juce::StringArray order, shown;

        for (const auto type : rack.OrderKeys)
            order.add (ApplicationPaths::getEffectId (type));

        // Listed by type number and not by slot, since the reader treats these keys as a set.
        for (int type = 0; type < Model::numEffectTypes; ++type)
            if (rack.ShownKeys[(size_t) type])
                shown.add (ApplicationPaths::getEffectId (type));

        out.beginSection (rackType);
        out.attribute (orderKeys, order.joinIntoString (","));
        out.attribute (shownKeys, shown.joinIntoString (","));
        out.attribute (selectedEffectKey, ApplicationPaths::getEffectId (rack.SelectedEffectKey));
        writeParameters (out, RackParameterTable::effects(), rack);
        writeParameters (out, RackParameterTable::tail(), rack.tail);
        out.endElement();
    }

    juce::ValueTree createEffectsRackTree (const Model::EffectsRack& rack)
    {
        return StateValueTreeWriter::build ([&] (StateWriter& out) { writeEffectsRack (out, rack); });
    }

    void restoreEffectsRack (const juce::ValueTree& element, Model::EffectsRack& rack)
    {
        if (! element.isValid() || ! element.hasProperty (version))
            return;

        // The revision is carried across the reset, so a restore does not set it back to that of a
        // new rack.
        const auto revision = rack.revision;
        rack = Model::EffectsRack();
        rack.revision = revision;

        if (element.hasProperty (orderKeys))
            rack.OrderKeys = repairOrder (element.getProperty (orderKeys).toString());

        if (element.hasProperty (shownKeys))
        {
            // The default flags are cleared first, or an effect hidden by the user would return if
            // it is shown by default. A present but empty list therefore hides every effect, while
            // a missing attribute keeps the defaults.
            rack.ShownKeys.fill (false);

            for (const auto& item : splitKeys (element.getProperty (shownKeys).toString()))
                if (const auto type = ApplicationPaths::effectTypeFromId (item); type >= 0)
                    rack.ShownKeys[(size_t) type] = true;
        }

        if (const auto type = ApplicationPaths::effectTypeFromId (element.getProperty (selectedEffectKey).toString()); type >= 0)
            rack.SelectedEffectKey = type;

        // Relies on the reset above: absent parameters keep what the fields hold now.
        readParameters (element, RackParameterTable::effects(), rack);
        readParameters (element, RackParameterTable::tail(), rack.tail);
    }
}
