/*
 * Runs one stem separation as a conversation with a child program. runHelperJob checks the source,
 * starts the helper and hands over to runConversation, which goes through fixed stages: greeting,
 * turn, shared regions, audio in, progress, stems out. Commands and replies travel as text lines
 * over pipes while the audio lies in shared memory, so the order matters: this side fills the
 * input before the run line and reads the stems only after the done line. A failure leaves its
 * text in lastError, from which getLastFailure builds its answer; a cancellation leaves it empty.
 */
#include "StemHelperBackend.h"

#include "core/ApplicationPaths.h"
#include "core/StemComponents.h"
#include "platform/linux/SecureRandom.h"
#include "shared/stems/StemHelperProtocol.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace StemSeparation
{
namespace Protocol = StemHelperProtocol;

namespace
{
    // Samples of the source copied between two questions to the caller's cancel callback.
    constexpr int inputCopyChunk = 1 << 20;

    // A decimal number as C's atoi reads it: optional sign and leading digits, 0 without any.
    int leadingInteger (const juce::String& word)
    {
        // strtol stops at its own limits on overflow, and the clamp then keeps the cast to int
        // from wrapping. "12abc" gives 12, "abc" gives 0.
        const auto value = std::strtol (word.toRawUTF8(), nullptr, 10);
        return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
    }

    juce::String wordsAfterFirst (const juce::StringArray& tokens)
    {
        return tokens.joinIntoString (" ", 1);
    }

    void emptyBuffer (juce::AudioBuffer<float>& buffer)
    {
        // Assigning a new buffer gives the samples' memory back; clear() would only zero them.
        buffer = juce::AudioBuffer<float>();
    }
}

// The config is copied but the clock is held by reference, so the clock must outlive the backend.
StemHelperBackend::StemHelperBackend (const StemHelperConfig& configToUse, StemHelperClock& clockToUse)
    : config (configToUse), clock (clockToUse)
{
}

StemHelperBackend::~StemHelperBackend() = default;

bool StemHelperBackend::isAvailable (juce::String& reason) const
{
    using Missing = StemComponents::Missing;
    const StemComponents components { config.helperPath, config.openVinoRuntimePath, config.modelXmlPath, config.modelBinPath };

    // The cases are spelled out without a default, so a compiler can warn when Missing gains a
    // value. reason stays untouched when nothing is missing.
    switch (components.check().missing)
    {
        case Missing::none:
            return true;
        case Missing::helper:
            reason = "stem separation helper not installed at " + config.helperPath;
            return false;
        case Missing::runtime:
            reason = "OpenVINO runtime not installed at " + StemComponents::folderOf (config.openVinoRuntimePath);
            return false;
        case Missing::modelXml:
        case Missing::modelBin:
        case Missing::unsupportedSystem:
        case Missing::productFolder:
            break;
    }

    reason = "Demucs model files not installed at " + StemComponents::folderOf (config.modelXmlPath);
    return false;
}

StemProcessingIdentity StemHelperBackend::getIdentity() const
{
    return makeDemucsOpenVinoIdentity (config.modelDigest1, config.modelDigest2);
}

bool StemHelperBackend::separate (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                  StemSeparationResult& result, const ProgressCallback& progress,
                                  const CancelCallback& cancelled)
{
    return runHelperJob (source, sourceSampleRate, result, progress, cancelled, nullptr);
}

bool StemHelperBackend::separateConsumingSource (juce::AudioBuffer<float>&& source, double sourceSampleRate,
                                                 StemSeparationResult& result, const ProgressCallback& progress,
                                                 const CancelCallback& cancelled)
{
    // The source goes in twice: as the audio to read, and as the buffer the job may empty once the
    // helper has its copy.
    const auto separated = runHelperJob (source, sourceSampleRate, result, progress, cancelled, &source);
    // Covers the returns that come before the job empties the source itself, so the caller gets it
    // back empty on success, failure and cancellation alike.
    emptyBuffer (source);
    return separated;
}

bool StemHelperBackend::runHelperJob (const juce::AudioBuffer<float>& source, double sourceSampleRate,
                                      StemSeparationResult& result, const ProgressCallback& progress,
                                      const CancelCallback& cancelled, juce::AudioBuffer<float>* consumableSource)
{
    // Cleared first, because a cancelled job returns without writing a text and must not show the
    // previous job's failure.
    lastError.clear();
    helperError = {};

    // Written as a negated comparison so that a NaN rate is refused too; a test for <= 0.0 would
    // let it through.
    if (source.getNumChannels() < 1 || source.getNumSamples() < 2 || ! (sourceSampleRate > 0.0))
    {
        lastError = "empty separation source";
        return false;
    }

    if (cancelled())
        return false;

    // A source with more than two channels is cut to its first two; a mono source stays mono.
    const auto numChannels = juce::jmin (source.getNumChannels(), 2);
    const auto numFrames = source.getNumSamples();
    // The stems come back at 44100 Hz: 96000 frames at 48000 Hz make 88200. Computed in double, as
    // the product would overflow an int for all but short sources.
    const auto exactOutFrames = (double) numFrames * 44100.0 / sourceSampleRate;

    // Checked before rounding, so that no length overflows the conversion.
    if (exactOutFrames < 1.5)
    {
        lastError = "separation source too short";
        return false;
    }

    // From this value on, rounding to the nearest whole number would pass the largest int,
    // 2147483647.
    if (exactOutFrames >= 2147483647.5)
    {
        lastError = "separation source too long";
        return false;
    }

    const auto outFrames = (int) stemFramesFor (numFrames, sourceSampleRate);

    // The regions' names come from the kernel's random source: nobody can guess a name and
    // create it first.
    const auto jobId = juce::String (SecureRandom::hexDigits (Protocol::jobIdLength / 2));

    // Each random byte gives two hex digits, so any other length means there is no usable id to
    // name the regions with.
    if (jobId.length() != Protocol::jobIdLength)
    {
        lastError = "could not create the shared memory for the audio";
        return false;
    }

    // The helper learns the channel count and length here, before any region exists. The input
    // region is sized from the same two numbers, so both places must change together.
    const juce::StringArray arguments {
        Protocol::protocolOption, juce::String (config.protocolVersion),
        Protocol::parentPidOption, juce::String ((juce::int64) ::getpid()),
        Protocol::jobOption, jobId,
        Protocol::modelXmlOption, config.modelXmlPath,
        Protocol::modelBinOption, config.modelBinPath,
        Protocol::threadsOption, juce::String (juce::jmax (1, config.numThreads)),
        Protocol::sourceRateBitsOption, Protocol::sourceRateBitsText (sourceSampleRate),
        Protocol::sourceChannelsOption, juce::String (numChannels),
        Protocol::sourceFramesOption, juce::String (numFrames)
    };

    if (! StemComponents::isPresentFile (config.helperPath))
    {
        lastError = "helper not found at " + config.helperPath;
        return false;
    }

    // Ending the job (any return below) releases the regions and ends the helper.
    HelperJob job;

    if (! startHelper (job, config.helperPath, arguments))
        return false;

    return runConversation (job, source, numChannels, numFrames, outFrames, jobId,
                            result, progress, cancelled, consumableSource);
}

bool StemHelperBackend::runConversation (HelperJob& job, const juce::AudioBuffer<float>& source,
                                         int numChannels, int numFrames, int outFrames, const juce::String& jobId,
                                         StemSeparationResult& result, const ProgressCallback& progress,
                                         const CancelCallback& cancelled, juce::AudioBuffer<float>* consumableSource)
{
    // Reused for every line. A read that returns a line has put at least one word in it, so
    // tokens[0] can be used without a size check.
    juce::StringArray tokens;

    // The greeting, with our protocol number.
    if (! expectProtocolLine (job, cancelled, config.handshakeTimeoutMs, Protocol::helloWord, "starting", tokens))
        return false;

    // A greeting without a number is refused as well. StringArray returns an empty string for an
    // index past its end, so the text below can still use tokens[1].
    if (tokens.size() < 2 || leadingInteger (tokens[1]) != config.protocolVersion)
    {
        lastError = "the helper speaks protocol " + tokens[1] + ", the plugin speaks " + juce::String (config.protocolVersion);
        return false;
    }

    // The helper's turn at its user's gate; "queued" comes about once a second meanwhile.
    // Silence ends this wait, and so does its limit: a separation that holds the gate for longer
    // is stuck, or one of a queue this job would not live to see the end of.
    const auto turnWaitStarted = clock.getMillisecondCounter();
    // Pairs the handler's calls: true is sent once however many queued lines come, and false only
    // after a true.
    bool waitingTold = false;
    lastTurnWaitMs = 0;

    for (;;)
    {
        // The timeout here covers the silence before one line and starts afresh with each read;
        // the limit on the whole wait is checked at the end of the loop.
        const auto read = readProtocolLine (job, cancelled, config.turnLineTimeoutMs, tokens);

        if (read == LineReadResult::cancelled)
            return false;

        if (read == LineReadResult::exited)
        {
            lastError = "the helper exited while waiting for its turn";
            return false;
        }

        if (read == LineReadResult::silent)
        {
            lastError = "the helper went silent while waiting for its turn";
            return false;
        }

        // Updated on every line, so a job that fails in this loop still reports its wait up to the
        // last line it heard.
        lastTurnWaitMs = clock.getMillisecondCounter() - turnWaitStarted;

        // Tested before the wait limit, so a turn that comes just past the limit is still taken.
        if (tokens[0] == Protocol::readyWord)
        {
            if (waitingTold && turnHandler)
                turnHandler (false);

            break;
        }

        if (tokens[0] == Protocol::queuedWord && ! waitingTold && turnHandler)
        {
            waitingTold = true;
            turnHandler (true);
        }

        if (tokens[0] == Protocol::errorWord)
        {
            noteHelperError ("while waiting for its turn", tokens);
            return false;
        }

        // Reached only when a line has arrived, so the wait can overrun the limit by the time to
        // the next line. A limit of zero or less ends the wait at the first line that is neither
        // ready nor an error.
        if (clock.getMillisecondCounter() - turnWaitStarted >= (juce::uint32) juce::jmax (0, config.turnWaitLimitMs))
        {
            lastError = "the wait for the helper's turn passed its limit of " + describeTurnWaitLimit (config);
            return false;
        }
    }

    // The regions exist only from here on, and their names only until the helper has mapped them.
    const auto inputBytes = (size_t) numChannels * (size_t) numFrames * sizeof (float);
    // Stems have two channels even for a mono source: 44100 frames take 352800 bytes. The cast
    // comes before the multiplication so that long sources do not overflow int.
    const auto stemBytes = (size_t) outFrames * 2 * sizeof (float);

    for (int r = 0; r < numStemHelperRegions; ++r)
    {
        const auto region = (StemHelperRegion) r;

        if (! job.region (region).createAndMap (makeStemRegionName (jobId, region),
                                                region == StemHelperRegion::input ? inputBytes : stemBytes, false))
        {
            lastError = "could not create the shared memory for the audio";
            return false;
        }
    }

    // Sent once all regions exist at their full size, since the helper answers this line by
    // mapping them.
    if (! writeProtocolLine (job, Protocol::mapLine))
    {
        lastError = "the helper stopped reading before the audio was shared";
        return false;
    }

    if (! expectProtocolLine (job, cancelled, config.handshakeTimeoutMs, Protocol::mappedWord, "mapping the shared audio", tokens))
        return false;

    // A mapping stays valid after its name is gone, so both sides keep the memory, and a crash
    // from here on leaves no named region behind.
    for (auto& region : job.regions)
        region.unlinkName();

    // The source, channel after channel, in chunks that each follow a question to cancelled.
    auto* input = static_cast<float*> (job.region (StemHelperRegion::input).getAddress());

    for (int channel = 0; channel < numChannels; ++channel)
    {
        for (int start = 0; start < numFrames; start += inputCopyChunk)
        {
            if (cancelled())
                return false;

            // The last chunk takes the rest: 3000000 frames are copied as 1048576, 1048576 and
            // 902848.
            const auto count = juce::jmin (inputCopyChunk, numFrames - start);
            std::memcpy (input + (size_t) channel * (size_t) numFrames + (size_t) start,
                         source.getReadPointer (channel, start), (size_t) count * sizeof (float));
        }
    }

    // This may be the very buffer that source refers to, so source must not be read below this
    // point. Emptying it now spares its memory for the length of the separation.
    if (consumableSource != nullptr)
        emptyBuffer (*consumableSource);

    // Comes after the copy, so the helper never starts on a half-filled input region.
    if (! writeProtocolLine (job, Protocol::runLine))
    {
        lastError = "the helper stopped reading before the separation started";
        return false;
    }

    // The separation: progress up to 99 goes to the caller; 100 only once the stems are ours.
    for (;;)
    {
        const auto read = readProtocolLine (job, cancelled, config.progressLineTimeoutMs, tokens);

        if (read == LineReadResult::cancelled)
            return false;

        if (read == LineReadResult::exited)
        {
            // The output can end a moment before the process does. The wait lets the child be
            // reaped, without which exitNumberOf can only give -1.
            waitForHelperExit (job, config.exitWaitMs);
            lastError = "the helper exited during the separation (exit code " + juce::String (exitNumberOf (job)) + ")";
            return false;
        }

        if (read == LineReadResult::silent)
        {
            lastError = "the helper stopped reporting progress";
            return false;
        }

        if (tokens[0] == Protocol::doneWord)
            break;

        if (tokens[0] == Protocol::consumedWord)
        {
            // The input address taken above is invalid after this; nothing below uses it.
            job.region (StemHelperRegion::input).closeMapping();
        }
        else if (tokens[0] == Protocol::progressWord && tokens.size() >= 2)
        {
            // A word that is no number reads as 0, and a progress line without a second word is
            // passed over.
            const auto value = leadingInteger (tokens[1]);

            if (value <= 99)
                progress (value);
        }
        else if (tokens[0] == Protocol::errorWord)
        {
            noteHelperError ("during the separation", tokens);
            return false;
        }
    }

    // The stems, in the system's stem order, each region released once copied.
    const std::array<std::pair<juce::AudioBuffer<float>*, StemHelperRegion>, 4> stems {
        std::pair { &result.vocals, StemHelperRegion::vocals },
        std::pair { &result.drums, StemHelperRegion::drums },
        std::pair { &result.bass, StemHelperRegion::bass },
        std::pair { &result.other, StemHelperRegion::other }
    };

    // result is first written here, so a failed or cancelled job leaves it as the caller passed
    // it. Nothing asks cancelled any more, so a finished separation is delivered whole.
    for (const auto& [stem, region] : stems)
    {
        auto& memory = job.region (region);
        const auto* samples = static_cast<const float*> (memory.getAddress());

        stem->setSize (2, outFrames, false, false, false);
        std::memcpy (stem->getWritePointer (0), samples, (size_t) outFrames * sizeof (float));
        // The second channel follows the first directly, so it starts outFrames samples in.
        std::memcpy (stem->getWritePointer (1), samples + outFrames, (size_t) outFrames * sizeof (float));
        memory.closeMapping();
    }

    result.sampleRate = 44100.0;
    // Gives the helper time to exit by itself; if it is still running after that, ending the job
    // kills it. Its exit code is not looked at, as the stems are already copied.
    waitForHelperExit (job, config.exitWaitMs);
    progress (100);
    return true;
}

bool StemHelperBackend::expectProtocolLine (HelperJob& job, const CancelCallback& cancelled, int timeoutMs,
                                            const juce::String& expectedWord, const juce::String& phaseText,
                                            juce::StringArray& tokens)
{
    // Lines with other words are skipped, and each one starts the timeout again: timeoutMs limits
    // the silence between lines, not the whole phase.
    for (;;)
    {
        const auto read = readProtocolLine (job, cancelled, timeoutMs, tokens);

        if (read == LineReadResult::cancelled)
            return false;

        if (read == LineReadResult::silent)
        {
            lastError = "the helper went silent while " + phaseText;
            return false;
        }

        if (read == LineReadResult::exited)
        {
            waitForHelperExit (job, config.exitWaitMs);
            lastError = "the helper exited while " + phaseText + " (exit code " + juce::String (exitNumberOf (job)) + ")";
            return false;
        }

        if (tokens[0] == expectedWord)
            return true;

        if (tokens[0] == Protocol::errorWord)
        {
            noteHelperError ("while " + phaseText, tokens);
            return false;
        }
    }
}

void StemHelperBackend::noteHelperError (const juce::String& when, const juce::StringArray& tokens)
{
    // The code is the second word and the message starts at the third. With 3 as the second word
    // and "out of memory" after it, helperError holds 3 and "out of memory", while lastError ends
    // in "3 out of memory". A line without a second word gives -1.
    helperError = { tokens.size() > 1 ? leadingInteger (tokens[1]) : -1, tokens.joinIntoString (" ", 2) };
    lastError = "the helper reported an error " + when + ": " + wordsAfterFirst (tokens);
}

StemFailure StemHelperBackend::getLastFailure() const
{
    // Built on request from what the last job left, so it has to be asked before the next job
    // clears those fields.
    return describeStemHelperFailure (config, lastError, helperError.code, helperError.message);
}

std::unique_ptr<StemSeparationBackend> makeStemHelperBackend()
{
    return std::make_unique<StemHelperBackend> (makeStemHelperConfig (ApplicationPaths::getStemHelperExecutable(),
                                                                      ApplicationPaths::getOpenVinoRuntimeLibrary(),
                                                                      ApplicationPaths::getStemModelXmlFile(),
                                                                      ApplicationPaths::getStemModelBinFile()));
}
}
