#pragma once

#include "shared/stems/StemHelperProtocol.h"

#include <juce_core/juce_core.h>

// The helper's one way to the plug-in: protocol lines on a private copy of the standard output it
// was started with, whole and never interleaved, and the immediate ends of the process. Nothing
// else the process (or a library it loads) prints reaches the plug-in.
//
// Any thread may call these; each line is written under one lock.
namespace StemSeparation::StemHelperOutput
{
    // Keeps a close-on-exec copy of descriptor 1 for the protocol lines and points descriptor 1
    // at /dev/null. Called once, before any other thread starts.
    void takeOverStandardOutput();

    // Writes linePrefix + text + line feed. A line that cannot be written ends the process with
    // peerGone: nobody is listening any more.
    void emitLine (const juce::String& text);

    // Writes "error <code> <message>" (line breaks in the message become spaces) and ends the
    // process with code.
    [[noreturn]] void failWith (StemHelperExitCode code, const juce::String& message);

    // Ends the process at once: no destructor, exit handler or stream flush runs, and the kernel
    // gives back the gate, the mappings and the memory.
    [[noreturn]] void quitNow (StemHelperExitCode code);

    // "error <code> <message>", the message on one line.
    juce::String errorLineText (StemHelperExitCode code, const juce::String& message);
}
