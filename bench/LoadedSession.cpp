/*
 * Overwrites a session with dense but repeatable content. After a reset, each track's values are
 * built as locals, filled completely and stored whole into the record, and the stem cache entries
 * are then written in place. One generator with a fixed seed feeds every draw, so adding, removing
 * or reordering a draw changes all the random values after it.
 */
#include "LoadedSession.h"

#include "state/EffectsRackStateTree.h"

void fillLoadedSession (SessionModel& session)
{
    session.resetToDefaultState();
    juce::Random random (7);

    // Overwrites every element without changing the list's length. Braces evaluate left to right,
    // which keeps the order of the draws fixed.
    const auto fill = [&random] (ChopPointList& list)
    {
        for (auto& point : list)
            point = { random.nextDouble() * 100.0, random.nextInt (64), random.nextDouble() * 100.0, random.nextBool(), false };
    };

    for (auto& record : session.tracks)
    {
        record.lastImportPath.set ("/home/producer/Music/Samples/Soul Loop 92 BPM.wav");
        record.displayName.set ("Soul Loop");

        Model::ChopPoints points;
        fill (points.points);
        fill (points.transientRanking);
        fill (points.spaceyRanking);
        points.analysisValid = true;

        for (size_t s = 0; s < (size_t) Model::ChopPoints::numStems; ++s)
        {
            fill (points.stemTransientRankings[s]);
            fill (points.stemSpaceyRankings[s]);
            points.stemRankingValid[s] = true;
        }

        // Each mask has at least two of the three lowest bits set (3 is 011, 7 is 111). The loop
        // indexes this array by combo, so it needs an entry for each element of stemCombos.
        const int masks[] = { 3, 5, 6, 7 };

        for (size_t c = 0; c < points.stemCombos.size(); ++c)
        {
            points.stemCombos[c].mask = masks[c];
            // Counts from 1, so every combo gets a distinct value and the last one the highest.
            points.stemCombos[c].lastUse = (unsigned int) c + 1;
            fill (points.stemCombos[c].transientRanking);
            fill (points.stemCombos[c].spaceyRanking);
        }

        record.chopPoints.store (points);

        Model::SavedChops saved;
        saved.count = Model::SavedChops::capacity;

        for (auto& chop : saved.chops)
        {
            // Start falls in 0 to 50 and end in 50 to 100, so a chop never runs backwards.
            chop.startPercent = random.nextDouble() * 50.0;
            chop.endPercent = 50.0 + random.nextDouble() * 50.0;
            chop.volumeDbOffset = random.nextFloat() * -6.0f;
            chop.setName ("Chop with a name");

            for (auto* lane : { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane })
            {
                lane->count = AutomationLane::capacity;

                // With 16 points the positions run from 0 to 93.75 in ascending order.
                for (int i = 0; i < lane->count; ++i)
                    lane->points[(size_t) i] = { (float) i * 6.25f, random.nextFloat() * 4.0f - 2.0f, random.nextFloat() - 0.5f };
            }
        }

        record.savedChops.store (saved);

        Model::ChopFrames frames;
        frames.count = Model::ChopFrames::capacity;

        for (auto& frame : frames.frames)
            frame = { random.nextDouble() * 90.0, random.nextDouble() * 10.0, 3, 92.0f };

        record.chopFrames.store (frames);

        // Every numeric attribute moved off its default (switches turn on), read back within range.
        auto rackTree = EffectsRackStateTree::createEffectsRackTree ({});

        for (int i = 0; i < rackTree.getNumProperties(); ++i)
        {
            const auto name = rackTree.getPropertyName (i);
            const auto text = rackTree.getProperty (name).toString();

            // Text such as a name is left alone, as is the version. The scale and offset together
            // move zero as well: 0 becomes 0.0123 and 100 becomes about 98.78.
            if (name.toString() != "version" && text.containsOnly ("0123456789.-e"))
                rackTree.setProperty (name, text.getDoubleValue() * 0.987654321 + 0.0123, nullptr);
        }

        Model::EffectsRack rack;
        EffectsRackStateTree::restoreEffectsRack (rackTree, rack);
        record.effectsRack.store (rack);
    }

    for (auto& cache : session.stemCacheTable)
    {
        cache.stemsSaved = true;
        cache.folderPath = "/home/producer/Documents/Tavik Sampler/Session 12345/Stems.nosync/Track 1";
        cache.identityKey = "0123456789abcdef0123456789abcdef";
        cache.OriginalFile = { 4410000, "0123456789abcdef0123456789abcdef", 44100.0, 1.0f };
    }

}
