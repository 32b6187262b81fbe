/*
 * Fills a SessionModel with random values, reads one back from a saved ValueTree and compares two
 * of them field by field. A test can randomise a session, save it, read the tree with readSession
 * and hand both models to expectSameSession. The reading code here spells out most attribute names
 * and section counts itself, so a renamed, dropped or added section shows up as a difference or a
 * false result. Floating-point values are compared by their bits, so a value that loses its last
 * digit in the text counts as changed. The random values, the readers and the comparisons each
 * need a line for a new field.
 */
#include "SessionStateSupport.h"

#include "RackFieldTable.h"

#include "core/ApplicationPaths.h"
#include "state/EffectsRackStateTree.h"
#include "state/StateItemTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <charconv>

namespace
{
//==============================================================================
// Random values
class Dice
{
public:
    // The same seed gives the same sequence of draws, so a failing case can be repeated from its
    // seed.
    explicit Dice (std::uint32_t seed) : random ((juce::int64) seed) {}

    // Both ends are included: nextInt (n) returns 0 to n - 1, hence the + 1. integer (0, 3) gives
    // 0, 1, 2 or 3. high must not be below low.
    int integer (int low, int high)           { return low + random.nextInt (high - low + 1); }
    bool flag()                               { return random.nextBool(); }
    // nextDouble stays below 1, so the result runs from low up to, but normally not including,
    // high.
    double real (double low, double high)     { return low + random.nextDouble() * (high - low); }
    // Rounding to float can land exactly on high even where the double was just below it.
    float single (double low, double high)    { return (float) real (low, high); }

    // Positions that also reach where a short double text loses digits.
    double position()
    {
        // A quarter of the draws lie just above 0 and a quarter within a billionth of 100; the
        // other half spread over the whole range. A value such as 99.9999999995 needs twelve
        // significant digits, so a text form with fewer would turn it into 100.
        switch (integer (0, 3))
        {
            case 0:  return real (0.0, 1.0e-5);
            case 1:  return 100.0 - real (0.0, 1.0e-9);
            default: return real (0.0, 100.0);
        }
    }

    juce::String text (int maxLength)
    {
        // Holds the characters XML has to escape, a space, a slash, and characters that take two
        // and three bytes in UTF-8, so that escaping and encoding are both exercised.
        static const juce::String alphabet = juce::String::fromUTF8 ("abcXYZ 019<>&\"'\xc3\xa9\xe2\x82\xac_-/");
        juce::String result;

        // The length is drawn once, as i starts, and then counted down. It may be 0, which gives
        // an empty text, and it counts characters, so the UTF-8 form can be up to three times as
        // long.
        for (int i = integer (0, maxLength); --i >= 0;)
            result += alphabet[integer (0, alphabet.length() - 1)];

        return result;
    }

private:
    juce::Random random;
};

ChopPoint randomPoint (Dice& dice)
{
    // Braces evaluate their values from left to right, so the draws happen in the order written.
    // The last value, frozen, is false for every random point.
    return { dice.position(), dice.integer (0, 63), dice.position(), dice.flag(), false };
}

void randomise (ChopPointList& list, Dice& dice)
{
    // Fills every slot of the list, including those beyond the "real" counts that randomChopPoints
    // draws separately.
    for (auto& point : list)
        point = randomPoint (dice);
}

void randomise (AutomationLane& lane, Dice& dice, bool full)
{
    // No count is drawn for a full lane, so full also shifts which random values the points
    // receive.
    lane.count = full ? AutomationLane::capacity : dice.integer (0, AutomationLane::capacity);

    // Slots past count get values as well; expectSameLane looks only at the first count points.
    for (auto& point : lane.points)
        point = { dice.single (0, 100), dice.single (-12, 6), dice.single (-1, 1) };

    // As a lane is kept: in order of position, from the chop's start to its end.
    std::stable_sort (lane.points.begin(), lane.points.begin() + lane.count,
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.positionNormalized < b.positionNormalized; });

    // Runs after the sort and keeps its order, because every position already lies between 0 and
    // 100. A lane of one point keeps its drawn position.
    if (lane.count >= 2)
    {
        lane.points.front().positionNormalized = 0.0f;
        // The last point in use, which is the array's last slot only when the lane is full.
        lane.points[(size_t) lane.count - 1].positionNormalized = 100.0f;
    }
}

SavedChop randomChop (Dice& dice, int index)
{
    SavedChop chop;
    // Ids run opposite to the slots: slot 0 gets capacity - 1 and the last slot gets 0. They stay
    // unique, and a reader that took the slot number for the id would be noticed.
    chop.id = Model::SavedChops::capacity - 1 - index;
    chop.startPercent = dice.position();
    chop.endPercent = dice.position();

    // The two ends are drawn independently, so they are put in order here; start never exceeds
    // end.
    if (chop.startPercent > chop.endPercent)
        std::swap (chop.startPercent, chop.endPercent);

    chop.speedSemitoneOffset = dice.single (-24, 24);
    chop.pitchSemitoneOffset = dice.single (-24, 24);
    chop.bpmPlusMinusOffset = dice.single (-120, 120);
    chop.volumeDbOffset = dice.single (-24, 12);
    chop.isReversed = dice.flag();
    chop.shouldLoop = dice.flag();
    chop.allowOverlap = dice.flag();
    chop.holdToSustain = dice.flag();
    chop.useTailFx = dice.flag();
    chop.snapAutomationPoints = dice.flag();
    chop.fullRangeAutomation = dice.flag();
    chop.envelopeAttackSeconds = dice.single (0, 5);
    chop.envelopeDecaySeconds = dice.single (0, 5);
    chop.envelopeSustainLevel = dice.single (0, 1);
    chop.envelopeReleaseSeconds = dice.single (0, 5);
    // Half of the chops get -1, which lies outside the 0 to 0.5 range of the others, so a reader
    // or writer that clamps negative fades would alter the value.
    chop.chopFadeInSeconds = dice.flag() ? -1.0f : dice.single (0, 0.5);
    chop.chopFadeOutSeconds = dice.flag() ? -1.0f : dice.single (0, 0.5);
    chop.playbackMode = dice.integer (0, 2);
    // The leading "n" keeps the name from being empty. The temporary string lives until the end of
    // this statement, so the pointer is valid during the call.
    chop.setName (("n" + dice.text (40)).toRawUTF8());

    // Passing true fills each lane to capacity, so a random chop is as large as its lanes allow.
    for (auto* lane : { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane })
        randomise (*lane, dice, true);

    return chop;
}

Model::EffectsRack randomRack (Dice& dice)
{
    Model::EffectsRack rack;

    // Draws each value inside the row's own range, so a reader that rejects or clamps out-of-range
    // values has no cause to change it.
    for (const auto& field : rackFields())
    {
        switch (field.kind)
        {
            case RackField::flag:     field.flagOf (rack) = dice.flag(); break;
            case RackField::integer:  field.intOf (rack) = dice.integer ((int) field.low, (int) field.high); break;
            case RackField::fraction: field.floatOf (rack) = dice.single (field.low, field.high); break;
        }
    }

    // Shuffles by swapping slot i - 1 with a slot from 0 to i - 1. With three slots, i = 3 picks
    // among 0 to 2, then i = 2 among 0 and 1. Swaps alone never add or lose a key, so the order
    // holds the same effects as the default rack.
    for (size_t i = rack.OrderKeys.size(); i > 1; --i)
        std::swap (rack.OrderKeys[i - 1], rack.OrderKeys[(size_t) dice.integer (0, (int) i - 1)]);

    // Indexed by effect type rather than by place in OrderKeys, as readRack fills it; the shuffle
    // above therefore does not affect it.
    for (auto&& shown : rack.ShownKeys)
        shown = dice.flag();

    // Drawn without regard to ShownKeys, so the selected effect may be one that is not shown.
    rack.SelectedEffectKey = dice.integer (0, Model::numEffectTypes - 1);
    return rack;
}

Model::ChopPoints randomChopPoints (Dice& dice)
{
    Model::ChopPoints points;
    randomise (points.points, dice);
    randomise (points.transientRanking, dice);
    randomise (points.spaceyRanking, dice);
    // 64 is included, the case where the whole list counts as real.
    points.numRealTransients = dice.integer (0, 64);
    points.numRealSpaceyPoints = dice.integer (0, 64);
    points.analysisValid = dice.flag();
    points.mirroredForReverse = dice.flag();

    for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
    {
        randomise (points.stemTransientRankings[s], dice);
        randomise (points.stemSpaceyRankings[s], dice);
        points.stemNumRealTransients[s] = dice.integer (0, 64);
        points.stemNumRealSpacey[s] = dice.integer (0, 64);
        // Marks each stem's rankings as present. A stem that is lost on the way then shows up in
        // expectSameChopPoints as a differing valid flag.
        points.stemRankingValid[s] = true;
    }

    // Four sets of two or three stems, their use stamps out of slot order.
    const int masks[] = { 3, 5, 14, 7 };
    // By stamp, the order of use is slot 1, 3, 0, 2, that is masks 5, 7, 3, 14. A writer that
    // saved the sets in slot order would be caught.
    const unsigned int stamps[] = { 4, 2, 7, 3 };

    // masks and stamps have four entries each, so stemCombos may not grow past four without
    // extending them.
    for (size_t c = 0; c < points.stemCombos.size(); ++c)
    {
        auto& combo = points.stemCombos[c];
        combo.mask = masks[c];
        combo.lastUse = stamps[c];
        randomise (combo.transientRanking, dice);
        randomise (combo.spaceyRanking, dice);
        combo.numRealTransients = dice.integer (0, 64);
        combo.numRealSpaceyPoints = dice.integer (0, 64);
    }

    // Equal to the highest stamp handed out above, which belongs to the third slot.
    points.comboStamp = 7;
    return points;
}

// A scale the cache writer can have applied: 0.999 over a peak of at most +24 dBFS, up to 1.
StemFileDescriptor randomStemFile (Dice& dice)
{
    // The cast comes before the multiplication, so sample counts reach 2^33, beyond what a 32-bit
    // int can hold. For the scale, a peak of +24 dBFS is a factor of about 15.85, and 0.999 /
    // 15.85 is about 0.063, just above the lower bound of 0.0625.
    return { (juce::int64) dice.integer (0, 1 << 30) * 8, dice.text (32), dice.real (8000, 192000), dice.single (0.0625, 1) };
}

//==============================================================================
// Reading as stored
double number (const juce::ValueTree& tree, const char* name)
{
    // Kept as a named string because from_chars works on pointers into it. The text is parsed here
    // rather than through var's own conversion, so the result is the double nearest to the stored
    // digits, whatever the locale.
    const auto text = tree.getProperty (name).toString().toStdString();
    // from_chars leaves value alone when it cannot parse, so an absent or unreadable attribute
    // comes back as NaN. Its bits match no finite number, and the comparison fails instead of
    // passing on a default.
    double value = std::numeric_limits<double>::quiet_NaN();
    std::from_chars (text.data(), text.data() + text.size(), value);
    return value;
}

// An absent property reads as 0 here, and as false or an empty text in the two helpers below,
// unlike number(), which gives NaN.
int integer (const juce::ValueTree& tree, const char* name)  { return (int) tree.getProperty (name); }
bool flag (const juce::ValueTree& tree, const char* name)    { return (bool) tree.getProperty (name); }
juce::String text (const juce::ValueTree& tree, const char* name) { return tree.getProperty (name).toString(); }

// Gives an invalid tree when there is no such child. Reading properties or children from that
// yields empty values, so lookups can be nested without a check at each step.
juce::ValueTree child (const juce::ValueTree& tree, const char* name)
{
    return tree.getChildWithName (name);
}

ChopPoint readPoint (const juce::ValueTree& p)
{
    // The values go in by position, so their order has to follow ChopPoint's members; randomPoint
    // relies on the same order.
    return { number (p, "positionPercent"), integer (p, "priority"), number (p, "originalPositionPercent"),
             flag (p, "locked"), flag (p, "frozen") };
}

ChopPointList readList (const juce::ValueTree& ranking)
{
    ChopPointList list {};
    // A wrong child count fails the test but does not stop the reading. The bound in the loop
    // keeps a longer ranking inside the list, and a shorter one leaves zeroed points at the end.
    EXPECT_EQ (ranking.getNumChildren(), 64) << ranking.getType().toString();

    for (int i = 0; i < juce::jmin (64, ranking.getNumChildren()); ++i)
        list[(size_t) i] = readPoint (ranking.getChild (i));

    return list;
}

AutomationLane readLane (const juce::ValueTree& lane)
{
    AutomationLane result;

    // A chop without this lane gets a default-constructed one.
    if (! lane.isValid())
        return result;

    // Takes the true number of children, even above capacity, so that extra points show up as a
    // differing count. The loop below is limited on its own.
    result.count = lane.getNumChildren();

    for (int i = 0; i < juce::jmin (result.count, AutomationLane::capacity); ++i)
    {
        const auto p = lane.getChild (i);
        result.points[(size_t) i] = { (float) number (p, "positionNormalized"), (float) number (p, "value"), (float) number (p, "tension") };
    }

    return result;
}

SavedChop readChop (const juce::ValueTree& c)
{
    SavedChop chop;
    // Each attribute bears the member's name. A float goes through number() and is narrowed from
    // the parsed double, never read through var.
    chop.id = integer (c, "id");
    chop.startPercent = number (c, "startPercent");
    chop.endPercent = number (c, "endPercent");
    chop.speedSemitoneOffset = (float) number (c, "speedSemitoneOffset");
    chop.pitchSemitoneOffset = (float) number (c, "pitchSemitoneOffset");
    chop.bpmPlusMinusOffset = (float) number (c, "bpmPlusMinusOffset");
    chop.volumeDbOffset = (float) number (c, "volumeDbOffset");
    chop.isReversed = flag (c, "isReversed");
    chop.shouldLoop = flag (c, "shouldLoop");
    chop.allowOverlap = flag (c, "allowOverlap");
    chop.holdToSustain = flag (c, "holdToSustain");
    chop.useTailFx = flag (c, "useTailFx");
    chop.snapAutomationPoints = flag (c, "snapAutomationPoints");
    chop.fullRangeAutomation = flag (c, "fullRangeAutomation");
    chop.envelopeAttackSeconds = (float) number (c, "envelopeAttackSeconds");
    chop.envelopeDecaySeconds = (float) number (c, "envelopeDecaySeconds");
    chop.envelopeSustainLevel = (float) number (c, "envelopeSustainLevel");
    chop.envelopeReleaseSeconds = (float) number (c, "envelopeReleaseSeconds");
    chop.chopFadeInSeconds = (float) number (c, "chopFadeInSeconds");
    chop.chopFadeOutSeconds = (float) number (c, "chopFadeOutSeconds");
    chop.playbackMode = integer (c, "playbackMode");
    chop.setName (text (c, "name").toRawUTF8());
    // The lanes are separate children found by type, so their order within the chop does not
    // matter.
    chop.speedLane = readLane (child (c, "SpeedLane"));
    chop.pitchLane = readLane (child (c, "PitchLane"));
    chop.tempoLane = readLane (child (c, "TempoLane"));
    chop.volumeLane = readLane (child (c, "VolumeLane"));
    return chop;
}

Model::ChopPoints readChopPoints (const juce::ValueTree& tree)
{
    Model::ChopPoints points;
    points.numRealTransients = integer (tree, "numRealTransients");
    points.numRealSpaceyPoints = integer (tree, "numRealSpaceyPoints");
    points.analysisValid = flag (tree, "analysisValid");
    points.mirroredForReverse = flag (tree, "mirroredForReverse");

    // The points have no list of their own: they are the first 64 children of the tree. Anything
    // placed before them would be read as a point, while the rankings below are found by type and
    // may follow in any order.
    for (int i = 0; i < 64; ++i)
        points.points[(size_t) i] = readPoint (tree.getChild (i));

    points.transientRanking = readList (child (tree, "TransientRanking"));
    points.spaceyRanking = readList (child (tree, "SpaceyRanking"));

    for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
    {
        // Saved names count stems from 1, so stem 0 is read from StemTransientRanking1 and
        // stemNumRealTransients1.
        const auto n = juce::String ((int) s + 1);
        const auto transients = tree.getChildWithName ("StemTransientRanking" + n);

        // A stem without a transient ranking counts as not saved and keeps its default values.
        if (! transients.isValid())
            continue;

        points.stemRankingValid[s] = true;
        points.stemTransientRankings[s] = readList (transients);
        // Once the transient ranking exists, this one is required too: readList fails the test if
        // it is absent, since it then finds 0 children instead of 64.
        points.stemSpaceyRankings[s] = readList (tree.getChildWithName ("StemSpaceyRanking" + n));
        points.stemNumRealTransients[s] = (int) tree.getProperty ("stemNumRealTransients" + n);
        points.stemNumRealSpacey[s] = (int) tree.getProperty ("stemNumRealSpacey" + n);
    }

    size_t slot = 0;

    for (const auto& c : tree)
    {
        // Passes over the points and rankings that share this parent, and over any combination
        // beyond the available slots.
        if (! c.hasType ("StemComboRanking") || slot == points.stemCombos.size())
            continue;

        auto& combo = points.stemCombos[slot++];
        combo.mask = integer (c, "mask");
        combo.numRealTransients = integer (c, "numRealTransients");
        combo.numRealSpaceyPoints = integer (c, "numRealSpaceyPoints");
        combo.transientRanking = readList (child (c, "TransientRanking"));
        combo.spaceyRanking = readList (child (c, "SpaceyRanking"));
        // slot has already moved on, so the stamps become 1, 2, 3 and so on in document order. The
        // saved order is thus taken as the order of use: the random sets come back as masks 5, 7,
        // 3, 14 with stamps 1 to 4. comboStamp is not restored, and expectSameChopPoints does not
        // compare it.
        combo.lastUse = (unsigned int) slot;
    }

    return points;
}

Model::EffectsRack readRack (const juce::ValueTree& tree)
{
    Model::EffectsRack rack;

    // Uses the same rows as randomRack and expectSameRack, so a field added to the table is
    // filled, read and compared without a change here.
    for (const auto& field : rackFields())
    {
        switch (field.kind)
        {
            case RackField::flag:     field.flagOf (rack) = flag (tree, field.name); break;
            case RackField::integer:  field.intOf (rack) = integer (tree, field.name); break;
            case RackField::fraction: field.floatOf (rack) = (float) number (tree, field.name); break;
        }
    }

    const auto order = juce::StringArray::fromTokens (text (tree, "OrderKeys"), ",", {});

    // A list shorter than the number of effects leaves the default keys in the remaining slots,
    // and a longer one is cut off.
    for (int i = 0; i < juce::jmin (order.size(), (int) Model::numEffectTypes); ++i)
        rack.OrderKeys[(size_t) i] = ApplicationPaths::effectTypeFromId (order[i]);

    // The saved list names only the effects that are shown, so the rest must be cleared first or
    // defaults would remain set.
    rack.ShownKeys.fill (false);

    // jmax turns a negative effect type into 0, which keeps the index from falling before the
    // start of the array.
    for (const auto& id : juce::StringArray::fromTokens (text (tree, "ShownKeys"), ",", {}))
        rack.ShownKeys[(size_t) juce::jmax (0, ApplicationPaths::effectTypeFromId (id))] = true;

    rack.SelectedEffectKey = ApplicationPaths::effectTypeFromId (text (tree, "SelectedEffectKey"));
    return rack;
}

bool readTrack (const juce::ValueTree& t, TrackRecord& record)
{
    // The 20 are exactly the sections read below. Requiring the count catches a section that is
    // added without being read here as well as one that is gone. The record is still untouched
    // when this returns false.
    if (t.getNumChildren() != 20)
        return false;

    record.speed.speedSemitone = (float) number (child (t, "SpeedTree"), "speedSemitone");
    record.pitch.pitchSemitone = (float) number (child (t, "PitchTree"), "pitchSemitone");
    record.tempo.bpmPlusMinus = (float) number (child (t, "TempoTree"), "bpmPlusMinus");
    record.reverb.UseReverb = flag (child (t, "ReverbTree"), "UseReverb");
    record.reverb.ReverbType = integer (child (t, "ReverbTree"), "ReverbType");
    record.key.originalKey = integer (child (t, "KeyTree"), "originalKey");
    record.key.isMinor = flag (child (t, "KeyTree"), "isMinor");
    record.originalTempo.originalTempo = (float) number (child (t, "OriginalTempoTree"), "originalTempo");
    record.lastImportPath.set (text (child (t, "LastImportTree"), "lastImportPath"));
    record.displayName.set (text (child (t, "TrackDisplayNameTree"), "displayName"));
    record.reverse.isReversed = flag (child (t, "ReverseTree"), "isReversed");
    record.stemMode.stemMode = integer (child (t, "StemModeTree"), "stemMode");
    // Built in full as a local value and then stored in one call, as are the saved chops, frames
    // and rack below.
    record.chopPoints.store (readChopPoints (child (t, "ChopPointsTree")));
    record.chopCount.chopCount = integer (child (t, "ChopCountTree"), "chopCount");
    record.chopMode.chopMode = integer (child (t, "ChopModeTree"), "chopMode");
    record.polyphony.isPolyphonic = flag (child (t, "TrackPolyphonyTree"), "isPolyphonic");
    record.triggerMode.mode = integer (child (t, "TrackTriggerModeTree"), "mode");
    record.velocityToVolume.enabled = flag (child (t, "TrackVelocityToVolumeTree"), "enabled");
    record.autoRoundTempo.enabled = flag (child (t, "TrackAutoRoundTempoTree"), "enabled");

    Model::SavedChops saved;
    const auto chops = child (t, "SavedChopsTree");
    // Keeps the true number of children, so a list longer than capacity is reported as a differing
    // count while the loop stays inside the array.
    saved.count = chops.getNumChildren();

    for (int i = 0; i < juce::jmin (saved.count, Model::SavedChops::capacity); ++i)
        saved.chops[(size_t) i] = readChop (chops.getChild (i));

    record.savedChops.store (saved);

    Model::ChopFrames frames;
    const auto frameTree = child (t, "ChopFramesTree");
    frames.count = frameTree.getNumChildren();

    for (int i = 0; i < juce::jmin (frames.count, Model::ChopFrames::capacity); ++i)
    {
        const auto f = frameTree.getChild (i);
        // Filled by position: start, span, length id, target tempo, the same order in which
        // randomise builds a frame.
        frames.frames[(size_t) i] = { number (f, "startPercent"), number (f, "spanPercent"), integer (f, "lengthId"), (float) number (f, "targetBpm") };
    }

    record.chopFrames.store (frames);
    record.effectsRack.store (readRack (child (t, "EffectsRackTree")));
    return true;
}

StemFileDescriptor readStemFile (const juce::ValueTree& f)
{
    // numSamples is cast straight to a 64-bit integer, because integer() would cut off counts
    // beyond 32 bits.
    return { (juce::int64) f.getProperty ("numSamples"), text (f, "md5"), number (f, "sampleRate"), (float) number (f, "peakScale") };
}

//==============================================================================
// Comparing
template <typename Number>
auto bits (Number value)
{
    // Picks the unsigned type of the value's own size; a type that is neither 4 nor 8 bytes stops
    // the build at the assert. Comparing patterns tells 0.0 from -0.0 and lets a NaN equal an
    // identical NaN, neither of which == would do.
    std::conditional_t<sizeof (Number) == 8, std::uint64_t, std::uint32_t> pattern;
    static_assert (sizeof (pattern) == sizeof (value));
    std::memcpy (&pattern, &value, sizeof (value));
    return pattern;
}

// Macros rather than functions, so that a failure is reported at the line that names the field.
// The path is streamed only on failure, so building it costs nothing while the values agree.
#define TAVIK_SAME(path, a, b)      EXPECT_EQ (a, b) << (path)
// Also prints the two numbers, since the bit patterns shown by EXPECT_EQ are hard to read as
// values. a and b are evaluated a second time for that message, so they should have no side
// effects.
#define TAVIK_SAME_BITS(path, a, b) EXPECT_EQ (bits (a), bits (b)) << (path) << ": " << (a) << " vs " << (b)

void expectSamePoint (const juce::String& path, const ChopPoint& a, const ChopPoint& b)
{
    TAVIK_SAME_BITS (path + ".positionPercent", a.positionPercent, b.positionPercent);
    TAVIK_SAME (path + ".priority", a.priority, b.priority);
    TAVIK_SAME_BITS (path + ".originalPositionPercent", a.originalPositionPercent, b.originalPositionPercent);
    TAVIK_SAME (path + ".locked", a.locked, b.locked);
    TAVIK_SAME (path + ".frozen", a.frozen, b.frozen);
}

void expectSameList (const juce::String& path, const ChopPointList& a, const ChopPointList& b)
{
    // Both lists have the same fixed-size type, so a's size bounds b as well.
    for (size_t i = 0; i < a.size(); ++i)
        expectSamePoint (path + "[" + juce::String ((int) i) + "]", a[i], b[i]);
}

void expectSameChopPoints (const juce::String& path, const Model::ChopPoints& a, const Model::ChopPoints& b)
{
    expectSameList (path + ".points", a.points, b.points);
    expectSameList (path + ".transientRanking", a.transientRanking, b.transientRanking);
    expectSameList (path + ".spaceyRanking", a.spaceyRanking, b.spaceyRanking);
    TAVIK_SAME (path + ".numRealTransients", a.numRealTransients, b.numRealTransients);
    TAVIK_SAME (path + ".numRealSpaceyPoints", a.numRealSpaceyPoints, b.numRealSpaceyPoints);
    TAVIK_SAME (path + ".analysisValid", a.analysisValid, b.analysisValid);
    TAVIK_SAME (path + ".mirroredForReverse", a.mirroredForReverse, b.mirroredForReverse);

    for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
    {
        const auto stem = path + ".stem" + juce::String ((int) s);
        TAVIK_SAME (stem + ".valid", a.stemRankingValid[s], b.stemRankingValid[s]);

        // A differing flag has just been reported, and where neither side is valid the rankings
        // carry no meaning, so their contents are not compared.
        if (! a.stemRankingValid[s] || ! b.stemRankingValid[s])
            continue;

        expectSameList (stem + ".transients", a.stemTransientRankings[s], b.stemTransientRankings[s]);
        expectSameList (stem + ".spacey", a.stemSpaceyRankings[s], b.stemSpaceyRankings[s]);
        TAVIK_SAME (stem + ".numRealTransients", a.stemNumRealTransients[s], b.stemNumRealTransients[s]);
        TAVIK_SAME (stem + ".numRealSpacey", a.stemNumRealSpacey[s], b.stemNumRealSpacey[s]);
    }

    // The combinations in order of use; the stamps themselves are renumbered on reading.
    const auto inUseOrder = [] (const Model::ChopPoints& p)
    {
        // Holds pointers into p, which therefore has to outlive the result. Here p is a or b, both
        // alive for the whole comparison.
        std::vector<const StemComboRanking*> combos;

        // A mask of 0 marks an unused slot, so a partly filled table compares equal wherever its
        // gaps lie.
        for (const auto& combo : p.stemCombos)
            if (combo.mask != 0)
                combos.push_back (&combo);

        // Stamps 4, 2, 7, 3 put the random masks 3, 5, 14, 7 in the order 5, 7, 3, 14, which is
        // also the order readChopPoints gives them with stamps 1 to 4. Slots with equal stamps
        // keep their slot order.
        std::stable_sort (combos.begin(), combos.end(), [] (auto* x, auto* y) { return x->lastUse < y->lastUse; });
        return combos;
    };

    const auto comboA = inUseOrder (a);
    const auto comboB = inUseOrder (b);
    TAVIK_SAME (path + ".combos", comboA.size(), comboB.size());

    // A differing number was reported above; the sets that both sides have are still compared.
    for (size_t c = 0; c < juce::jmin (comboA.size(), comboB.size()); ++c)
    {
        const auto combo = path + ".combo" + juce::String ((int) c);
        TAVIK_SAME (combo + ".mask", comboA[c]->mask, comboB[c]->mask);
        TAVIK_SAME (combo + ".numRealTransients", comboA[c]->numRealTransients, comboB[c]->numRealTransients);
        TAVIK_SAME (combo + ".numRealSpaceyPoints", comboA[c]->numRealSpaceyPoints, comboB[c]->numRealSpaceyPoints);
        expectSameList (combo + ".transients", comboA[c]->transientRanking, comboB[c]->transientRanking);
        expectSameList (combo + ".spacey", comboA[c]->spaceyRanking, comboB[c]->spaceyRanking);
    }
}

void expectSameLane (const juce::String& path, const AutomationLane& a, const AutomationLane& b)
{
    TAVIK_SAME (path + ".count", a.count, b.count);

    // readLane can return a count above capacity, so the smaller count is also limited to the
    // array. Points past count are ignored, whatever they hold.
    for (int i = 0; i < juce::jlimit (0, AutomationLane::capacity, juce::jmin (a.count, b.count)); ++i)
    {
        const auto& p = a.points[(size_t) i];
        const auto& q = b.points[(size_t) i];
        const auto point = path + "[" + juce::String (i) + "]";
        TAVIK_SAME_BITS (point + ".position", p.positionNormalized, q.positionNormalized);
        TAVIK_SAME_BITS (point + ".value", p.value, q.value);
        TAVIK_SAME_BITS (point + ".tension", p.tension, q.tension);
    }
}

void expectSameChop (const juce::String& path, const SavedChop& a, const SavedChop& b)
{
    // Each field is checked even after an earlier one differs, so one run shows everything that
    // changed in a chop.
    TAVIK_SAME (path + ".id", a.id, b.id);
    TAVIK_SAME_BITS (path + ".startPercent", a.startPercent, b.startPercent);
    TAVIK_SAME_BITS (path + ".endPercent", a.endPercent, b.endPercent);
    TAVIK_SAME_BITS (path + ".speed", a.speedSemitoneOffset, b.speedSemitoneOffset);
    TAVIK_SAME_BITS (path + ".pitch", a.pitchSemitoneOffset, b.pitchSemitoneOffset);
    TAVIK_SAME_BITS (path + ".tempo", a.bpmPlusMinusOffset, b.bpmPlusMinusOffset);
    TAVIK_SAME_BITS (path + ".volume", a.volumeDbOffset, b.volumeDbOffset);
    TAVIK_SAME (path + ".isReversed", a.isReversed, b.isReversed);
    TAVIK_SAME (path + ".shouldLoop", a.shouldLoop, b.shouldLoop);
    TAVIK_SAME (path + ".allowOverlap", a.allowOverlap, b.allowOverlap);
    TAVIK_SAME (path + ".holdToSustain", a.holdToSustain, b.holdToSustain);
    TAVIK_SAME (path + ".useTailFx", a.useTailFx, b.useTailFx);
    TAVIK_SAME (path + ".snap", a.snapAutomationPoints, b.snapAutomationPoints);
    TAVIK_SAME (path + ".fullRange", a.fullRangeAutomation, b.fullRangeAutomation);
    TAVIK_SAME_BITS (path + ".attack", a.envelopeAttackSeconds, b.envelopeAttackSeconds);
    TAVIK_SAME_BITS (path + ".decay", a.envelopeDecaySeconds, b.envelopeDecaySeconds);
    TAVIK_SAME_BITS (path + ".sustain", a.envelopeSustainLevel, b.envelopeSustainLevel);
    TAVIK_SAME_BITS (path + ".release", a.envelopeReleaseSeconds, b.envelopeReleaseSeconds);
    TAVIK_SAME_BITS (path + ".fadeIn", a.chopFadeInSeconds, b.chopFadeInSeconds);
    TAVIK_SAME_BITS (path + ".fadeOut", a.chopFadeOutSeconds, b.chopFadeOutSeconds);
    TAVIK_SAME (path + ".playbackMode", a.playbackMode, b.playbackMode);
    // Wrapped in std::string so that the characters up to the terminator are compared and printed,
    // rather than addresses.
    TAVIK_SAME (path + ".name", std::string (a.name), std::string (b.name));
    expectSameLane (path + ".speedLane", a.speedLane, b.speedLane);
    expectSameLane (path + ".pitchLane", a.pitchLane, b.pitchLane);
    expectSameLane (path + ".tempoLane", a.tempoLane, b.tempoLane);
    expectSameLane (path + ".volumeLane", a.volumeLane, b.volumeLane);
}

void expectSameRack (const juce::String& path, const Model::EffectsRack& a, const Model::EffectsRack& b)
{
    // The table's accessors take a non-const rack, so they work on copies and the arguments stay
    // const.
    auto x = a, y = b;

    for (const auto& field : rackFields())
    {
        const auto name = path + "." + field.name;

        switch (field.kind)
        {
            case RackField::flag:     TAVIK_SAME (name, field.flagOf (x), field.flagOf (y)); break;
            case RackField::integer:  TAVIK_SAME (name, field.intOf (x), field.intOf (y)); break;
            case RackField::fraction: TAVIK_SAME_BITS (name, field.floatOf (x), field.floatOf (y)); break;
        }
    }

    // These are not rows of the table. Each is compared as a whole, so a difference in one slot is
    // reported for the entire array.
    TAVIK_SAME (path + ".OrderKeys", a.OrderKeys, b.OrderKeys);
    TAVIK_SAME (path + ".ShownKeys", a.ShownKeys, b.ShownKeys);
    TAVIK_SAME (path + ".SelectedEffectKey", a.SelectedEffectKey, b.SelectedEffectKey);
}

void expectSameStemFile (const juce::String& path, const StemFileDescriptor& a, const StemFileDescriptor& b)
{
    TAVIK_SAME (path + ".numSamples", a.numSamples, b.numSamples);
    TAVIK_SAME (path + ".md5", a.md5, b.md5);
    TAVIK_SAME_BITS (path + ".sampleRate", a.sampleRate, b.sampleRate);
    // Together with the sample rate above it goes by bits, while the sample count and md5 are
    // exact types that plain equality covers.
    TAVIK_SAME_BITS (path + ".peakScale", a.peakScale, b.peakScale);
}
}

namespace SessionStateSupport
{
    std::unique_ptr<SessionModel> makeDefaultSession()
    {
        // The caller owns the session. The reset comes before it is returned, so callers start
        // from the defaults that resetToDefaultState sets rather than from bare construction.
        auto session = std::make_unique<SessionModel>();
        session->resetToDefaultState();
        return session;
    }

    void randomise (SessionModel& s, std::uint32_t seed)
    {
        // Everything below draws from this one sequence, so adding, removing or moving a draw
        // changes the values that follow it. Stored seeds then stand for other sessions than
        // before.
        Dice dice (seed);
        s.presetName.set (dice.text (24));
        s.isPresetDirty = dice.flag();
        s.playbackMode = dice.integer (0, 3);
        s.disableGainReduction = dice.flag();
        s.disableLimiter = dice.flag();
        s.samplerEngineConfig.chopFadeInSeconds = dice.single (0, 0.5);
        s.samplerEngineConfig.chopFadeOutSeconds = dice.single (0, 0.5);
        s.samplerEngineConfig.declickFadeSeconds = dice.single (0, 0.1);
        s.samplerEngineConfig.loopCrossfadeSeconds = dice.single (0, 0.1);
        s.samplerEngineConfig.retriggerCrossfadeSeconds = dice.single (0, 0.05);
        s.clickTrack.enabled = dice.flag();
        s.clickTrack.bpm = dice.single (30, 300);
        s.clickTrack.volume = dice.single (0, 1);

        Model::DrumMachine machine;
        // At least one entry, because activeIndex is drawn from 0 to size - 1 further down and
        // would have no valid range for an empty list.
        machine.entries.resize ((size_t) dice.integer (1, 21));

        for (auto& entry : machine.entries)
        {
            entry.kind = dice.integer (0, 2);
            entry.genreIndex = dice.integer (-1, 19);
            entry.name = dice.text (16);

            // Fills all steps of every row, even where the machine's stepCount turns out to be 16.
            for (auto& row : entry.steps)
                for (auto&& step : row)
                    step = dice.flag();
        }

        // Drawn after the entries are in place, so that it always points at one of them.
        machine.activeIndex = dice.integer (0, (int) machine.entries.size() - 1);
        machine.selectionRevision = dice.integer (0, 100000);
        machine.swing = dice.single (0, 1);
        machine.snareIsClap = dice.flag();
        // One of two fixed values, not a range.
        machine.stepCount = dice.flag() ? 16 : 32;
        machine.syncToDaw = dice.flag();
        s.drumMachine.store (machine);

        MidiMapping mapping;

        for (auto& binding : mapping.bindings)
            binding = { dice.integer (1, 2), dice.integer (0, 127), dice.integer (0, 15), dice.integer (0, 7) };

        s.midiMapping.store (mapping);
        s.activePage = dice.integer (0, 9);
        s.performancePolyphony.isPolyphonic = dice.flag();
        s.performanceForceMidiHold.isEnabled = dice.flag();
        s.performancePlayWithDaw.isEnabled = dice.flag();
        s.performanceBypassSpacebar.isEnabled = dice.flag();
        s.stopKey.key = dice.integer (0, 1);
        s.reelTitle.set (dice.text (30));
        s.producerTag.set (dice.text (30));
        // Always five digits, the span that ProjectLibrary::parseSessionNumber accepts.
        s.sessionNumber = dice.integer (10000, 99999);

        for (auto& record : s.stemCacheTable)
        {
            // Cleared before the skip, so a record passed over is empty even if the session
            // already held stems. About one record in four stays that way.
            record = {};

            if (dice.integer (0, 3) == 0)
                continue;   // some tracks keep the empty record

            record.stemsSaved = dice.flag();
            // The random part may contain a slash, which would add a folder level, so slashes are
            // removed. The path is only text here; no folder is created.
            record.folderPath = s.getSessionChildFile (ApplicationPaths::getStemsFolderName())
                                 .getChildFile ("Track " + juce::String (dice.integer (1, 9)) + dice.text (8).removeCharacters ("/"))
                                 .getFullPathName();
            record.identityKey = dice.text (32);

            // Goes through pointers to the record's members so that all five files get their own
            // random descriptor in place.
            for (auto* file : { &record.OriginalFile, &record.VocalsFile, &record.DrumsFile, &record.BassFile, &record.OtherFile })
                *file = randomStemFile (dice);
        }

        for (int t = 0; t < numTracks; ++t)
        {
            auto& record = s.tracks[(size_t) t];
            record.speed.speedSemitone = dice.single (-24, 24);
            record.pitch.pitchSemitone = dice.single (-24, 24);
            record.tempo.bpmPlusMinus = dice.single (-120, 120);
            record.reverb.UseReverb = dice.flag();
            record.reverb.ReverbType = dice.integer (0, 3);
            record.key.originalKey = dice.integer (0, 11);
            record.key.isMinor = dice.flag();
            // Starts just above 0 and goes far past usual tempos, so both very small and large
            // values have to survive the text form.
            record.originalTempo.originalTempo = dice.single (0.001, 9000);
            record.lastImportPath.set ("/music/" + dice.text (30) + ".wav");
            record.displayName.set (dice.text (20));
            record.reverse.isReversed = dice.flag();
            // Drawn from a list, since the values are not consecutive. The index range 0 to 8
            // covers its nine entries and has to be widened if one is added.
            const int stemModes[] = { 0, 1, 2, 3, 4, 19, 21, 27, 28 };
            record.stemMode.stemMode = stemModes[dice.integer (0, 8)];
            record.chopPoints.store (randomChopPoints (dice));
            record.chopCount.chopCount = dice.integer (1, 64);
            record.chopMode.chopMode = dice.integer (0, 1);
            record.polyphony.isPolyphonic = dice.flag();
            record.triggerMode.mode = dice.integer (0, 2);
            record.velocityToVolume.enabled = dice.flag();
            record.autoRoundTempo.enabled = dice.flag();

            Model::SavedChops saved;
            // Filled to capacity, so each track saves as many chops as the model can hold.
            saved.count = Model::SavedChops::capacity;

            for (int i = 0; i < saved.count; ++i)
                saved.chops[(size_t) i] = randomChop (dice, i);

            record.savedChops.store (saved);

            Model::ChopFrames frames;
            frames.count = Model::ChopFrames::capacity;

            for (auto& frame : frames.frames)
            {
                const auto span = dice.real (0.01, 100);
                // Start is limited so that the frame ends at 100 at the latest: position 80 with
                // span 30 gives a start of 70. A span never exceeds 100, so the start does not go
                // below 0.
                frame = { juce::jmin (dice.position(), 100.0 - span), span, dice.integer (-1, 20), dice.single (40, 300) };
            }

            record.chopFrames.store (frames);
            record.effectsRack.store (randomRack (dice));
        }
    }

    bool readSession (const juce::ValueTree& root, SessionModel& s)
    {
        const auto state = root.getChildWithName ("InternalState");

        // Checks the shape before anything is written to s. Sixteen named sections are read below,
        // and nine track sections make that 25. If InternalState is absent, state is invalid, has
        // no children and fails the same test.
        if (! root.hasType ("PLUGINSTATE") || ! root.getChildWithName ("ParameterState").isValid() || state.getNumChildren() != 25)
            return false;

        const auto preset = child (state, "PresetTree");
        s.isPresetDirty = flag (preset, "isPresetDirty");
        s.presetName.set (text (preset, "presetName"));
        s.playbackMode = integer (child (state, "PlaybackModeTree"), "playbackMode");
        s.disableGainReduction = flag (child (state, "ProcessingEffectsTree"), "disableGainReduction");
        s.disableLimiter = flag (child (state, "ProcessingEffectsTree"), "disableLimiter");

        const auto config = child (state, "SamplerEngineConfigTree");
        s.samplerEngineConfig.chopFadeInSeconds = (float) number (config, "chopFadeInSeconds");
        s.samplerEngineConfig.chopFadeOutSeconds = (float) number (config, "chopFadeOutSeconds");
        s.samplerEngineConfig.declickFadeSeconds = (float) number (config, "declickFadeSeconds");
        s.samplerEngineConfig.loopCrossfadeSeconds = (float) number (config, "loopCrossfadeSeconds");
        s.samplerEngineConfig.retriggerCrossfadeSeconds = (float) number (config, "retriggerCrossfadeSeconds");

        const auto click = child (state, "ClickTrackTree");
        s.clickTrack.enabled = flag (click, "enabled");
        s.clickTrack.bpm = (float) number (click, "bpm");
        s.clickTrack.volume = (float) number (click, "volume");

        const auto drums = child (state, "DrumMachineTree");
        // Assembled locally and stored once every entry has been read, so the session never holds
        // a half-read machine.
        Model::DrumMachine machine;
        machine.activeIndex = integer (drums, "activeIndex");
        machine.selectionRevision = integer (drums, "selectionRevision");
        machine.swing = (float) number (drums, "swing");
        machine.snareIsClap = flag (drums, "snareIsClap");
        machine.stepCount = integer (drums, "stepCount");
        machine.syncToDaw = flag (drums, "syncToDaw");

        // The entries keep the order of the children, which activeIndex refers to. They and the
        // MIDI bindings are read by StateItemTrees rather than by the helpers in this file.
        for (const auto& entry : drums)
            machine.entries.push_back (StateItemTrees::readDrumPresetEntry (entry));

        s.drumMachine.store (machine);

        MidiMapping mapping;

        // Each child is read into the one mapping, which starts from its defaults and is stored
        // after the last.
        for (const auto& binding : child (state, "MidiMappingTree"))
            StateItemTrees::readMidiBinding (binding, mapping);

        s.midiMapping.store (mapping);
        s.activePage = integer (child (state, "ActivePageTree"), "activePage");
        s.performancePolyphony.isPolyphonic = flag (child (state, "PerformancePolyphonyTree"), "isPolyphonic");
        s.performanceForceMidiHold.isEnabled = flag (child (state, "PerformanceForceMidiHoldTree"), "isEnabled");
        s.performancePlayWithDaw.isEnabled = flag (child (state, "PerformancePlayWithDawTree"), "isEnabled");
        s.performanceBypassSpacebar.isEnabled = flag (child (state, "PerformanceBypassSpacebarTree"), "isEnabled");
        s.stopKey.key = integer (child (state, "StopKeyTree"), "key");
        s.reelTitle.set (text (child (state, "ReelTitleTree"), "reelTitle"));
        s.producerTag.set (text (child (state, "ReelTitleTree"), "producerTag"));
        s.sessionNumber = integer (child (state, "SessionTree"), "sessionNumber");

        // The section need not name every track, so all records are emptied first; one that is not
        // listed then compares equal to an empty record instead of keeping old data.
        for (auto& record : s.stemCacheTable)
            record = {};

        for (const auto& c : child (state, "StemCacheTree"))
        {
            // The trackIndex attribute chooses the record, not the child's position. The limit
            // keeps a bad index within the nine slots.
            auto& record = s.stemCacheTable[(size_t) juce::jlimit (0, 8, integer (c, "trackIndex"))];
            record.stemsSaved = flag (c, "stemsSaved");
            record.folderPath = text (c, "folderPath");
            record.identityKey = text (c, "identityKey");
            record.OriginalFile = readStemFile (child (c, "OriginalFile"));
            record.VocalsFile = readStemFile (child (c, "VocalsFile"));
            record.DrumsFile = readStemFile (child (c, "DrumsFile"));
            record.BassFile = readStemFile (child (c, "BassFile"));
            record.OtherFile = readStemFile (child (c, "OtherFile"));
        }

        // Sections are numbered from 1, so tracks[0] comes from TrackState_1. If a track is
        // refused, s already holds the session values and the tracks before it, so a caller should
        // not use s after a false result.
        for (int t = 0; t < numTracks; ++t)
            if (! readTrack (state.getChildWithName ("TrackState_" + juce::String (t + 1)), s.tracks[(size_t) t]))
                return false;

        return true;
    }

    void expectSameSession (const SessionModel& a, const SessionModel& b)
    {
        // Differences do not stop the comparison, so a single run lists every field that differs,
        // each under its own path.
        TAVIK_SAME ("presetName", a.presetName.get(), b.presetName.get());
        TAVIK_SAME ("isPresetDirty", a.isPresetDirty.load(), b.isPresetDirty.load());
        TAVIK_SAME ("playbackMode", a.playbackMode.load(), b.playbackMode.load());
        TAVIK_SAME ("disableGainReduction", a.disableGainReduction.load(), b.disableGainReduction.load());
        TAVIK_SAME ("disableLimiter", a.disableLimiter.load(), b.disableLimiter.load());
        // load() takes the plain number out of its holder; bits() needs that, because it copies
        // the raw bytes of what it is given.
        TAVIK_SAME_BITS ("chopFadeIn", a.samplerEngineConfig.chopFadeInSeconds.load(), b.samplerEngineConfig.chopFadeInSeconds.load());
        TAVIK_SAME_BITS ("chopFadeOut", a.samplerEngineConfig.chopFadeOutSeconds.load(), b.samplerEngineConfig.chopFadeOutSeconds.load());
        TAVIK_SAME_BITS ("declick", a.samplerEngineConfig.declickFadeSeconds.load(), b.samplerEngineConfig.declickFadeSeconds.load());
        TAVIK_SAME_BITS ("loopCrossfade", a.samplerEngineConfig.loopCrossfadeSeconds.load(), b.samplerEngineConfig.loopCrossfadeSeconds.load());
        TAVIK_SAME_BITS ("retrigger", a.samplerEngineConfig.retriggerCrossfadeSeconds.load(), b.samplerEngineConfig.retriggerCrossfadeSeconds.load());
        TAVIK_SAME ("click.enabled", a.clickTrack.enabled.load(), b.clickTrack.enabled.load());
        TAVIK_SAME_BITS ("click.bpm", a.clickTrack.bpm.load(), b.clickTrack.bpm.load());
        TAVIK_SAME_BITS ("click.volume", a.clickTrack.volume.load(), b.clickTrack.volume.load());

        // References into the two sessions, so neither may be changed while the comparison runs.
        const auto& drumsA = a.drumMachine.get();
        const auto& drumsB = b.drumMachine.get();
        TAVIK_SAME ("drums.activeIndex", drumsA.activeIndex, drumsB.activeIndex);
        TAVIK_SAME ("drums.selectionRevision", drumsA.selectionRevision, drumsB.selectionRevision);
        TAVIK_SAME_BITS ("drums.swing", drumsA.swing, drumsB.swing);
        TAVIK_SAME ("drums.snareIsClap", drumsA.snareIsClap, drumsB.snareIsClap);
        TAVIK_SAME ("drums.stepCount", drumsA.stepCount, drumsB.stepCount);
        TAVIK_SAME ("drums.syncToDaw", drumsA.syncToDaw, drumsB.syncToDaw);
        TAVIK_SAME ("drums.entries", drumsA.entries.size(), drumsB.entries.size());

        // Entries are compared by position up to the shorter list; the differing length itself was
        // reported just above.
        for (size_t i = 0; i < juce::jmin (drumsA.entries.size(), drumsB.entries.size()); ++i)
        {
            const auto path = "drums.entries[" + juce::String ((int) i) + "]";
            TAVIK_SAME (path + ".kind", drumsA.entries[i].kind, drumsB.entries[i].kind);
            TAVIK_SAME (path + ".genreIndex", drumsA.entries[i].genreIndex, drumsB.entries[i].genreIndex);
            TAVIK_SAME (path + ".name", drumsA.entries[i].name, drumsB.entries[i].name);
            TAVIK_SAME (path + ".steps", drumsA.entries[i].steps, drumsB.entries[i].steps);
        }

        for (size_t slot = 0; slot < (size_t) MidiMapping::numTargets; ++slot)
        {
            const auto& x = a.midiMapping.get().bindings[slot];
            const auto& y = b.midiMapping.get().bindings[slot];
            const auto path = "midi[" + juce::String ((int) slot) + "]";
            TAVIK_SAME (path + ".source", x.source, y.source);
            TAVIK_SAME (path + ".cc", x.cc, y.cc);
            TAVIK_SAME (path + ".channel", x.channel, y.channel);
            TAVIK_SAME (path + ".flags", x.flags, y.flags);
        }

        TAVIK_SAME ("activePage", a.activePage.load(), b.activePage.load());
        TAVIK_SAME ("performancePolyphony", a.performancePolyphony.isPolyphonic.load(), b.performancePolyphony.isPolyphonic.load());
        TAVIK_SAME ("forceMidiHold", a.performanceForceMidiHold.isEnabled.load(), b.performanceForceMidiHold.isEnabled.load());
        TAVIK_SAME ("playWithDaw", a.performancePlayWithDaw.isEnabled.load(), b.performancePlayWithDaw.isEnabled.load());
        TAVIK_SAME ("bypassSpacebar", a.performanceBypassSpacebar.isEnabled.load(), b.performanceBypassSpacebar.isEnabled.load());
        TAVIK_SAME ("stopKey", a.stopKey.key.load(), b.stopKey.key.load());
        TAVIK_SAME ("reelTitle", a.reelTitle.get(), b.reelTitle.get());
        TAVIK_SAME ("producerTag", a.producerTag.get(), b.producerTag.get());
        TAVIK_SAME ("sessionNumber", a.sessionNumber.load(), b.sessionNumber.load());

        // Every record is compared, including the empty ones, so stems that turn up on a track
        // which had none are noticed too.
        for (size_t t = 0; t < a.stemCacheTable.size(); ++t)
        {
            const auto& x = a.stemCacheTable[t];
            const auto& y = b.stemCacheTable[t];
            const auto path = "stemCache[" + juce::String ((int) t) + "]";
            TAVIK_SAME (path + ".stemsSaved", x.stemsSaved, y.stemsSaved);
            TAVIK_SAME (path + ".folderPath", x.folderPath, y.folderPath);
            TAVIK_SAME (path + ".identityKey", x.identityKey, y.identityKey);
            expectSameStemFile (path + ".OriginalFile", x.OriginalFile, y.OriginalFile);
            expectSameStemFile (path + ".VocalsFile", x.VocalsFile, y.VocalsFile);
            expectSameStemFile (path + ".DrumsFile", x.DrumsFile, y.DrumsFile);
            expectSameStemFile (path + ".BassFile", x.BassFile, y.BassFile);
            expectSameStemFile (path + ".OtherFile", x.OtherFile, y.OtherFile);
        }

        for (int t = 0; t < numTracks; ++t)
        {
            const auto& x = a.tracks[(size_t) t];
            const auto& y = b.tracks[(size_t) t];
            // Track numbers in the messages start at 0, while the saved sections start at 1:
            // "track 0" belongs to TrackState_1.
            const auto path = "track " + juce::String (t) + " ";
            TAVIK_SAME_BITS (path + "speed", x.speed.speedSemitone.load(), y.speed.speedSemitone.load());
            TAVIK_SAME_BITS (path + "pitch", x.pitch.pitchSemitone.load(), y.pitch.pitchSemitone.load());
            TAVIK_SAME_BITS (path + "tempo", x.tempo.bpmPlusMinus.load(), y.tempo.bpmPlusMinus.load());
            TAVIK_SAME (path + "UseReverb", x.reverb.UseReverb.load(), y.reverb.UseReverb.load());
            TAVIK_SAME (path + "ReverbType", x.reverb.ReverbType.load(), y.reverb.ReverbType.load());
            TAVIK_SAME (path + "originalKey", x.key.originalKey.load(), y.key.originalKey.load());
            TAVIK_SAME (path + "isMinor", x.key.isMinor.load(), y.key.isMinor.load());
            TAVIK_SAME_BITS (path + "originalTempo", x.originalTempo.originalTempo.load(), y.originalTempo.originalTempo.load());
            TAVIK_SAME (path + "lastImportPath", x.lastImportPath.get(), y.lastImportPath.get());
            TAVIK_SAME (path + "displayName", x.displayName.get(), y.displayName.get());
            TAVIK_SAME (path + "isReversed", x.reverse.isReversed.load(), y.reverse.isReversed.load());
            TAVIK_SAME (path + "stemMode", x.stemMode.stemMode.load(), y.stemMode.stemMode.load());
            expectSameChopPoints (path + "chopPoints", x.chopPoints.get(), y.chopPoints.get());
            TAVIK_SAME (path + "chopCount", x.chopCount.chopCount.load(), y.chopCount.chopCount.load());
            TAVIK_SAME (path + "chopMode", x.chopMode.chopMode.load(), y.chopMode.chopMode.load());
            TAVIK_SAME (path + "polyphony", x.polyphony.isPolyphonic.load(), y.polyphony.isPolyphonic.load());
            TAVIK_SAME (path + "triggerMode", x.triggerMode.mode.load(), y.triggerMode.mode.load());
            TAVIK_SAME (path + "velocityToVolume", x.velocityToVolume.enabled.load(), y.velocityToVolume.enabled.load());
            TAVIK_SAME (path + "autoRoundTempo", x.autoRoundTempo.enabled.load(), y.autoRoundTempo.enabled.load());

            const auto& savedA = x.savedChops.get();
            const auto& savedB = y.savedChops.get();
            TAVIK_SAME (path + "savedChops.count", savedA.count, savedB.count);

            // capacity is one of the limits because readTrack keeps the true number of children as
            // count, which may exceed the array. The frames below are bounded in the same way.
            for (int i = 0; i < juce::jmin (savedA.count, savedB.count, Model::SavedChops::capacity); ++i)
                expectSameChop (path + "savedChops[" + juce::String (i) + "]", savedA.chops[(size_t) i], savedB.chops[(size_t) i]);

            const auto& framesA = x.chopFrames.get();
            const auto& framesB = y.chopFrames.get();
            TAVIK_SAME (path + "chopFrames.count", framesA.count, framesB.count);

            for (int i = 0; i < juce::jmin (framesA.count, framesB.count, Model::ChopFrames::capacity); ++i)
            {
                const auto& p = framesA.frames[(size_t) i];
                const auto& q = framesB.frames[(size_t) i];
                const auto frame = path + "chopFrames[" + juce::String (i) + "]";
                TAVIK_SAME_BITS (frame + ".start", p.startPercent, q.startPercent);
                TAVIK_SAME_BITS (frame + ".span", p.spanPercent, q.spanPercent);
                TAVIK_SAME (frame + ".lengthId", p.lengthId, q.lengthId);
                TAVIK_SAME_BITS (frame + ".targetBpm", p.targetBpm, q.targetBpm);
            }

            expectSameRack (path + "effectsRack", x.effectsRack.get(), y.effectsRack.get());
        }
    }

juce::StringArray childTypes (const juce::ValueTree& tree)
{
    // Keeps document order and repeated types, so a test can compare the exact sequence of
    // sections. Only direct children are listed, and an invalid tree gives an empty array.
    juce::StringArray types;

    for (const auto& child : tree)
        types.add (child.getType().toString());

    return types;
}
}
