#include "engine/voice/WarmUpBudget.h"

#include <gtest/gtest.h>

namespace
{
// A clock the test moves: the pieces and the block's other work advance it by what they cost.
double clockNow = 0.0;
double readClock() noexcept { return clockNow; }

constexpr double blockSeconds = 64 / 48000.0;   // 1.33 ms
constexpr double piece = 1.1e-4;                 // 0.11 ms

struct Block
{
    double otherWork = 0.0;   // before the warm-ups
};

// Runs one block of the budget: the block's other work, then pieces of `pieceSeconds` while they
// fit (at most 100); returns how many ran.
int runBlock (WarmUpBudget& budget, double otherWork, double pieceSeconds)
{
    budget.beginBlock();
    budget.setBlockLength (64, 48000.0);
    clockNow += otherWork;
    int pieces = 0;

    while (pieces < 100 && budget.run ([pieceSeconds] { clockNow += pieceSeconds; }))
        ++pieces;

    budget.endBlock();
    return pieces;
}

WarmUpBudget measuredBudget()
{
    WarmUpBudget budget;
    budget.measureWith (&readClock);
    return budget;
}
}

TEST (WarmUpBudget, AQuietBlockGivesTheWarmUpsTheirShare)
{
    auto budget = measuredBudget();
    runBlock (budget, 0.0, piece);   // learns the pieces' cost

    const auto pieces = runBlock (budget, 0.0, piece);
    EXPECT_EQ (pieces, (int) (WarmUpBudget::warmUpShare * blockSeconds / piece));
    EXPECT_LE (budget.spentInBlock(), WarmUpBudget::warmUpShare * blockSeconds);
}

TEST (WarmUpBudget, WhatTheBlockTakesBesideThemIsLeftToIt)
{
    // The block's share with the warm-ups, less its other work, in pieces of 0.11 ms; a block whose
    // other work leaves no room gives one piece while that piece still leaves some of the block,
    // and none once it would not.
    struct Case
    {
        double otherWork;
        int pieces;
    };

    const Case cases[] = {
        { 0.3e-3, 5 },    // the warm-ups' own share binds: 0.6 ms
        { 0.6e-3, 3 },    // 0.96 ms - 0.6 ms
        { 0.95e-3, 1 },   // nothing left: one piece, as 1.06 ms stays below 90 % of the block
        { 1.15e-3, 0 },   // one piece would pass 90 %
    };

    for (const auto& c : cases)
    {
        auto budget = measuredBudget();
        runBlock (budget, c.otherWork, piece);
        runBlock (budget, c.otherWork, piece);
        EXPECT_EQ (runBlock (budget, c.otherWork, piece), c.pieces) << c.otherWork;
    }
}

TEST (WarmUpBudget, ASpikeOfOtherWorkIsForgottenOverTheFollowingBlocks)
{
    auto budget = measuredBudget();
    runBlock (budget, 1.2e-3, piece);
    EXPECT_EQ (runBlock (budget, 0.0, piece), 0) << "right after the spike nothing fits";

    int pieces = 0;

    for (int b = 0; b < 200; ++b)
        pieces = runBlock (budget, 0.0, piece);

    EXPECT_EQ (pieces, (int) (WarmUpBudget::warmUpShare * blockSeconds / piece));
}

TEST (WarmUpBudget, AnUnmeasuredBudgetOrBlockRunsEveryPiece)
{
    WarmUpBudget unmeasured;
    unmeasured.measured = false;
    EXPECT_EQ (runBlock (unmeasured, 1.2e-3, 1.0e-3), 100);

    // A block whose length is not known (no block entry ran) is not measured either.
    auto budget = measuredBudget();
    int pieces = 0;

    while (pieces < 10 && budget.run ([] { clockNow += 1.0e-3; }))
        ++pieces;

    EXPECT_EQ (pieces, 10);
}
