#pragma once

#include "ProcessCensus.h"

#include <gtest/gtest.h>

// A test's promise that it leaves no child, no zombie and no thread behind. Taken before the work
// (a fixture's first base or member, a test body's first line), it checks when it goes, last of
// all, once everything the test made has gone.
struct NothingLeftBehind
{
    ProcessCensus::Snapshot census;

    NothingLeftBehind() = default;
    NothingLeftBehind (const NothingLeftBehind&) = delete;
    NothingLeftBehind& operator= (const NothingLeftBehind&) = delete;

    ~NothingLeftBehind()
    {
        EXPECT_EQ (census.describeLeft(), "") << "what the test started and left behind";
    }
};
