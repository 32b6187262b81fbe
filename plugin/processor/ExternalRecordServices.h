#pragma once

#include "engine/block/CaptureMonitor.h"
#include "record/CaptureCompanionClient.h"
#include "record/CaptureInputSink.h"
#include "record/CaptureManager.h"
#include "record/CaptureRingMonitor.h"
#include "record/ExternalRecordHost.h"

class PluginProcessor;

// The processor's External Record session: the capture client, the ring and its monitor (which
// feeds the engine's input FIFO), the take and the hand-off of a finished take to the import. It
// lives as long as the processor; its posted completions run only while the processor does.
//
// Threads: the message thread; the monitor and take threads are the record layer's own.
class ExternalRecordServices final : public ExternalRecordHost
{
public:
    ExternalRecordServices (PluginProcessor& processor, CaptureMonitor& engineInput);
    ~ExternalRecordServices() override;

    CaptureCompanionClient& getCaptureClient() override   { return client; }
    CaptureManager& getCaptureManager() override          { return manager; }
    juce::String startCaptureSession() override;
    void endCaptureSession() override;
    bool importPendingTake (int track) override;

private:
    // The engine's input FIFO as the monitor's sink.
    struct EngineInput final : public CaptureInputSink
    {
        explicit EngineInput (CaptureMonitor& monitorToUse) : fifo (monitorToUse) {}

        int getFreeFrames() const noexcept override { return fifo.getFreeSpace(); }
        int write (const float* const* channels, int numChannels, int frames) noexcept override
        {
            return fifo.writeInput (channels, numChannels, frames);
        }
        void announceFormat (int sampleRate) noexcept override { fifo.announceFormat (sampleRate); }

        CaptureMonitor& fifo;
    };

    void takeFileReady (const juce::File& take);
    void takeEnded();

    PluginProcessor& processor;
    EngineInput engineInput;
    CaptureRingMonitor monitor;
    CaptureManager manager;
    CaptureCompanionClient client;

    JUCE_DECLARE_NON_COPYABLE (ExternalRecordServices)
};
