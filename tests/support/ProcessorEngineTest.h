#pragma once

#include "processor/PluginProcessor.h"
#include "support/EngineTestBase.h"

#include <memory>

// An engine test that needs the processor around its engine: the host's audio callback with its
// MIDI path, the host's figures or the notifications the host receives.
class ProcessorEngineTest : public EngineTestBase
{
protected:
    RealtimeManager& engine() override { return *processor->engine; }

    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
};
