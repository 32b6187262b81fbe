#include "SharedTrackAudio.h"

#include <algorithm>
#include <thread>

SharedTrackAudio::SharedTrackAudio()
{
    for (auto& track : held)
        track.fill (-1);

    sweep();
}

SharedTrackAudio::~SharedTrackAudio()
{
    for (int i = 0; i < capacity; ++i)
    {
        slots[(size_t) i].entry.store (nullptr);
        owners[(size_t) i].reset();
    }
}

const float* SharedTrackAudio::keyOf (const juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
        return nullptr;

    return buffer.getReadPointer (0);
}

int SharedTrackAudio::find (const juce::AudioBuffer<float>& buffer) const noexcept
{
    const auto key = keyOf (buffer);

    if (key == nullptr)
        return -1;

    for (int i = 0; i < capacity; ++i)
        if (slots[(size_t) i].key.load() == key && slots[(size_t) i].state.load() == installed)
            return i;

    return -1;
}

//==============================================================================
void SharedTrackAudio::adopt (juce::AudioBuffer<float>& audio) noexcept
{
    const auto channels = audio.getNumChannels();
    const auto samples = audio.getNumSamples();

    if (keyOf (audio) == nullptr || channels >= 32 || find (audio) >= 0)
        return;

    for (auto& slot : slots)
    {
        auto expected = (int) spare;

        if (! slot.state.compare_exchange_strong (expected, (int) claimed))
            continue;

        // Members change places: the entry takes the samples, `audio` its empty buffer. A buffer
        // that refers to fewer than 32 channels keeps its channel list inside itself, so the
        // referring buffer costs no allocation either.
        auto& shared = slot.entry.load()->audio;
        std::swap (shared, audio);
        audio = juce::AudioBuffer<float> (shared.getArrayOfWritePointers(), channels, samples);

        slot.key.store (keyOf (shared));
        slot.state.store (installed);
        return;
    }
}

void SharedTrackAudio::publish (int track, const juce::AudioBuffer<float>& playable, const juce::AudioBuffer<float>& source,
                                const std::array<const juce::AudioBuffer<float>*, numKept>& kept, int32_t generation,
                                const TrackAudioSnapshot::Facts& facts, const juce::AudioBuffer<float>* fullMix) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& publication = publications[(size_t) track];

    publication.sequence.fetch_add (1);
    publication.playable.store (find (playable));
    publication.source.store (find (source));
    publication.fullMix.store (fullMix != nullptr ? find (*fullMix) : -1);
    publication.generation.store (generation);
    publication.sampleRate.store (facts.sampleRate);
    publication.bitDepth.store (facts.bitDepth);
    publication.reversed.store (facts.reversed);
    publication.fileSampleRate.store (facts.fileSampleRate);
    publication.stemSelection.store (facts.stemSelection);
    publication.sequence.fetch_add (1);

    std::array<int, numKept> now;

    for (size_t i = 0; i < kept.size(); ++i)
        now[i] = kept[i] != nullptr ? find (*kept[i]) : -1;

    // Only now, with nothing of the track left that refers to them, may they go.
    for (const auto before : held[(size_t) track])
        if (before >= 0 && std::find (now.begin(), now.end(), before) == now.end())
            slots[(size_t) before].state.store (retired);

    held[(size_t) track] = now;
}

//==============================================================================
std::shared_ptr<const juce::AudioBuffer<float>> SharedTrackAudio::holdOf (int slot) const
{
    if (slot < 0 || slot >= capacity)
        return {};

    const auto& owner = owners[(size_t) slot];

    if (owner == nullptr)
        return {};

    return std::shared_ptr<const juce::AudioBuffer<float>> (owner, &owner->audio);
}

std::shared_ptr<const juce::AudioBuffer<float>> SharedTrackAudio::holdOfSamples (const float* samples) const
{
    if (samples == nullptr)
        return {};

    // Only sweep, on this thread, lets an entry go: one found here stays until the hold is dropped.
    for (int i = 0; i < capacity; ++i)
    {
        const auto state = slots[(size_t) i].state.load();

        if ((state == installed || state == retired || state == expiring) && slots[(size_t) i].key.load() == samples)
            return holdOf (i);
    }

    return {};
}

TrackAudioSnapshot SharedTrackAudio::snapshot (int track) const
{
    const auto& publication = publications[(size_t) juce::jlimit (0, numTracks - 1, track)];
    int playable = -1, source = -1, fullMix = -1;
    int32_t generation = 0;
    TrackAudioSnapshot::Facts facts;

    for (;;)
    {
        const auto before = publication.sequence.load();

        if ((before & 1u) == 0)
        {
            playable = publication.playable.load();
            source = publication.source.load();
            fullMix = publication.fullMix.load();
            generation = publication.generation.load();
            facts = { publication.sampleRate.load(), publication.bitDepth.load(), publication.reversed.load(),
                      publication.fileSampleRate.load(), publication.stemSelection.load() };

            if (publication.sequence.load() == before)
                break;
        }

        std::this_thread::yield();   // the audio thread is between its two counts
    }

    // Slots are emptied only by sweep, on this thread, and only a reaper pass after the audio
    // thread published their successors: what was just read is still held.
    TrackAudioSnapshot result;
    result.playable = holdOf (playable);
    result.source = holdOf (source);
    result.fullMix = holdOf (fullMix);
    result.audioGeneration = generation;
    result.facts = facts;
    return result;
}

void SharedTrackAudio::sweep()
{
    int spares = 0;

    for (int i = 0; i < capacity; ++i)
    {
        auto& slot = slots[(size_t) i];
        const auto state = slot.state.load();

        if (state == expiring)
        {
            slot.key.store (nullptr);
            owners[(size_t) i].reset();   // the registry's hold only: a reader may still keep its own
            slot.entry.store (nullptr);
            slot.state.store (freeSlot);
        }
        else if (state == retired)
        {
            // One more pass before it goes: the swap that retired it may still be finishing its block.
            slot.state.store (expiring);
        }
        else if (state == spare)
        {
            ++spares;
        }
    }

    for (int i = 0; i < capacity && spares < numSpares; ++i)
    {
        auto& slot = slots[(size_t) i];

        if (slot.state.load() != freeSlot)
            continue;

        owners[(size_t) i] = std::make_shared<Entry>();
        slot.entry.store (owners[(size_t) i].get());
        slot.state.store (spare);
        ++spares;
    }
}

int SharedTrackAudio::getNumHeld() const
{
    int count = 0;

    for (const auto& slot : slots)
    {
        const auto state = slot.state.load();
        count += state == installed || state == retired || state == expiring ? 1 : 0;
    }

    return count;
}
