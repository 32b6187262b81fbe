/*
 * Checks the wording and small decisions behind the dialogs without opening a window: sizes, track
 * letters, the import message, the ranking a chop clear uses and the name a preset ends up with.
 * The cases sit in tables, and each loop streams the row's input or name so that a failure points
 * to its row. The rows stand alone except in the preset test, where the names saved earlier decide
 * the later ones.
 */
#include "commands/ChopClearing.h"
#include "core/ApplicationPaths.h"
#include "state/PresetStore.h"
#include "ui/dialogs/DialogsSection.h"

#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Only slot 0 gets a value, so the first percentage is enough to tell which ranking came back.
ChopPointList listOf (double first)
{
    ChopPointList list {};
    list[0].positionPercent = first;
    return list;
}
}

TEST (DialogTextTest, SizesLettersAndTheImportMessage)
{
    struct SizeRow { juce::int64 bytes; const char* text; };
    // Below 1024 the count is printed whole, with a singular for 1; from there it is divided and
    // shown to one decimal, so 1536 / 1024 gives 1.5 KB.
    const SizeRow sizes[] = {
        { 0, "0 bytes" }, { 1, "1 byte" }, { 1023, "1023 bytes" }, { 1024, "1.0 KB" }, { 1536, "1.5 KB" }, { 1048576, "1.0 MB" },
    };

    for (const auto& row : sizes)
        EXPECT_EQ (DialogsSection::sizeText (row.bytes), row.text) << row.bytes;

    struct LetterRow { int track; const char* letter; };
    // Tracks outside the range take the nearest end: -1 reads as A, and 12 as I, the same as 8.
    for (const auto& row : { LetterRow { -1, "A" }, LetterRow { 0, "A" }, LetterRow { 2, "C" }, LetterRow { 8, "I" }, LetterRow { 12, "I" } })
        EXPECT_EQ (ApplicationPaths::getTrackLetter (row.track), row.letter) << row.track;

    const juce::String plain ("Please wait while the audio is being imported.");
    const juce::String hd (" Using HD Resample.");
    const juce::String hint (" Enable fast resample in settings for instant import. This does not affect export quality.");

    struct ImportRow { const char* name; bool hdResample; int completed; juce::String expected; };
    const ImportRow imports[] = {
        { "no conversion",            false, 5, plain },
        { "HD, first import",         true,  0, plain + hd },
        { "HD, second import",        true,  1, plain + hd },
        { "HD after two completed",   true,  2, plain + hd + hint },
    };

    for (const auto& row : imports)
        EXPECT_EQ (DialogsSection::importMessage (row.hdResample, row.completed), row.expected) << row.name;
}

TEST (DialogTextTest, ClearChopsTakesTheRankingOfTheModeAndStemSelection)
{
    Model::ChopPoints points;
    points.transientRanking = listOf (0.1);
    points.spaceyRanking = listOf (0.2);
    points.stemTransientRankings[1] = listOf (0.3);
    points.stemSpaceyRankings[1] = listOf (0.4);
    points.stemRankingValid[1] = true;
    // Mask 5 is bits 0 and 2, so this slot belongs to stems 1 and 3 together.
    points.stemCombos[2].mask = 5;
    points.stemCombos[2].spaceyRanking = listOf (0.5);
    points.stemCombos[3].mask = 5;   // a later slot with the same set is never reached
    points.stemCombos[3].spaceyRanking = listOf (0.9);

    constexpr int transient = Model::ChopMode::transient, spacey = Model::ChopMode::spacey;

    struct Row { const char* name; int mode; int stems; double first; };
    // A selection of 16 or more carries a bit mask on top of 16: 16 + 2 has only bit 1 set, which
    // is stem 2, so it reads the same list as plain 2. Stem 3 has no valid ranking and falls back
    // to the full mix of the same mode.
    const Row rows[] = {
        { "full mix, transient",                 transient, 0,       0.1 },
        { "full mix, spacey",                    spacey,    0,       0.2 },
        { "stem 2 with its ranking, spacey",     spacey,    2,       0.4 },
        { "stem 2 with its ranking, transient",  transient, 2,       0.3 },
        { "stem 3 without a ranking",            spacey,    3,       0.2 },
        { "one stem as a set (bit of stem 2)",   spacey,    16 + 2,  0.4 },
        { "two stems with a matching slot",      spacey,    16 + 5,  0.5 },
        { "two stems without a slot",            spacey,    16 + 3,  0.2 },
        { "all four stems: the full mix",        transient, 16 + 15, 0.1 },
        { "no stem in the set: the full mix",    transient, 16,      0.1 },
        { "out of range: the full mix",          spacey,    40,      0.2 },
    };

    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (ChopClearing::rankingFor (points, row.mode, row.stems)[0].positionPercent, row.first) << row.name;
}

TEST (DialogTextTest, PresetNamesAreCleanedAndNumberedAsTheSaveDialogHandsThemOver)
{
    ScopedTemporaryHome home;
    auto session = std::make_unique<SessionModel>();
    PresetStore store (home.getHome().getChildFile ("Presets"), "tvp");

    struct Row { const char* typed; const char* saved; };
    // The rows share one folder, so their order matters: the second "Bass" meets the first and
    // becomes "Bass 2".
    const Row rows[] = {
        { "  Bass/Lead?  ", "BassLead" },
        { "Bass", "Bass" },
        { "Bass", "Bass 2" },
        { "Bass", "Bass 3" },
    };

    for (const auto& row : rows)
    {
        const auto outcome = store.saveUserPreset (*session, row.typed);
        // A failed save ends the test here, because the numbering of later rows depends on it.
        ASSERT_TRUE (outcome.attempted && outcome.result.wasOk()) << row.typed;
        EXPECT_EQ (outcome.savedName, row.saved) << row.typed;
    }
}
