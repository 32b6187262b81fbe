#pragma once

#include <gtest/gtest.h>

#include <vector>

// A table of defaults to check: each row a field's name, its value and the value it should have.
struct Default
{
    const char* name;
    double actual;
    double expected;
};

template <typename Value>
Default field (const char* name, Value actual, Value expected)
{
    return { name, (double) actual, (double) expected };
}

inline void expectDefaults (const std::vector<Default>& rows)
{
    for (const auto& row : rows)
        EXPECT_EQ (row.actual, row.expected) << row.name;
}
