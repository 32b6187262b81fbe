#pragma once

#include "processor/PluginProcessor.h"
#include "support/ViewContextRig.h"

// What the editor builds for its views, over a real processor and its engine: an undo history and
// the hint slot, the editing commands, the screen state, a tick of its own (which drives only the
// views built over `context`) and a stand-in for the editor window.
struct ProcessorViewContext
{
    explicit ProcessorViewContext (PluginProcessor& p) : processor (p) {}

    PluginProcessor& processor;
    juce::UndoManager undo;
    HintText hint;
    EditingCommands commands { processor, processor, undo, hint, processor.editingServices, processor.engine->getRequests() };
    ScreenState screen;
    ViewTick tick { processor.engine->getStatusSnapshot() };
    ViewContextRig::StubEditor editorWindow;
    ViewContext context { processor, processor, commands, processor.engine->getRequests(), tick.frame(), processor.peakService,
                          processor.dialogs, screen, tick, editorWindow };
};
