#pragma once

#include "support/ViewContextRig.h"

// The editor as the frame views see it: the view rig under the names these tests use for the
// window, the project commands, the diagnostics text, the scales and the record of requests.
struct FakeShellHost : ViewContextRig
{
    juce::Component& editor = editorServices.window;
    ProjectCommands*& projectCommands = editorServices.projectCommands;
    juce::String& diagnostics = editorServices.diagnostics;
    int& storedScale = editorServices.storedScale;
    int& autoScale = editorServices.autoScale;
    int& fitsUpTo = editorServices.fitsUpTo;
    std::vector<juce::String>& calls = editorServices.calls;
};
