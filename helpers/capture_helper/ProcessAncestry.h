#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace TavikCapture
{
// What the process tree tells about one process: its parent and the program it runs. Read from
// /proc by default; tests hand in a tree of their own.
struct ProcessAncestry
{
    std::function<int (int pid)> parentOf;                 // 0 when unknown
    std::function<juce::String (int pid)> programOf;       // the executable's file name, "" when unknown

    static ProcessAncestry fromProc();

    // The process that owns a stream played by pid: the farthest ancestor that still runs the same
    // program (a browser's audio process belongs to the browser), looking at most 12 processes up.
    int findOwner (int pid) const;
};
}
