/*
 * Pins the default values of the model's types and the rules for copying, storing and naming them.
 * Numeric defaults go through the rows of expectDefaults, which reports a mismatch by field name,
 * while large plain values are compared byte by byte. Values with a mailbox have two sides:
 * store() and get() are used for the owner's copy, take() for what the reader receives, and
 * several tests check that both sides agree. The later tests cover revisions, shown names and the
 * cutting of long texts.
 */
#include "core/ChopFrames.h"
#include "core/ChopPoints.h"
#include "core/EffectsRack.h"
#include "core/LastImportedFile.h"
#include "core/MidiMapping.h"
#include "core/ProcessorScalars.h"
#include "core/SavedChops.h"
#include "core/TrackRecord.h"
#include "support/JucePrinters.h"

#include "DefaultsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

// The large values travel by plain memory copies into mailbox slots.
static_assert (std::is_trivially_copyable_v<Model::ChopPoints>);
// A string, vector or other member that owns memory would stop the build at these lines, since a
// byte copy would duplicate its pointer and not its contents.
static_assert (std::is_trivially_copyable_v<Model::SavedChops>);
static_assert (std::is_trivially_copyable_v<Model::ChopFrames>);
static_assert (std::is_trivially_copyable_v<Model::EffectsRack>);
static_assert (std::is_trivially_copyable_v<MidiMapping>);
static_assert (std::is_trivially_copyable_v<LastImportedFile>);

namespace
{
// Compares the whole object, padding included, so a field added later is covered without a change
// here. It is stricter than ==: 0.0f and -0.0f count as different because their bytes differ.
template <typename Value>
bool sameBytes (const Value& a, const Value& b)
{
    static_assert (std::is_trivially_copyable_v<Value>);
    return std::memcmp (&a, &b, sizeof (Value)) == 0;
}

// Zero means that all bytes of the value are clear, padding included. It suits a type whose
// defaults are all zero; one with a default such as 1.0f or -1 would give a higher count.
template <typename Value>
int countNonZeroBytes (const Value& value)
{
    // Any object may be read through unsigned char, so this cast does not break the aliasing
    // rules.
    const auto* bytes = reinterpret_cast<const unsigned char*> (&value);
    return (int) std::count_if (bytes, bytes + sizeof (Value), [] (unsigned char b) { return b != 0; });
}
}

//==============================================================================
TEST (ModelValues, AFreshTrackRecordHoldsItsDefaults)
{
    // The record holds several large values, so it is made on the heap and not on the test's
    // stack.
    const auto record = std::make_unique<TrackRecord>();
    const auto& r = *record;

    // Both values passed to field() must have the same type, as one template parameter is deduced
    // from the two. That is why the float rows use literals with an f, and why the trigger mode
    // constant is cast to int to match what load() returns.
    expectDefaults ({
        field ("speedSemitone", r.speed.speedSemitone.load(), 0.0f),
        field ("pitchSemitone", r.pitch.pitchSemitone.load(), 0.0f),
        field ("bpmPlusMinus", r.tempo.bpmPlusMinus.load(), 0.0f),
        field ("originalTempo", r.originalTempo.originalTempo.load(), 120.0f),
        field ("originalKey", r.key.originalKey.load(), 0),
        field ("isMinor", r.key.isMinor.load(), false),
        field ("UseReverb", r.reverb.UseReverb.load(), false),
        field ("ReverbType", r.reverb.ReverbType.load(), 1),
        field ("isReversed", r.reverse.isReversed.load(), false),
        field ("stemMode", r.stemMode.stemMode.load(), 0),
        field ("chopCount", r.chopCount.chopCount.load(), 12),
        field ("chopMode", r.chopMode.chopMode.load(), 0),
        field ("isPolyphonic", r.polyphony.isPolyphonic.load(), false),
        field ("trigger mode", r.triggerMode.mode.load(), (int) Model::TrackTriggerMode::hybrid),
        field ("velocity to volume", r.velocityToVolume.enabled.load(), true),
        field ("auto-round tempo", r.autoRoundTempo.enabled.load(), true),
        field ("saved chops count", r.savedChops.get().count, 0),
        field ("frames count", r.chopFrames.get().count, 0),
    });

    // Texts do not fit the table, which turns its values into double, so they are checked one by
    // one.
    EXPECT_TRUE (r.lastImportPath.get().isEmpty());
    EXPECT_TRUE (r.getDisplayName().displayName.isEmpty());
    // Chop points start as all zero bytes. The other three values have defaults that are not zero,
    // such as a sustain level of 1.0f, so they are compared with a newly built value instead.
    EXPECT_EQ (countNonZeroBytes (r.chopPoints.get()), 0);
    EXPECT_TRUE (sameBytes (r.savedChops.get(), Model::SavedChops {}));
    EXPECT_TRUE (sameBytes (r.chopFrames.get(), Model::ChopFrames {}));
    EXPECT_TRUE (sameBytes (r.effectsRack.get(), Model::EffectsRack {}));
}

TEST (ModelValues, EveryMailboxOfAFreshRecordOffersItsDefaults)
{
    auto record = std::make_unique<TrackRecord>();

    // Built with two publications: the default, then the working copy.
    EXPECT_EQ (record->chopPoints.getSlots().getLatestIndex(), 1);
    // The slot to be written next differs from the latest one, so the next store does not
    // overwrite the value that the reader is about to take.
    EXPECT_EQ (record->chopPoints.getSlots().getWriteIndex(), 2);

    // No store comes before these calls: a reader that takes first must already find the same
    // bytes as the owner, not an unset slot.
    EXPECT_TRUE (sameBytes (record->chopPoints.take(), record->chopPoints.get()));
    EXPECT_TRUE (sameBytes (record->savedChops.take(), record->savedChops.get()));
    EXPECT_TRUE (sameBytes (record->chopFrames.take(), record->chopFrames.get()));
    EXPECT_TRUE (sameBytes (record->effectsRack.take(), record->effectsRack.get()));
}

TEST (ModelValues, SavedChopsFramesAndLanesHoldTheirDefaults)
{
    // The last element of each array is examined, which shows that the defaults reach the end of
    // the array and not just its first element.
    const auto pool = std::make_unique<Model::SavedChops>();
    const auto& chop = pool->chops.back();
    const auto frames = std::make_unique<Model::ChopFrames>();
    const auto& frame = frames->frames.back();
    const AutomationLane lane;

    // A default lane uses two of its points, and point 1 sits at position 100. Point 15 lies
    // beyond the count of 2 and stays at 0. The two chop fades start at -1, unlike the envelope
    // times, which start at 0, so 0 and the default can be told apart for a chop fade.
    expectDefaults ({
        field ("pool capacity", (int) pool->chops.size(), 20),
        field ("pool revision", pool->revision, 0),
        field ("id", chop.id, 0),
        field ("startPercent", chop.startPercent, 0.0),
        field ("endPercent", chop.endPercent, 0.0),
        field ("speedSemitoneOffset", chop.speedSemitoneOffset, 0.0f),
        field ("pitchSemitoneOffset", chop.pitchSemitoneOffset, 0.0f),
        field ("bpmPlusMinusOffset", chop.bpmPlusMinusOffset, 0.0f),
        field ("volumeDbOffset", chop.volumeDbOffset, 0.0f),
        field ("isReversed", chop.isReversed, false),
        field ("shouldLoop", chop.shouldLoop, false),
        field ("allowOverlap", chop.allowOverlap, false),
        field ("holdToSustain", chop.holdToSustain, false),
        field ("useTailFx", chop.useTailFx, false),
        field ("envelopeAttackSeconds", chop.envelopeAttackSeconds, 0.0f),
        field ("envelopeDecaySeconds", chop.envelopeDecaySeconds, 0.0f),
        field ("envelopeSustainLevel", chop.envelopeSustainLevel, 1.0f),
        field ("envelopeReleaseSeconds", chop.envelopeReleaseSeconds, 0.0f),
        field ("chopFadeInSeconds", chop.chopFadeInSeconds, -1.0f),
        field ("chopFadeOutSeconds", chop.chopFadeOutSeconds, -1.0f),
        field ("name length", (int) std::strlen (chop.name), 0),
        field ("playbackMode", chop.playbackMode, 0),
        field ("snapAutomationPoints", chop.snapAutomationPoints, true),
        field ("fullRangeAutomation", chop.fullRangeAutomation, false),
        field ("lane count", lane.count, 2),
        field ("lane point 1 position", lane.points[1].positionNormalized, 100.0f),
        field ("lane point 15 position", lane.points[15].positionNormalized, 0.0f),
        field ("frames capacity", (int) frames->frames.size(), 128),
        field ("frame startPercent", frame.startPercent, 0.0),
        field ("frame spanPercent", frame.spanPercent, 0.0),
        field ("frame lengthId", frame.lengthId, -1),
        field ("frame targetBpm", frame.targetBpm, 0.0f),
    });

    EXPECT_TRUE (lane.isDefault());

    // The four lanes of a chop must match a lane built on its own, so a chop may not give one of
    // them a different start.
    for (const auto* chopLane : { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane })
        EXPECT_TRUE (sameBytes (*chopLane, lane));
}

// Starts from an untouched lane and changes one thing per case, so each case shows that
// isDefault() looks at that property: the number of points, a value or a tension.
TEST (ModelValues, OnlyTheTwoFlatPointsMakeADefaultLane)
{
    struct Case { const char* name; std::function<void (AutomationLane&)> edit; bool isDefault; };

    // The third point also raises the count to 3, because a default lane counts two points and the
    // new one would otherwise lie outside them.
    const std::vector<Case> cases {
        { "untouched",      [] (AutomationLane&) {},                                             true },
        { "third point",    [] (AutomationLane& l) { l.points[2] = { 50.0f, 3.0f, 0.0f }; l.count = 3; }, false },
        { "raised end",     [] (AutomationLane& l) { l.points[1].value = 1.0f; },               false },
        { "curved start",   [] (AutomationLane& l) { l.points[0].tension = 0.5f; },             false },
    };

    for (const auto& c : cases)
    {
        // A new lane for each case keeps one edit from carrying over into the next.
        AutomationLane lane;
        c.edit (lane);
        EXPECT_EQ (lane.isDefault(), c.isDefault) << c.name;
    }
}

// Names are stored as UTF-8 in a fixed array, so the limit counts bytes and not characters. A cut
// in the middle of a character would leave text that is no longer valid UTF-8.
TEST (ModelValues, ASavedChopNameIsCutAtACharacterBoundary)
{
    struct Case { const char* name; std::string text; std::string stored; };

    const std::string sixtyThree (63, 'a');
    // The two-byte character would take bytes 63 and 64, and 63 is the limit. Keeping byte 63
    // would store a lone lead byte, so the whole character goes and 62 letters remain.
    const std::string sixtyTwoAndUmlaut = std::string (62, 'a') + "\xc3\xa4";   // 64 bytes

    const std::vector<Case> cases {
        { "short",                 "Kick",                      "Kick" },
        { "exactly 63 bytes",      sixtyThree,                  sixtyThree },
        { "one byte too long",     sixtyThree + "b",            sixtyThree },
        { "two-byte char at edge", sixtyTwoAndUmlaut,           std::string (62, 'a') },
    };

    for (const auto& c : cases)
    {
        SavedChop chop;
        chop.setName (c.text.c_str());
        EXPECT_EQ (std::string (chop.name), c.stored) << c.name;
        // The last byte of the array has to be the terminator even for the longest name, as strlen
        // and the std::string above read until they meet one.
        EXPECT_EQ (chop.name[SavedChop::nameCapacity - 1], '\0') << c.name;
    }
}

// Names the fields that mark a value as not analysed, so that a failure says which one is wrong,
// and then checks the bytes as a whole.
TEST (ModelValues, ADefaultChopPointsValueHasNoAnalysis)
{
    const auto points = std::make_unique<Model::ChopPoints>();

    EXPECT_FALSE (points->analysisValid);
    EXPECT_EQ (points->numRealTransients, 0);
    EXPECT_EQ (points->numRealSpaceyPoints, 0);
    EXPECT_EQ (points->comboStamp, 0);
    EXPECT_EQ (points->revision, 0);

    for (const auto& combo : points->stemCombos)
        EXPECT_EQ (combo.mask, 0);

    // Covers the fields not named above, including the contents of the arrays.
    EXPECT_EQ (countNonZeroBytes (*points), 0);
}

// Floats are compared exactly. That works because both sides start as the same float literal and
// are widened to double in the same way: 0.2f against 0.2f matches, while 0.2f against the double
// 0.2 would not.
TEST (ModelValues, TheEffectsRackHoldsEveryDefault)
{
    const Model::EffectsRack r;
    const auto& t = r.tail;

    expectDefaults ({
        field ("FilterMode", r.FilterMode, 0), field ("FilterCutoffHz", r.FilterCutoffHz, 3000.0f),
        field ("FilterResonance", r.FilterResonance, 2.91f),
        field ("DistortionType", r.DistortionType, 0), field ("DistortionDrive", r.DistortionDrive, 0.3f),
        field ("DistortionMix", r.DistortionMix, 0.99f),
        field ("ChorusRate", r.ChorusRate, 1.0f), field ("ChorusDepth", r.ChorusDepth, 0.25f), field ("ChorusMix", r.ChorusMix, 0.5f),
        field ("DelayTimeMs", r.DelayTimeMs, 250.0f), field ("DelayFeedback", r.DelayFeedback, 0.65f),
        field ("DelayMix", r.DelayMix, 0.2f), field ("DelayLowCutHz", r.DelayLowCutHz, 150.0f),
        field ("DelayHighCutHz", r.DelayHighCutHz, 8000.0f),
        field ("ReverbSize", r.ReverbSize, 0.99f), field ("ReverbDamping", r.ReverbDamping, 0.8f),
        field ("ReverbWidth", r.ReverbWidth, 0.55f), field ("ReverbMix", r.ReverbMix, 0.15f),
        field ("ReverbType", r.ReverbType, 0), field ("ReverbLowCutHz", r.ReverbLowCutHz, 300.0f),
        field ("ReverbHighCutHz", r.ReverbHighCutHz, 8000.0f), field ("ReverbSpringCount", r.ReverbSpringCount, 2),
        field ("ReverbSpringBass", r.ReverbSpringBass, 0.5f), field ("ReverbSpringTreble", r.ReverbSpringTreble, 0.5f),
        field ("ReverbPlateDecay", r.ReverbPlateDecay, 0.5f), field ("ReverbPlateDamp", r.ReverbPlateDamp, 0.5f),
        field ("ReverbPlateWidth", r.ReverbPlateWidth, 1.0f), field ("ReverbShimmerShift", r.ReverbShimmerShift, 12),
        field ("ReverbShimmerAmount", r.ReverbShimmerAmount, 0.5f), field ("ReverbShimmerDecay", r.ReverbShimmerDecay, 0.6f),
        field ("ReverbShimmerDamp", r.ReverbShimmerDamp, 0.4f),
        field ("EqBand0FreqHz", r.EqBand0FreqHz, 20.0f), field ("EqBand1FreqHz", r.EqBand1FreqHz, 150.0f),
        field ("EqBand2FreqHz", r.EqBand2FreqHz, 300.0f), field ("EqBand3FreqHz", r.EqBand3FreqHz, 600.0f),
        field ("EqBand4FreqHz", r.EqBand4FreqHz, 1200.0f), field ("EqBand5FreqHz", r.EqBand5FreqHz, 2500.0f),
        field ("EqBand6FreqHz", r.EqBand6FreqHz, 5000.0f), field ("EqBand7FreqHz", r.EqBand7FreqHz, 20000.0f),
        field ("EqLowBandType", r.EqLowBandType, 0), field ("EqHighBandType", r.EqHighBandType, 0),
        field ("EqLowBandSlope", r.EqLowBandSlope, 0), field ("EqHighBandSlope", r.EqHighBandSlope, 0),
        field ("CompressorThresholdDb", r.CompressorThresholdDb, -18.0f), field ("CompressorRatio", r.CompressorRatio, 4.0f),
        field ("CompressorAttackMs", r.CompressorAttackMs, 10.0f), field ("CompressorReleaseMs", r.CompressorReleaseMs, 150.0f),
        field ("CompressorMakeupDb", r.CompressorMakeupDb, 0.0f), field ("CompressorMix", r.CompressorMix, 1.0f),
        field ("TapeSatDrive", r.TapeSatDrive, 0.3f), field ("TapeSatToneHz", r.TapeSatToneHz, 12000.0f),
        field ("TapeSatMix", r.TapeSatMix, 0.3f),
        field ("PhaserRate", r.PhaserRate, 0.4f), field ("PhaserDepth", r.PhaserDepth, 0.6f),
        field ("PhaserCentreHz", r.PhaserCentreHz, 800.0f), field ("PhaserFeedback", r.PhaserFeedback, 0.3f),
        field ("PhaserMix", r.PhaserMix, 0.5f),
        field ("FlangerRate", r.FlangerRate, 0.25f), field ("FlangerDepth", r.FlangerDepth, 0.7f),
        field ("FlangerFeedback", r.FlangerFeedback, 0.5f), field ("FlangerMix", r.FlangerMix, 0.5f),
        field ("FreqShiftHz", r.FreqShiftHz, 0.0f), field ("FreqShiftMix", r.FreqShiftMix, 1.0f),
        field ("TremoloRate", r.TremoloRate, 9.6f), field ("TremoloDepth", r.TremoloDepth, 0.85f),
        field ("AutoPanRate", r.AutoPanRate, 1.0f), field ("AutoPanDepth", r.AutoPanDepth, 0.34f),
        field ("LoFiRateHz", r.LoFiRateHz, 4400.0f),
        field ("AirEnhancerMidAmount", r.AirEnhancerMidAmount, 0.0f), field ("AirEnhancerHighAmount", r.AirEnhancerHighAmount, 0.0f),
        field ("AirEnhancerLink", r.AirEnhancerLink, false), field ("AirEnhancerTrimDb", r.AirEnhancerTrimDb, 0.0f),
        field ("BitCrushAmount", r.BitCrushAmount, 0.0f), field ("FormantSemitones", r.FormantSemitones, 0.0f),
        field ("NoiseWhite", r.NoiseWhite, 0.0f), field ("NoiseDust", r.NoiseDust, 0.0f), field ("NoiseStatic", r.NoiseStatic, 0.0f),
        field ("TailApplyToReverb", t.TailApplyToReverb, true), field ("TailApplyToDelay", t.TailApplyToDelay, true),
        field ("TailDuck", t.TailDuck, 0.85f), field ("TailAttackMs", t.TailAttackMs, 10.0f),
        field ("TailHoldMs", t.TailHoldMs, 0.0f), field ("TailReleaseMs", t.TailReleaseMs, 250.0f),
        field ("TailDryLevel", t.TailDryLevel, 1.0f), field ("TailMode", t.TailMode, 1),
        field ("TailEnvFloorDb", t.TailEnvFloorDb, -20.0f),
        field ("SelectedEffectKey", r.SelectedEffectKey, 0), field ("revision", r.revision, 0),
    });

    // The tables hold pointers to members, so r.*table[band] reads the named field of that band.
    // Gain and Q have the same default in all bands and need no rows of their own above.
    for (int band = 0; band < Model::EffectsRack::numEqBands; ++band)
    {
        EXPECT_EQ (r.*Model::EffectsRack::eqBandGainDb[(size_t) band], 0.0f) << "band " << band;
        EXPECT_EQ (r.*Model::EffectsRack::eqBandQ[(size_t) band], 0.71f) << "band " << band;
    }

    // Ties the frequency table to the named fields: entry 7 must lead to EqBand7FreqHz, whose
    // default of 20000 differs from those of the other bands.
    EXPECT_EQ (r.*Model::EffectsRack::eqBandFreqHz[7], 20000.0f);
}

// Three separate things are checked: which effects run, in which order they stand and which are
// shown. An effect can be shown while its enabled flag is off, as all eight shown here are.
TEST (ModelValues, ADefaultRackRunsNothingButShowsEightEffectsInTheDefaultOrder)
{
    const Model::EffectsRack rack;
    using namespace Model;

    for (int type = 0; type < numEffectTypes; ++type)
        EXPECT_FALSE (*rack.getEnabledFlag (type)) << "effect " << type;

    // The valid types run from 0 to numEffectTypes - 1. The first number on either side must give
    // a null pointer, so a caller with an unchecked type has to test the result before reading
    // through it.
    EXPECT_EQ (rack.getEnabledFlag (numEffectTypes), nullptr);
    EXPECT_EQ (rack.getEnabledFlag (-1), nullptr);

    // The list holds each number from 0 to 17 once. An edit has to keep it that way, or one effect
    // would appear twice and another would be missing from the order.
    const std::array<int, numEffectTypes> order { 16, 5, 14, 6, 13, 15, 7, 1, 0, 8, 9, 2, 10, 11, 12, 17, 3, 4 };
    EXPECT_EQ (rack.OrderKeys, order);

    // Collects the shown types by rising type number, so the expected list below follows the type
    // numbers and not the order checked above.
    std::vector<int> shown;
    for (int type = 0; type < numEffectTypes; ++type)
        if (rack.ShownKeys[(size_t) type])
            shown.push_back (type);

    EXPECT_EQ (shown, (std::vector<int> { effectFilter, effectDistortion, effectChorus, effectDelay,
                                          effectReverb, effectTapeSat, effectTremolo, effectAutoPan }));
}

TEST (ModelValues, ProcessorWideValuesHoldTheirConstructionDefaults)
{
    // These are the values straight after construction. Booting the processor can change them: the
    // stop key is 0 here, but the processor test finds the spacebar after boot.
    const Model::SamplerEngineConfig config;
    const Model::ClickTrack click;
    const MidiMapping mapping;

    expectDefaults ({
        field ("chopFadeInSeconds", config.chopFadeInSeconds.load(), 0.0f),
        field ("chopFadeOutSeconds", config.chopFadeOutSeconds.load(), 0.005f),
        field ("declickFadeSeconds", config.declickFadeSeconds.load(), 0.015f),
        field ("loopCrossfadeSeconds", config.loopCrossfadeSeconds.load(), 0.003f),
        field ("retriggerCrossfadeSeconds", config.retriggerCrossfadeSeconds.load(), 0.005f),
        field ("click enabled", click.enabled.load(), false),
        field ("click bpm", click.bpm.load(), 120.0f),
        field ("click volume", click.volume.load(), 0.6f),
        field ("performance polyphony", Model::PerformancePolyphony().isPolyphonic.load(), false),
        field ("force MIDI hold", Model::PerformanceForceMidiHold().isEnabled.load(), true),
        field ("play with DAW", Model::PerformancePlayWithDaw().isEnabled.load(), false),
        field ("bypass spacebar", Model::PerformanceBypassSpacebar().isEnabled.load(), false),
        field ("stop key", Model::StopKey().key.load(), 0),
    });

    // An unbound entry uses -1 for cc because 0 is a valid MIDI controller number; the valid
    // numbers run from 0 to 127.
    for (const auto& binding : mapping.bindings)
        expectDefaults ({ field ("source", binding.source, 0), field ("cc", binding.cc, -1),
                          field ("channel", binding.channel, 0), field ("flags", binding.flags, 0) });
}

//==============================================================================
TEST (ModelValues, AScalarCopyCopiesEveryField)
{
    // Both fields get values unlike their defaults of 0 and false, so a copy that leaves one out
    // is noticed.
    Model::Key key;
    key.originalKey = 9;
    key.isMinor = true;

    // Copy construction and assignment are separate functions and can differ, so both are tried. A
    // std::atomic member cannot be copied by itself, which means that a type holding one has to
    // copy it field by field, and a new field must be added there too.
    const Model::Key copy = key;
    Model::Key assigned;
    assigned = key;

    // The cast makes both pointers const; a braced list in a range-for needs elements of one type.
    for (const Model::Key* k : { &copy, static_cast<const Model::Key*> (&assigned) })
    {
        EXPECT_EQ (k->originalKey.load(), 9);
        EXPECT_TRUE (k->isMinor.load());
    }

    Model::SamplerEngineConfig config;
    config.retriggerCrossfadeSeconds = 0.25f;
    Model::SamplerEngineConfig configCopy;
    configCopy = config;
    EXPECT_EQ (configCopy.retriggerCrossfadeSeconds.load(), 0.25f);
    // A field that was not set must arrive with its default and not as zero.
    EXPECT_EQ (configCopy.chopFadeOutSeconds.load(), 0.005f);
}

// The revision belongs to the owner: store() ignores the number inside the given value and sets
// the current one plus 1. Storing a value that carries 7 when the owner is at 2 gives 3, so an old
// or foreign value can neither turn the count back nor make it jump.
TEST (ModelValues, AStoreAdvancesTheOwnersRevisionWhateverTheValueCarried)
{
    auto record = std::make_unique<TrackRecord>();

    struct Case { const char* name; int storesBefore; int carried; int expected; };

    const std::vector<Case> cases {
        { "pool: 7 into 2",         2, 7, 3 },
        { "points: 0 into 9",       9, 0, 10 },
        { "first store",            0, 0, 1 },
        { "carried equals current", 4, 4, 5 },
    };

    for (const auto& c : cases)
    {
        PublishedValue<Model::SavedChops> pool;

        // Storing the current value back raises the revision by one each time, which brings the
        // pool to the wanted starting point.
        for (int i = 0; i < c.storesBefore; ++i)
            pool.store (pool.get());

        // If the starting revision were wrong, the expected numbers below would mean nothing, so
        // the test stops here.
        ASSERT_EQ (pool.get().revision, c.storesBefore) << c.name;

        auto value = std::make_unique<Model::SavedChops>();
        value->revision = c.carried;
        // The count and the id show that the contents arrive along with the new revision.
        value->count = 1;
        value->chops[0].id = 42;
        pool.store (*value);

        EXPECT_EQ (pool.get().revision, c.expected) << c.name;
        // The reader's side must carry the advanced revision too, as a reader that compares
        // revisions would otherwise miss the change.
        EXPECT_EQ (pool.take().revision, c.expected) << c.name;
        EXPECT_EQ (pool.take().chops[0].id, 42) << c.name;
    }

    // The same rule for every large value of a record.
    auto points = std::make_unique<Model::ChopPoints>();
    points->revision = 100;
    // Nine stores that carry 100 bring a fresh record to 9. The tenth carries 0 and must give 10.
    for (int i = 0; i < 9; ++i)
        record->chopPoints.store (*points);
    points->revision = 0;
    record->chopPoints.store (*points);
    EXPECT_EQ (record->chopPoints.get().revision, 10);

    Model::EffectsRack rack;
    rack.ReverbMix = 0.4f;
    rack.revision = 55;
    record->effectsRack.store (rack);
    // The record was at revision 0, so its first store makes it 1 despite the 55 passed in.
    // Setting the local copy to 1 lets all remaining bytes be compared at once.
    rack.revision = 1;
    EXPECT_TRUE (sameBytes (record->effectsRack.take(), rack)) << "only the revision differs from what was given";
}

// The first case has both a name and a file, which proves the order between them. The file name is
// shown without its folder and extension, and the letter counts from A, so track 8 gives I.
TEST (ModelValues, ATrackIsShownByItsNameElseItsFileElseItsLetter)
{
    struct Case { const char* name; int track; const char* displayName; const char* lastImport; const char* shown; };

    const std::vector<Case> cases {
        { "display name wins",  4, "Vox",  "/music/loop.wav",       "Vox" },
        { "file name",          4, "",     "/music/Break Beat.wav", "Break Beat" },
        { "letter of track 0",  0, "",     "",                      "Audio Track A" },
        { "letter of track 8",  8, "",     "",                      "Audio Track I" },
    };

    for (const auto& c : cases)
    {
        auto record = std::make_unique<TrackRecord>();
        // An empty text has to count as not set, or the later cases would show an empty name
        // instead of moving on to the file or the letter.
        record->storeDisplayName ({ c.displayName });
        record->lastImportPath.set (c.lastImport);
        EXPECT_EQ (record->getShownName (c.track), juce::String (c.shown)) << c.name;
    }
}

TEST (ModelValues, TheLastImportedFileKeepsWholeCharactersOfLongTexts)
{
    LastImportedFile file;
    file.set ("Loop.wav", "/music/Loop.wav");
    EXPECT_EQ (file.getFileName(), "Loop.wav");
    EXPECT_EQ (file.getFilePath(), "/music/Loop.wav");

    // 254 ASCII bytes and then a two-byte character: only 255 bytes fit before the terminator.
    const auto longName = juce::String::repeatedString ("a", 254) + juce::String::fromUTF8 ("\xc3\xa4.wav");
    // Setting again replaces both texts: the earlier path must be gone. For the name, 254 + 2
    // bytes make 256, one more than fits, so the character is dropped whole, and the .wav after it
    // is lost as well.
    file.set (longName, {});

    EXPECT_EQ (file.getFileName(), juce::String::repeatedString ("a", 254));
    EXPECT_TRUE (file.getFilePath().isEmpty());
}
