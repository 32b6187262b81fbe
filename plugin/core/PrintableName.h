#pragma once

#include <juce_core/juce_core.h>

// A file's name (or path) as a text may show it: control characters (a newline, say) written as
// escapes ("\n", "\x1b"), so that a name cannot forge a line or a field of a notice, a dialog or a
// report. Every text that shows a name the file system gave takes it through here.
juce::String printableName (const juce::String& name);
