#include "core/DrumMachine.h"
#include "core/PublishedSlots.h"
#include "core/SharedText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Enough publications that, with the reader yielding inside every take, the writer lands in the
// reader's window again and again; small enough to finish in seconds under ThreadSanitizer.
#if defined (__SANITIZE_THREAD__)
constexpr int numPublications = 300'000;
#else
constexpr int numPublications = 2'000'000;
#endif

// A drum machine whose every part is derived from one number, built fresh for each publication so
// that each one brings new heap text and a list of another length.
Model::DrumMachine makeMachine (int serial)
{
    Model::DrumMachine machine;
    machine.revision = serial;
    machine.activeIndex = serial % 4;
    machine.entries.resize ((size_t) (serial % 4) + 1);

    for (auto& entry : machine.entries)
    {
        entry.genreIndex = serial;
        entry.name = juce::String (serial);
    }

    return machine;
}

bool isWhole (const Model::DrumMachine& machine)
{
    const auto serial = machine.revision;

    if (machine.activeIndex != serial % 4 || machine.entries.size() != (size_t) (serial % 4) + 1)
        return false;

    for (const auto& entry : machine.entries)
        if (entry.genreIndex != serial || entry.name.getIntValue() != serial)
            return false;

    return true;
}
}

// The writer publishes drum machines (a list and strings, allocated and freed on the writer's
// side) as fast as it can while the reader yields between reading the latest index and
// registering it. The reader must only ever see whole values that never go back in time; under
// ThreadSanitizer any read of a slot being written is reported as a race.
TEST (PublishedSlotsStress, AReaderThatYieldsInsideItsTakesOnlySeesWholeValues)
{
    PublishedSlots<Model::DrumMachine> mailbox;
    mailbox.publish (makeMachine (0));

    std::atomic<bool> writerDone { false };
    std::thread writer ([&]
    {
        for (int serial = 1; serial <= numPublications; ++serial)
            mailbox.publish (makeMachine (serial));

        writerDone = true;
    });

    int torn = 0, backwards = 0, takes = 0;
    int lastSerial = 0;

    for (;;)
    {
        const auto finished = writerDone.load();
        const auto& machine = mailbox.take ([] { std::this_thread::yield(); });
        ++takes;

        torn += isWhole (machine) ? 0 : 1;
        backwards += machine.revision < lastSerial ? 1 : 0;
        lastSerial = machine.revision;

        if (finished)
            break;
    }

    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0);
    EXPECT_EQ (lastSerial, numPublications);
    EXPECT_GT (takes, 1);
}

// A text replaced over and over while another thread copies it: the reader's copies stay readable
// and whole, whoever drops the last reference.
TEST (PublishedSlotsStress, SharedTextReadersNeverSeeFreedText)
{
    constexpr int numReplacements = numPublications / 10;
    SharedText text { "name 0" };
    std::atomic<bool> writerDone { false };

    std::thread writer ([&]
    {
        for (int i = 1; i <= numReplacements; ++i)
            text.set ("name " + juce::String (i));

        writerDone = true;
    });

    int malformed = 0;

    while (! writerDone.load())
    {
        const auto copy = text.get();
        malformed += copy.startsWith ("name ") && copy.fromFirstOccurrenceOf (" ", false, false).containsOnly ("0123456789") ? 0 : 1;
    }

    writer.join();

    EXPECT_EQ (malformed, 0);
    EXPECT_EQ (text.get(), "name " + juce::String (numReplacements));
}
