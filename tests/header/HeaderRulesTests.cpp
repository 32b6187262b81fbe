/*
 * Checks the header's value functions through tables of inputs and expected results, with no
 * component or real clock; the smoothing gets its time as an argument. The stem cases that need a
 * state build a TrackStemState from a selection, a separation status and a flag telling whether
 * the run was speculative, meaning nobody asked for it. That state answers for the pill and the
 * buttons and is also what StemStatusText turns into a hint. Its initialisers are positional, so a
 * new field in the middle would shift these tables.
 */
#include "ui/header/SeparationProgressSmoothing.h"
#include "ui/header/StemStatusText.h"
#include "ui/header/TrackHeaderTexts.h"
#include "ui/header/TrackStemState.h"

#include "core/StemSelectionCode.h"

#include <gtest/gtest.h>

// The header's pure rules: value texts, the stem selection's normalisation and the row it makes,
// the stem status texts and the pill's smoothing.

TEST (HeaderTexts, ValuesAndKeysReadAsTheHeaderWritesThem)
{
    EXPECT_EQ (TrackHeaderTexts::bpmText (120.0f), "120.00");
    EXPECT_EQ (TrackHeaderTexts::bpmText (92.456f), "92.46");

    struct Key { int key; const char* text; };
    // Keys wrap by twelve in both directions: 13 is read as 1, -12 as 0 and -1 as 11. A bare %
    // would leave -1 negative in C++, so the negative rows guard the lookup. Spelling is part of
    // the contract too, a sharp for 1 and a flat for 10.
    for (const auto& c : { Key { 0, "C maj/min" }, Key { -1, "B maj/min" }, Key { 13, "C# maj/min" }, Key { 10, "Bb maj/min" }, Key { -12, "C maj/min" } })
        EXPECT_EQ (TrackHeaderTexts::keyText (c.key), c.text) << c.key;

    struct Value { float value; const char* text; };
    // The sign is written even for zero, so +0.0 is expected and not 0.0; one decimal is kept for
    // whole steps as well.
    for (const auto& c : { Value { 0.0f, "+0.0" }, Value { 2.5f, "+2.5" }, Value { -12.0f, "-12.0" }, Value { 24.0f, "+24.0" }, Value { -0.3f, "-0.3" } })
        EXPECT_EQ (TrackHeaderTexts::signedValueText (c.value), c.text) << c.value;
}

// A stored selection is either a plain stem number (1 vocals, 2 drums, 3 other, 4 bass) or 16 plus
// bits (1 vocals, 2 drums, 4 other, 8 bass). The bits follow the stem numbers, so 16 + 4 shrinks
// to 3 and 16 + 8 to 4. Normalising gives a choice one spelling: a set of one becomes its number,
// and an empty, full or out-of-range code becomes 0, the full mix.
TEST (HeaderStems, StoredSelectionsNormaliseAsTheTableSays)
{
    struct Case { int stored, normalised; };
    const Case cases[] = {
        { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 },
        { 16 + 1, 1 }, { 16 + 2, 2 }, { 16 + 4, 3 }, { 16 + 8, 4 },        // one bit: that stem's number
        { 16 + 3, 19 }, { 16 + 10, 26 }, { 16 + 7, 23 }, { 16 + 14, 30 },  // two or three bits stay
        { 16, 0 }, { 16 + 15, 0 },                                         // none or all four: the full mix
        { -1, 0 }, { 5, 0 }, { 15, 0 }, { 32, 0 }, { 1000, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (normaliseStemSelection (c.stored), c.normalised) << c.stored;
}

// What is chosen and what plays are separate inputs, since the engine can lag behind the choice or
// fall back to the full mix. With 26 chosen but 2 playing, DRUMS is lit and BASS stays dark. The
// pill needs a running separation that was asked for; dimming needs an unavailable engine or a
// track that is too long, whatever is chosen.
TEST (HeaderStems, TheRowFollowsTheStatusAndTheSelection)
{
    struct Case { const char* name; int status; bool speculative; int selection, playing; bool pill, dimmed; std::array<bool, 4> lit; };
    // Lit in button order VOCALS, DRUMS, BASS, OTHER: what the engine plays, not what was chosen.
    const Case cases[] = {
        { "unavailable", TrackStemState::unavailable, false, 2, 2, false, true, { false, true, false, false } },
        { "too long", JobFlags::stemsTooLong, true, 0, 0, false, true, { false, false, false, false } },
        { "separating for a click", JobFlags::stemsRunning, false, 1, 1, true, false, { true, false, false, false } },
        { "separating in the background", JobFlags::stemsRunning, true, 0, 0, false, false, { false, false, false, false } },
        { "ready, drums and bass", JobFlags::stemsDone, false, 16 + 2 + 8, 16 + 2 + 8, false, false, { false, true, true, false } },
        { "bass alone written as a set", JobFlags::stemsDone, false, normaliseStemSelection (16 + 8), 4, false, false, { false, false, true, false } },
        { "other", JobFlags::stemsReleased, false, 3, 3, false, false, { false, false, false, true } },
        // The full mix plays after a failure, whatever was chosen: nothing is lit.
        { "failed, vocals chosen", JobFlags::stemsFailed, false, 1, 0, false, false, { false, false, false, false } },
        { "failed, a set chosen", JobFlags::stemsFailed, true, 16 + 2 + 8, 0, false, false, { false, false, false, false } },
        // A restore whose stems were not loaded plays the full mix: nothing is lit either.
        { "restored without the model, bass chosen", TrackStemState::unavailable, true, 4, 0, false, true, { false, false, false, false } },
        { "the model back, bass chosen, not loaded", JobFlags::stemsNone, true, 4, 0, false, false, { false, false, false, false } },
        { "drums and bass chosen, drums still playing", JobFlags::stemsReleased, false, 16 + 2 + 8, 2, false, false, { false, true, false, false } },
    };

    // Buttons run vocals, drums, bass, other, while the stem numbers put other at 3 and bass at 4,
    // so the last two cross. Passing the button index plus one would ask about the wrong one of
    // that pair.
    const int stemOfButton[] = { 1, 2, 4, 3 };

    for (const auto& c : cases)
    {
        // The state takes the selection first, while the table lists status and speculative before
        // it. Selection and status are both integers, so a swap here would still compile.
        TrackStemState state { c.selection, c.status, c.speculative, c.playing };
        EXPECT_EQ (state.pillShown(), c.pill) << c.name;
        EXPECT_EQ (state.buttonsDimmed(), c.dimmed) << c.name;

        for (int b = 0; b < 4; ++b)
            EXPECT_EQ (state.isStemActive (stemOfButton[b]), c.lit[(size_t) b]) << c.name << ", button " << b;
    }
}

// A failure is put on the pill if the separation was asked for, and a cache miss is put there even
// when speculative. A background failure for a missing model stays off it, though status and
// selection are the same; the kind makes the difference.
TEST (HeaderStems, ThePillTellsOfFailuresTheProducerMeets)
{
    using Kind = StemFailure::Kind;
    struct Case { const char* name; int status; bool speculative; Kind kind; bool onPill; };
    const Case cases[] = {
        { "a separation asked for failed", JobFlags::stemsFailed, false, Kind::modelMissing, true },
        { "a background separation failed", JobFlags::stemsFailed, true, Kind::modelMissing, false },
        { "a restored track's stems not in the cache", JobFlags::stemsFailed, true, Kind::notInCache, true },
        { "running", JobFlags::stemsRunning, false, Kind::none, false },
        { "done", JobFlags::stemsDone, true, Kind::none, false },
    };

    for (const auto& c : cases)
    {
        TrackStemState state { 1, c.status, c.speculative };
        state.failure.kind = c.kind;
        EXPECT_EQ (state.failureOnPill(), c.onPill) << c.name;
    }

    EXPECT_EQ (StemFailure::pillText (Kind::notInCache), "STEMS NOT IN CACHE");
}

// The cache's misses on the pill, each apart and in the words its hint starts with: not in the
// cache, made by another model, refused by the cache reader.
TEST (HeaderStems, CacheRefusalAndAnotherModelOnThePillInTheHintsWords)
{
    using Kind = StemFailure::Kind;
    struct Case { Kind kind; const char* reason; const char* pill; const char* hintStart; };
    // The reason starts in lower case; at the head of a hint its first letter is raised and a
    // clause on what was not loaded is added. For a refused stem that clause names the track's
    // stems, where the other two just say they.
    const Case cases[] = {
        { Kind::notInCache, "this track's stems are not in the session's stem cache", "STEMS NOT IN CACHE",
          "This track's stems are not in the session's stem cache, so they were not loaded." },
        { Kind::cacheOfAnotherModel, "another model made this track's cached stems", "STEMS MADE BY ANOTHER MODEL",
          "Another model made this track's cached stems, so they were not loaded." },
        { Kind::cacheRefused, "the cached drums stem could not be used: its file changed after it was cached", "CACHED STEMS NOT USED",
          "The cached drums stem could not be used: its file changed after it was cached, so the track's stems were not loaded." },
    };

    for (const auto& c : cases)
    {
        TrackStemState state { 4, JobFlags::stemsFailed, true };
        state.failure = { c.kind, c.reason, {} };
        EXPECT_TRUE (state.failureOnPill()) << c.pill << ": nobody asked, but the chosen stems are not heard";
        EXPECT_EQ (StemFailure::pillText (c.kind), c.pill);

        // Stem 0 asks for the pill's own text and 4 for the button of the chosen bass; the two
        // must open alike, whatever follows.
        for (const auto stem : { 0, 4 })
            EXPECT_TRUE (StemStatusText::forStem (state, 0, stem).startsWith (c.hintStart)) << StemStatusText::forStem (state, 0, stem);
    }
}

// A separation that waits says for what in place of its progress: another track's (named by its
// letter) or another window's; once it runs, its progress again.
TEST (HeaderStems, WaitingSeparationsSayWhatTheyWaitFor)
{
    // A waitingFor that names a track counts from 1, so 3 is track C, although the rig's track
    // indexes start at 0. Another window and no wait have constants of their own in the same
    // field.
    struct Case { const char* name; int waitingFor; bool speculative; int stem; const char* text; };
    const Case cases[] = {
        { "behind track C, the pill", 3, false, 0,
          "Separating this track into vocals, drums, bass, and other instruments, waiting for track C's separation. "
          "Full playback keeps working while it processes. Click to cancel." },
        { "behind another window, in the background", JobFlags::stemWaitAnotherWindow, true, 2,
          "Preparing this track's stems in the background, waiting for another window's separation. Click to play the drums as soon as they are ready." },
        { "its turn came", JobFlags::stemWaitNone, false, 0,
          "Separating this track into vocals, drums, bass, and other instruments, 12% done. "
          "Full playback keeps working while it processes. Click to cancel." },
    };

    for (const auto& c : cases)
    {
        TrackStemState state { 2, JobFlags::stemsRunning, c.speculative };
        state.waitingFor = c.waitingFor;
        EXPECT_EQ (state.waiting(), c.waitingFor != JobFlags::stemWaitNone) << c.name;
        // 12 is passed in all three rows, but the percentage is written in the last alone: a wait
        // takes its place in the sentence.
        EXPECT_EQ (StemStatusText::forStem (state, 12, c.stem), c.text) << c.name;
    }

    // The field still holds 3 after the run is done; waiting() must weigh the status too, or a
    // finished track would seem queued.
    TrackStemState done { 2, JobFlags::stemsDone, false };
    done.waitingFor = 3;
    EXPECT_FALSE (done.waiting()) << "only a separation that has not run waits";
}

// Words come in the buttons' order, not in that of the bits: 16 + 4 + 8 holds other on the lower
// bit, yet reads bass first. The last two names are joined by "and", earlier ones by a comma.
TEST (HeaderStems, SelectionsAreDescribedInListingOrder)
{
    struct Case { int selection; const char* words; };
    const Case cases[] = {
        { 0, "full track" }, { 1, "vocals" }, { 3, "other instruments" }, { 4, "bass" },
        { 16 + 1 + 2, "vocals and drums" }, { 16 + 2 + 8, "drums and bass" },
        { 16 + 1 + 2 + 8, "vocals, drums and bass" }, { 16 + 4 + 8, "bass and other instruments" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StemStatusText::describeStemSelection (c.selection), c.words) << c.selection;

    EXPECT_EQ (StemStatusText::stemDisplayName (2), "drums");
    EXPECT_EQ (StemStatusText::stemDisplayName (3), "other instruments");
}

// The number in a row's name is the rank of its rule, and the first rule that fits gives the text,
// so unavailable wins over a chosen stem and 42 %. Rules 7 to 9 look at what plays, the fourth
// value of the state. Rows that leave it out have nothing playing, so a chosen bass that is not
// loaded still reads as a stem to split.
TEST (HeaderStems, StatusTextsFollowTheRulesInOrder)
{
    const int drumsAndBass = 16 + 2 + 8;
    // Stem 0 stands for the pill and 1 to 4 for the buttons' stems. The percent is handed over
    // raw, so 130 must come out as 100 and -5 as 0.
    struct Case { const char* rule; TrackStemState state; int percent, stem; juce::String text; };
    const Case cases[] = {
        { "1 unavailable beats everything", { 1, TrackStemState::unavailable, false }, 42, 1,
          "Stem separation unavailable. Install the stem separation engine and Demucs model to split tracks into vocals, drums, bass, and other instruments." },
        { "1 also for the pill", { 0, TrackStemState::unavailable, true }, 0, 0,
          "Stem separation unavailable. Install the stem separation engine and Demucs model to split tracks into vocals, drums, bass, and other instruments." },
        { "2 background, a button", { 0, JobFlags::stemsRunning, true }, 42, 2,
          "Preparing this track's stems in the background, 42% done. Click to play the drums as soon as they are ready." },
        { "2 background, the pill", { 0, JobFlags::stemsRunning, true }, 42, 0,
          "Preparing this track's stems in the background, 42% done. Full playback is unaffected." },
        { "3 separating, clamped above", { 1, JobFlags::stemsRunning, false }, 130, 0,
          "Separating this track into vocals, drums, bass, and other instruments, 100% done. Full playback keeps working while it processes. Click to cancel." },
        { "3 separating, clamped below", { 1, JobFlags::stemsRunning, false }, -5, 3,
          "Separating this track into vocals, drums, bass, and other instruments, 0% done. Full playback keeps working while it processes. Click to cancel." },
        { "4 the pill when nothing runs", { 0, JobFlags::stemsDone, false }, 100, 0,
          "Separation cancelled. Full playback is unaffected. Click a stem to split this track again." },
        { "5 too long", { 1, JobFlags::stemsTooLong, false }, 0, 1,
          "This track is too long to separate into stems. Full playback is unaffected." },
        { "6 failed, the chosen stem (not heard)", { 1, JobFlags::stemsFailed, false }, 0, 1,
          "Separation failed. Full playback is unaffected. Click a stem to try again." },
        { "6 failed, another stem", { 1, JobFlags::stemsFailed, false }, 0, 2,
          "Separation failed. Full playback is unaffected. Click a stem to try again." },
        { "7 in a layered set", { drumsAndBass, JobFlags::stemsDone, false, drumsAndBass }, 0, 4,
          "Playing the drums and bass. Click to hear the full track. Ctrl-click to take the bass out." },
        { "8 alone", { 2, JobFlags::stemsDone, false, 2 }, 0, 2,
          "Playing the drums only. Click to turn isolation off and hear the full track. Ctrl-click another stem to layer it." },
        { "9 outside the set", { drumsAndBass, JobFlags::stemsDone, false, drumsAndBass }, 0, 1,
          "Play the vocals only. Ctrl-click to add the vocals to the drums and bass." },
        { "9 another stem alone", { 2, JobFlags::stemsNone, false, 2 }, 0, 3,
          "Play the other instruments only. Ctrl-click to add the other instruments to the drums." },
        { "10 ready", { 0, JobFlags::stemsDone, false }, 0, 3,
          "Play the other instruments only, then Ctrl-click more stems to layer them." },
        { "10 released", { 0, JobFlags::stemsReleased, false }, 0, 1,
          "Play the vocals only, then Ctrl-click more stems to layer them." },
        { "11 no stems yet", { 0, JobFlags::stemsNone, false }, 0, 3,
          "Split this track and hear just the other instruments." },
        { "11 chosen but not loaded: nothing plays", { 4, JobFlags::stemsNone, true }, 0, 4,
          "Split this track and hear just the bass." },
        { "11 another stem while the chosen one is not loaded", { 4, JobFlags::stemsNone, true }, 0, 1,
          "Split this track and hear just the vocals." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StemStatusText::forStem (c.state, c.percent, c.stem), c.text) << c.rule;
}

TEST (HeaderStems, FailuresAndMissingFilesAreToldInWords)
{
    using Missing = StemComponents::Missing;
    using Kind = StemFailure::Kind;

    const auto failedWith = [] (StemFailure failure, int selection = 4, bool speculative = false)
    {
        TrackStemState state { selection, JobFlags::stemsFailed, speculative };
        state.failure = failure;
        return state;
    };
    // The check holds what is missing, a file name and a folder, and the hint is built from them:
    // htdemucs_fwd.bin and /p/ML both turn up in the words for missing weights.
    const auto unavailableFor = [] (StemComponents::Check missing)
    {
        TrackStemState state { 0, TrackStemState::unavailable, false };
        state.missing = missing;
        return state;
    };

    // The third field holds detail that no expected text contains, so it must not leak into a
    // hint. The model's reason is written to follow "Separation failed" and a colon; the cache's
    // becomes a sentence of its own.
    const StemFailure wrongModel { Kind::modelWrongShape, "the model in /p/ML is not one stem separation can use: it has 3 sources where 4 are needed", "detail" };
    const StemFailure notCached { Kind::notInCache, "this track's stems are not in the session's stem cache", "detail" };

    struct Case { const char* name; TrackStemState state; int stem; juce::String text; };
    // The pill's text differs from a button's in its ending alone, since a click on the pill puts
    // the failure away first. An empty failure drops the colon and the reason instead of leaving a
    // gap.
    const Case cases[] = {
        { "the pill of a failure the user asked for", failedWith (wrongModel), 0,
          "Separation failed: the model in /p/ML is not one stem separation can use: it has 3 sources where 4 are needed. "
          "Full playback is unaffected. Click to put this away, then click a stem to try again." },
        { "the chosen stem's button", failedWith (wrongModel), 4,
          "Separation failed: the model in /p/ML is not one stem separation can use: it has 3 sources where 4 are needed. "
          "Full playback is unaffected. Click a stem to try again." },
        { "another stem's button", failedWith (wrongModel), 1,
          "Separation failed: the model in /p/ML is not one stem separation can use: it has 3 sources where 4 are needed. "
          "Full playback is unaffected. Click a stem to try again." },
        { "a failure without words", failedWith ({}), 2, "Separation failed. Full playback is unaffected. Click a stem to try again." },
        { "a restored track without cached stems", failedWith (notCached, 4, true), 1,
          "This track's stems are not in the session's stem cache, so they were not loaded. Full playback is unaffected. "
          "Click a stem to separate the track again." },
        { "the model's weights missing", unavailableFor ({ Missing::modelBin, "htdemucs_fwd.bin", "/p/ML" }), 2,
          "Stem separation unavailable: the Demucs model file htdemucs_fwd.bin is missing or empty in /p/ML. Put the Demucs model's "
          "htdemucs_fwd.xml and htdemucs_fwd.bin there to split tracks into vocals, drums, bass, and other instruments; "
          "no restart is needed." },
        { "the runtime missing", unavailableFor ({ Missing::runtime, "libopenvino_c.so.2460", "/p/OpenVINO" }), 0,
          "Stem separation unavailable: the inference runtime libopenvino_c.so.2460 is not in /p/OpenVINO. Install the stem "
          "separation engine to split tracks into vocals, drums, bass, and other instruments; no restart is needed." },
        { "no product folder", unavailableFor ({ Missing::productFolder, {}, "/p" }), 1,
          "Stem separation unavailable: the folder /p, where the stem separation helper, its runtime and the model are looked "
          "for, does not exist. Install the stem separation engine to split tracks into vocals, drums, bass, and other "
          "instruments; no restart is needed." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StemStatusText::forStem (c.state, 0, c.stem), c.text) << c.name;

    EXPECT_EQ (StemFailure::pillText (Kind::modelWrongShape), "FAILED: WRONG MODEL");
    EXPECT_EQ (StemFailure::pillText (Kind::other), "SEPARATION FAILED");
}

// Between reports the shown value creeps on at the pace of the last two, by no more than the last
// step between them. From 10 at 0 ms to 20 at 2000 ms the pace is 200 ms a point: at 3000 ms 5
// points are added, and at 5000 ms the 15 due are held to 10, giving 30. An estimate stops at 99;
// 100 has to be reported.
TEST (HeaderPill, ProgressCreepsAtTheLastPaceByAtMostTheLastStep)
{
    SeparationProgressSmoothing smoothing;
    const auto running = JobFlags::stemsRunning;

    // Times are in milliseconds and need not start at 0. The rise from 0 to 10 in 700 ms sets no
    // pace: if it did, the third row would already have crept to 20 by 1500 ms.
    struct Step { const char* name; int track, status, reported; double at; int shown; };
    // One smoothing object lives through the rows, so their order matters. A report of 21 while 30
    // is shown went up from 20, so the run goes on and 30 holds. A report of 5 after 50 went down,
    // which starts over and shows 5, as a change of track does.
    const Step steps[] = {
        { "the separation starts at 0", 0, running, 0, -700.0, 0 },
        { "a first report shows at once", 0, running, 10, 0.0, 10 },
        { "no rate yet: it waits", 0, running, 10, 1500.0, 10 },
        { "the second report sets 200 ms per point", 0, running, 20, 2000.0, 20 },
        { "1000 ms later: 5 points on", 0, running, 20, 3000.0, 25 },
        { "3000 ms later: capped by the last step", 0, running, 20, 5000.0, 30 },
        { "a slower report never goes back", 0, running, 21, 9000.0, 30 },
        { "98 reported", 0, running, 98, 10000.0, 98 },
        { "a long wait stops at 99", 0, running, 98, 90000.0, 99 },
        { "100 reported shows 100", 0, running, 100, 90001.0, 100 },
        { "the end starts over", 0, JobFlags::stemsDone, 100, 90002.0, 100 },
        { "another track starts over from its value", 3, running, 40, 91000.0, 40 },
        { "back on track 0 starts over too", 0, running, 50, 92000.0, 50 },
        { "a report that went down starts over", 0, running, 5, 93000.0, 5 },
    };

    for (const auto& s : steps)
        EXPECT_EQ (smoothing.update (s.track, s.status, s.reported, s.at), s.shown) << s.name;
}
