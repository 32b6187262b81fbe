#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the display itself shows, read back from the X server on a connection of this function's
// own: the screen's pixels under a window, with whatever lies over it. A view painted into an image
// shows what the framework would draw; this shows what a producer sees, so a window that was never
// repainted after another closed over it shows the other's leftovers here and nowhere else.
// Returns a null image when the display or the window cannot be read.
//
// Threads: any (the connection is this call's own).
juce::Image readScreenPixelsOf (juce::ComponentPeer& peer);

