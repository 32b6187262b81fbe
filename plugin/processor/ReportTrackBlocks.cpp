/*
 * Describes the tracks as text, one block function per subject, each looping over all tracks and
 * writing into a memory stream. Larger model values are first copied whole into heap buffers that
 * the loop reuses, then formatted from the copy, while single settings and meters are loaded
 * directly as relaxed atomics. perTrackBlock is the widest: it joins savedChopSummary for each
 * pooled chop with the effect chain, whose enabled entries get their settings from
 * effectParameters. The helpers at the top decide what is worth printing, so that untouched chops
 * and disabled effects stay short.
 */
#include "ReportTrackBlocks.h"

#include "ReportFormats.h"

#include "core/EffectRegistry.h"

#include <cmath>
#include <cstring>
#include <memory>

using namespace ReportFormats;

namespace
{
// Passes the sign flag for zero as well, while the formant value in effectParameters passes it
// only above zero.
juce::String offset (float value)   { return signedFixed (value, 1, value >= 0.0f); }

// Lane counts are worth printing in mode 2, which the summary calls "auto", or once a lane holds
// more than two entries: a count of 2 alone is not enough, a count of 3 is.
bool automationCountsDue (const SavedChop& chop)
{
    return chop.playbackMode == 2
        || chop.speedLane.count > 2 || chop.pitchLane.count > 2
        || chop.tempoLane.count > 2 || chop.volumeLane.count > 2;
}

// A neutral envelope has zero attack, decay and release and a sustain of 1. A negative chop fade
// means that the global one is inherited, so only a fade of its own that differs counts: with a
// global fade-out of 0.005, a chop value of -1 or 0.005 adds nothing, while 0.02 makes the
// envelope due.
bool envelopeDue (const SavedChop& chop, float globalFadeIn, float globalFadeOut)
{
    return chop.envelopeAttackSeconds > 0.0f || chop.envelopeDecaySeconds > 0.0f
        || chop.envelopeReleaseSeconds > 0.0f || chop.envelopeSustainLevel < 1.0f
        || (chop.chopFadeInSeconds >= 0.0f && chop.chopFadeInSeconds != globalFadeIn)
        || (chop.chopFadeOutSeconds >= 0.0f && chop.chopFadeOutSeconds != globalFadeOut);
}

// The name of an effect type; empty outside the catalogue.
juce::String effectName (int type)
{
    // The lookup comes first so that getName is asked only about a type the catalogue has.
    return EffectRegistry::find (type) != nullptr ? EffectRegistry::getName (type) : juce::String();
}

// A type without an enabled flag gives a null pointer and counts as off, so perTrackBlock prints
// it without settings.
bool effectEnabled (const Model::EffectsRack& rack, int type)
{
    const auto* flag = rack.getEnabledFlag (type);
    return flag != nullptr && *flag;
}

// The slope matters only for type 0, where 1 gives "C24" and any other value "C12". The other
// types ignore it.
juce::String eqEndBand (int type, int slope)
{
    if (type == 0)
        return slope == 1 ? "C24" : "C12";

    return type == 1 ? "S" : "B";
}

// Counts the bands that change the sound. An end band of type 0 is judged by its frequency, the
// others by their gain. With the low band of type 0 at 80 Hz, band 3 at -2 dB and the rest at 0 dB
// with a high band of type 1, the result is 2.
int activeEqBands (const Model::EffectsRack& rack)
{
    const float gains[] { rack.EqBand0GainDb, rack.EqBand1GainDb, rack.EqBand2GainDb, rack.EqBand3GainDb,
                          rack.EqBand4GainDb, rack.EqBand5GainDb, rack.EqBand6GainDb, rack.EqBand7GainDb };
    // Works on the absolute gain, so a cut of -3 dB counts like a boost, and the 0.01 dB margin
    // keeps rounding residue from counting.
    const auto boosted = [] (float gain) { return std::abs (gain) > 0.01f; };
    int count = 0;

    // At type 0 the low band counts only above 20.5 Hz: at 20 Hz it is treated as being at rest,
    // whatever its gain says.
    if (rack.EqLowBandType == 0 ? rack.EqBand0FreqHz > 20.5f : boosted (gains[0]))
        ++count;

    // Only bands 1 to 6. The two end bands have their own tests before and after, and including
    // them here would count them twice.
    for (int band = 1; band < 7; ++band)
        if (boosted (gains[band]))
            ++count;

    // The mirror of the low end: at type 0 the band is at rest from 19999.5 Hz upwards and counts
    // below that.
    if (rack.EqHighBandType == 0 ? rack.EqBand7FreqHz < 19999.5f : boosted (gains[7]))
        ++count;

    return count;
}

// Anything but 1 or 2 reads "LP", including numbers that are no known mode.
juce::String filterMode (int mode)
{
    return mode == 1 ? "HP" : mode == 2 ? "BP" : "LP";
}
}

namespace ReportTrackBlocks
{
// Returns one bracketed item with a leading space, so that the caller can append items without
// separators. `position` is printed as given; the caller passes it counted from 1. The global
// fades serve only to tell whether the chop's own fades differ.
juce::String savedChopSummary (const SavedChop& chop, int position, float globalFadeIn, float globalFadeOut)
{
    // Both answers are used twice: to decide whether the chop gets an item at all, and whether
    // that part of the item is written.
    const auto counts = automationCountsDue (chop);
    const auto envelope = envelopeDue (chop, globalFadeIn, globalFadeOut);
    const auto due = chop.playbackMode != 0
                  || chop.speedSemitoneOffset != 0.0f || chop.pitchSemitoneOffset != 0.0f
                  || chop.bpmPlusMinusOffset != 0.0f || chop.volumeDbOffset != 0.0f
                  || chop.isReversed || chop.holdToSustain || chop.fullRangeAutomation || counts || envelope;

    // A chop with nothing changed adds no text, yet the caller's pool count still includes it, so
    // fewer items than the count is normal.
    if (! due)
        return {};

    juce::String item;
    item << " [" << position
         << ": spd" << offset (chop.speedSemitoneOffset)
         << " pit" << offset (chop.pitchSemitoneOffset)
         << " bpm" << offset (chop.bpmPlusMinusOffset)
         << " vol" << offset (chop.volumeDbOffset);

    if (chop.isReversed)          item << " rev";
    if (chop.holdToSustain)       item << " hold";
    if (chop.fullRangeAutomation) item << " full";

    // Mode 0 and numbers above 2 both read "simple". Since any nonzero mode makes the item due, a
    // chop with such a number still shows up, under that word.
    item << (chop.playbackMode == 1 ? " adv" : chop.playbackMode == 2 ? " auto" : " simple");

    // Once the counts are due all four lanes are listed, so a lane with few entries can be
    // compared with the one that brought them in.
    if (counts)
        item << "(s" << chop.speedLane.count << " p" << chop.pitchLane.count
             << " t" << chop.tempoLane.count << " v" << chop.volumeLane.count << ")";

    if (envelope)
    {
        // Times are stored in seconds and the sustain as a fraction, but printed as milliseconds
        // and percent: 0.25 s becomes 250 and a sustain of 0.5 becomes 50.
        const float attack = chop.envelopeAttackSeconds * 1000.0f;
        const float decay = chop.envelopeDecaySeconds * 1000.0f;
        const float sustain = chop.envelopeSustainLevel * 100.0f;
        const float release = chop.envelopeReleaseSeconds * 1000.0f;

        // A negative fade-out prints "inh" for inherited instead of a number, following the same
        // rule as envelopeDue. An own value of 0.02 is given as 20 ms.
        item << " {a" << plain (attack) << " d" << plain (decay) << " s" << plain (sustain) << " r" << plain (release)
             << " fo" << (chop.chopFadeOutSeconds < 0.0f ? juce::String ("inh") : fixed (chop.chopFadeOutSeconds * 1000.0f, 1))
             << "}";
    }

    return item << "]";
}

// Returns the settings behind a "*", which marks an effect as enabled in the chain. The function
// doesn't look at the enabled flag itself: perTrackBlock asks effectEnabled first and calls this
// only when it is on.
juce::String effectParameters (const Model::EffectsRack& r, int type)
{
    juce::String p;

    // Every type has its case (a missing one does not compile); a number outside the types has none.
    switch ((Model::EffectType) type)
    {
        case Model::effectFilter:
            p << "*(" << filterMode (r.FilterMode) << " " << plain (r.FilterCutoffHz) << "Hz Q" << fixed (r.FilterResonance, 2) << ")";
            break;
        case Model::effectDistortion:
            p << "*(" << (r.DistortionType == 0 ? "Soft" : "Hard") << " drv" << fixed (r.DistortionDrive, 2) << " mix" << fixed (r.DistortionMix, 2) << ")";
            break;
        case Model::effectChorus:
            p << "*(" << fixed (r.ChorusRate, 2) << "Hz dep" << fixed (r.ChorusDepth, 2) << " mix" << fixed (r.ChorusMix, 2) << ")";
            break;
        case Model::effectDelay:
            p << "*(" << plain (r.DelayTimeMs) << "ms fb" << fixed (r.DelayFeedback, 2) << " mix" << fixed (r.DelayMix, 2) << ")";
            break;
        case Model::effectReverb:
            p << "*(sz" << fixed (r.ReverbSize, 2) << " dmp" << fixed (r.ReverbDamping, 2) << " mix" << fixed (r.ReverbMix, 2) << ")";
            break;
        case Model::effectEq:
            p << "*(" << activeEqBands (r) << " active bands, lo" << eqEndBand (r.EqLowBandType, r.EqLowBandSlope)
                << " hi" << eqEndBand (r.EqHighBandType, r.EqHighBandSlope) << ")";
            break;
        case Model::effectCompressor:
            p << "*(thr" << fixed (r.CompressorThresholdDb, 1) << " rat" << fixed (r.CompressorRatio, 1)
                << " atk" << fixed (r.CompressorAttackMs, 1) << " rel" << plain (r.CompressorReleaseMs)
                << " mk" << fixed (r.CompressorMakeupDb, 1) << " mix" << fixed (r.CompressorMix, 2) << ")";
            break;
        case Model::effectTapeSat:
            p << "*(drv" << fixed (r.TapeSatDrive, 2) << " tone" << plain (r.TapeSatToneHz) << " mix" << fixed (r.TapeSatMix, 2) << ")";
            break;
        case Model::effectPhaser:
            p << "*(" << fixed (r.PhaserRate, 2) << "Hz dep" << fixed (r.PhaserDepth, 2) << " ctr" << plain (r.PhaserCentreHz)
                << " fb" << fixed (r.PhaserFeedback, 2) << " mix" << fixed (r.PhaserMix, 2) << ")";
            break;
        case Model::effectFlanger:
            p << "*(" << fixed (r.FlangerRate, 2) << "Hz dep" << fixed (r.FlangerDepth, 2) << " fb" << fixed (r.FlangerFeedback, 2)
                << " mix" << fixed (r.FlangerMix, 2) << ")";
            break;
        case Model::effectFreqShift:
            // The plus is written here because the number is passed on bare. A negative shift
            // brings its own minus, and zero gets the plus.
            p << "*(" << (r.FreqShiftHz >= 0.0f ? "+" : "") << plain (r.FreqShiftHz) << "Hz mix" << fixed (r.FreqShiftMix, 2) << ")";
            break;
        case Model::effectTremolo:
            p << "*(" << fixed (r.TremoloRate, 1) << "Hz dep" << fixed (r.TremoloDepth, 2) << ")";
            break;
        case Model::effectAutoPan:
            p << "*(" << fixed (r.AutoPanRate, 1) << "Hz dep" << fixed (r.AutoPanDepth, 2) << ")";
            break;
        case Model::effectLoFi:
            p << "*(rate" << plain (r.LoFiRateHz) << "Hz)";
            break;
        case Model::effectAir:
            p << "*(mid" << fixed (r.AirEnhancerMidAmount, 2) << " high" << fixed (r.AirEnhancerHighAmount, 2)
                << (r.AirEnhancerLink ? " link" : "") << " trim" << fixed (r.AirEnhancerTrimDb, 1) << "dB)";
            break;
        case Model::effectBitCrush:
            p << "*(crush" << truncatedPercent (r.BitCrushAmount) << "%)";
            break;
        case Model::effectFormant:
            p << "*(" << signedFixed (r.FormantSemitones, 1, r.FormantSemitones > 0.0f) << "st)";
            break;
        case Model::effectNoise:
            p << "*(wht" << truncatedPercent (r.NoiseWhite) << "% dst" << truncatedPercent (r.NoiseDust)
                << "% sta" << truncatedPercent (r.NoiseStatic) << "%)";
            break;
        // The count is an enumerator too and so needs a case. A default label instead would stop
        // the compiler from reporting an effect type that has no case.
        case Model::numEffectTypes:
            break;
    }

    return p;
}

// Writes three lines per track: the settings with the chop summaries, the effects shown, and the
// effects in chain order.
juce::String perTrackBlock (const SessionModel& session, const std::array<bool, numTracks>& trackHasAudio)
{
    // The global fades are loaded once, before the loop, so that the chops of all tracks are
    // compared with the same pair of values.
    const auto globalFadeIn = session.samplerEngineConfig.chopFadeInSeconds.load (std::memory_order_relaxed);
    const auto globalFadeOut = session.samplerEngineConfig.chopFadeOutSeconds.load (std::memory_order_relaxed);
    // Each value is copied whole before it is read; the copies live on the heap (a pool is ~90 kB).
    auto chops = std::make_unique<Model::SavedChops>();
    auto rack = std::make_unique<Model::EffectsRack>();
    juce::MemoryOutputStream text;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto& track = session.tracks[(size_t) t];
        *chops = track.savedChops.get();
        *rack = track.effectsRack.get();
        const auto mode = track.triggerMode.mode.load (std::memory_order_relaxed);

        text << "\nTrack " << (t + 1) << ": Audio=" << yesNo (trackHasAudio[(size_t) t])
             << " Pool=" << chops->count;

        // "Pool" prints the stored count as it is, but the loop clamps it to the array: a negative
        // count lists nothing and one above the capacity stops at the last slot.
        for (int i = 0; i < juce::jlimit (0, Model::SavedChops::capacity, chops->count); ++i)
            text << savedChopSummary (chops->chops[(size_t) i], i + 1, globalFadeIn, globalFadeOut);

        text << " ChopCount=" << track.chopCount.chopCount.load (std::memory_order_relaxed)
             << " Voices=" << (track.polyphony.isPolyphonic.load (std::memory_order_relaxed) ? "Poly" : "Mono")
             << " Trigger=" << (mode == 2 ? "Hybrid" : mode == 1 ? "Gate" : "Shot")
             << " Velocity=" << onOff (track.velocityToVolume.enabled.load (std::memory_order_relaxed))
             << " AutoRoundTempo=" << onOff (track.autoRoundTempo.enabled.load (std::memory_order_relaxed))
             << " Import=" << orWord (privatePath (track.lastImportPath.get()), "(none)")
             << " DisplayName=" << orWord (track.displayName.get(), "(none)");

        juce::StringArray shown;

        // This list follows the order of the type numbers, while the "FX" line below follows
        // OrderKeys, so the two may name the same effects in a different order.
        for (int type = 0; type < EffectRegistry::numTypes; ++type)
            if (rack->ShownKeys[(size_t) type])
                shown.add (effectName (type));

        text << "\n  FX Shown: " << (shown.isEmpty() ? juce::String ("(none)") : shown.joinIntoString (", "))
             << "\n  FX: ";

        for (size_t slot = 0; slot < rack->OrderKeys.size(); ++slot)
        {
            const auto type = rack->OrderKeys[slot];

            // The separator goes before each slot but the first, giving "A > B > C". Disabled
            // effects stay in the chain by name alone, so their place remains visible.
            if (slot > 0)
                text << " > ";

            text << effectName (type);

            if (effectEnabled (*rack, type))
                text << effectParameters (*rack, type);
        }
    }

    return text.toString();
}

// Frames are numbered from 0 here, unlike the saved chops, which savedChopSummary and
// savedChopPoolBlock number from 1.
juce::String chopFrameBlock (const SessionModel& session)
{
    auto frames = std::make_unique<Model::ChopFrames>();
    juce::MemoryOutputStream text;

    for (int t = 0; t < numTracks; ++t)
    {
        *frames = session.tracks[(size_t) t].chopFrames.get();
        text << "\n  Track " << (t + 1) << ": Count=" << frames->count << ", Revision=" << frames->revision;

        for (int i = 0; i < juce::jlimit (0, Model::ChopFrames::capacity, frames->count); ++i)
        {
            const auto& frame = frames->frames[(size_t) i];
            // The end isn't stored but worked out and capped at the end of the audio: a start of
            // 90 with a span of 25 prints 100, not 115. The literal must stay a double, because
            // std::min needs both arguments to have the same type.
            text << "\n    [" << i << "] Start=" << fixed (frame.startPercent, 4)
                 << "%, Span=" << fixed (frame.spanPercent, 4)
                 << "%, End=" << fixed (std::min (frame.startPercent + frame.spanPercent, 100.0), 4)
                 << "%, LengthId=" << frame.lengthId
                 << ", TargetBpm=" << fixed (frame.targetBpm, 2);
        }
    }

    return text.toString();
}

// Start and end are two separate relaxed loads, so nothing here ties them to the same write.
juce::String gapSpanBlock (const SessionStatus& status)
{
    juce::MemoryOutputStream text;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto& span = status.lastClickedGapSpan[(size_t) t];
        text << "\n  Track " << (t + 1) << ": Start=" << fixed (span.startPercent.load (std::memory_order_relaxed), 4)
             << "%, End=" << fixed (span.endPercent.load (std::memory_order_relaxed), 4) << "%";
    }

    return text.toString();
}

juce::String compressorMeterBlock (const SessionStatus& status)
{
    constexpr int ringLength = CompressorMeterRings::ringLength;
    // Masking equals taking the remainder only when the length is a power of two, so another
    // length must fail to compile.
    static_assert ((ringLength & (ringLength - 1)) == 0, "the newest entry is taken from the cursor's low bits");
    juce::MemoryOutputStream text;

    for (int t = 0; t < numTracks; ++t)
    {
        const auto& meter = status.compressorMeterRings.tracks[(size_t) t];
        const auto cursor = meter.writtenIndex();
        // The cursor points past the newest entry, so one is subtracted before masking. With a
        // ring of 64, a cursor of 130 gives 129 & 63 = 1, and a cursor of 0 wraps to slot 63,
        // which stays inside the ring even before the first write.
        const auto newest = (cursor - 1) & (ringLength - 1);

        text << "\n  Track " << (t + 1) << ": In=" << fixed (meter.levelAt (newest), 1)
             << " dB, GR=" << fixed (meter.gainAt (newest), 1) << " dB, Cursor=" << cursor;
    }

    return text.toString();
}

// Lists each chop of the pools, changed or not, with its span and the number of others it
// overlaps. perTrackBlock shows the changed settings instead.
juce::String savedChopPoolBlock (const SessionModel& session)
{
    auto chops = std::make_unique<Model::SavedChops>();
    juce::MemoryOutputStream text;

    for (int t = 0; t < numTracks; ++t)
    {
        *chops = session.tracks[(size_t) t].savedChops.get();
        // The clamped count bounds both the outer loop and the overlap search, while the heading
        // prints the stored one.
        const auto n = juce::jlimit (0, Model::SavedChops::capacity, chops->count);
        text << "\n  Track " << (t + 1) << ": " << chops->count << " saved (revision " << chops->revision << ")";

        for (int i = 0; i < n; ++i)
        {
            const auto& chop = chops->chops[(size_t) i];
            int overlaps = 0;

            // The comparisons are strict, so chops that only touch don't overlap: 0-25 and 25-50
            // count nothing, but a third at 20-30 overlaps both and reads 2. The chop skips itself
            // by index, not by id, so exact duplicates count each other.
            for (int j = 0; j < n; ++j)
                if (j != i && chop.startPercent < chops->chops[(size_t) j].endPercent
                           && chop.endPercent > chops->chops[(size_t) j].startPercent)
                    ++overlaps;

            // The name is a fixed character array that may be filled to its last byte without a
            // terminator. strnlen keeps the read inside the array in that case.
            text << "\n    " << (i + 1) << " id=" << chop.id << " [" << fixed (chop.startPercent, 3)
                 << "% to " << fixed (chop.endPercent, 3) << "%] overlaps=" << overlaps
                 << " \"" << juce::String::fromUTF8 (chop.name, (int) strnlen (chop.name, sizeof (chop.name))) << "\"";
        }
    }

    return text.toString();
}

// Gives the number of busy slots, then one item for each. Slot 2 playing saved chop 4 on the first
// track reads "1 [2: t1 pool 4]": the track is counted from 1, the slot and chop indices are
// printed as stored.
juce::String polySlotList (const SessionStatus& status)
{
    juce::String items;
    int used = 0;

    for (size_t s = 0; s < status.voiceDisplay.slots.size(); ++s)
    {
        const auto& slot = status.voiceDisplay.slots[s];
        // Kept in a local so that the test for a free slot, marked by a negative track, and the
        // printed number use the same load.
        const auto track = slot.track.load (std::memory_order_relaxed);

        if (track < 0)
            continue;

        ++used;
        items << " [" << (int) s << ": t" << (track + 1);

        if (slot.isSaved.load (std::memory_order_relaxed))
            items << " pool " << slot.savedIndex.load (std::memory_order_relaxed);
        else
            items << " visible " << slot.chopIndex.load (std::memory_order_relaxed);

        items << "]";
    }

    return used == 0 ? juce::String ("none") : juce::String (used) + items;
}

// Lists plain MIDI note numbers in rising order, so a held C major triad from 60 reads "60 64 67".
juce::String heldNoteList (const SessionStatus& status)
{
    juce::StringArray notes;

    for (int note = 0; note < SessionStatus::numMidiNotes; ++note)
        if (status.heldNotes[(size_t) note].load (std::memory_order_relaxed))
            notes.add (juce::String (note));

    return notes.isEmpty() ? juce::String ("none") : notes.joinIntoString (" ");
}
}
