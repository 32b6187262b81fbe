#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a dialog as a child of the editor rather than a window of its own, so that it works inside
// a host's embedded plug-in window: always on top, drawn at the editor's scale (a transform),
// modal with the keyboard focus, centred on the editor and in front.
//
// Threads: the message thread.
void showAsEditorChild (juce::Component& editor, juce::Component& dialog, float scale);
