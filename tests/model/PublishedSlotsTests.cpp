/*
 * Drives a mailbox of five slots through publishing and taking, on one thread at first and at the
 * end with a writer thread held inside a publication. A hook in the payload's copy assignment
 * reports the slot being written, which lets a test compare the writer's path with the slot the
 * reader holds. That hook is static, so it is shared by every probe in the program, and the
 * fixture clears it after each test.
 */
#include "core/PublishedSlots.h"
#include "core/PublishedValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace
{
// A value whose copy into a slot reports which slot is being written.
struct Probe
{
    int value = 0;

    Probe() = default;
    explicit Probe (int v) : value (v) {}
    Probe (const Probe&) = default;

    // The hook runs before the value is stored, so a hook that blocks keeps the slot in mid-write
    // with its old value. Copy construction does not report, so temporaries stay out of the count.
    Probe& operator= (const Probe& other)
    {
        if (onWrite)
            onWrite (this);

        value = other.value;
        return *this;
    }

    static inline std::function<void (const Probe*)> onWrite;
};

class PublishedSlotsTest : public ::testing::Test
{
protected:
    // The hooks capture the fixture or a test's locals. One left in place would run with dangling
    // references at the next assignment.
    void TearDown() override { Probe::onWrite = nullptr; }

    // Records the slot index of every publication from now on.
    std::vector<int>& recordWrites()
    {
        Probe::onWrite = [this] (const Probe* slot) { written.push_back (mailbox.indexOf (*slot)); };
        return written;
    }

    PublishedSlots<Probe> mailbox;
    std::vector<int> written;
};
}

TEST_F (PublishedSlotsTest, ANewMailboxHoldsNoSlotAndStartsAtSlotZero)
{
    EXPECT_EQ (mailbox.getWriteIndex(), 0);
    EXPECT_EQ (mailbox.getReaderIndex(), -1);
    EXPECT_EQ (mailbox.getLatestIndex(), 0);
    EXPECT_EQ (mailbox.getCurrent(), nullptr);
}

TEST_F (PublishedSlotsTest, PublishingThreeTimesBeforeATakeLeavesOnlyTheLast)
{
    mailbox.publish (Probe (1));
    mailbox.publish (Probe (2));
    mailbox.publish (Probe (3));

    const auto& taken = mailbox.take();

    EXPECT_EQ (taken.value, 3);
    EXPECT_EQ (mailbox.getCurrent(), &taken);
    EXPECT_EQ (mailbox.getReaderIndex(), mailbox.indexOf (taken));
}

TEST_F (PublishedSlotsTest, FourPublicationsAfterATakeNeverWriteTheHeldSlot)
{
    mailbox.publish (Probe (1));
    const auto& held = mailbox.take();
    const auto heldIndex = mailbox.indexOf (held);
    auto& writes = recordWrites();

    // The reader holds slot 0, so the values 2 to 5 go to slots 1, 2, 3 and 4.
    for (int i = 2; i <= 5; ++i)
        mailbox.publish (Probe (i));

    ASSERT_EQ (writes.size(), 4u);

    for (auto slot : writes)
        EXPECT_NE (slot, heldIndex);

    EXPECT_EQ (held.value, 1);
    EXPECT_EQ (mailbox.take().value, 5);
}

TEST_F (PublishedSlotsTest, TakingTwiceWithoutAPublicationReturnsTheSameSlot)
{
    mailbox.publish (Probe (7));

    const auto& first = mailbox.take();
    const auto& second = mailbox.take();

    EXPECT_EQ (&first, &second);
    EXPECT_EQ (second.value, 7);
}

TEST_F (PublishedSlotsTest, TheWriterWrapsFromSlotFourPastTheReadersSlot)
{
    mailbox.publish (Probe (1));                  // slot 0
    ASSERT_EQ (mailbox.indexOf (mailbox.take()), 0);

    for (int i = 2; i <= 5; ++i)                  // slots 1 to 4
        mailbox.publish (Probe (i));

    // After slot 4 the next in turn would be 0, but the reader still holds it, so the writer moves
    // on to 1.
    EXPECT_EQ (mailbox.getLatestIndex(), 4);
    EXPECT_EQ (mailbox.getWriteIndex(), 1);

    auto& writes = recordWrites();
    mailbox.publish (Probe (6));

    EXPECT_EQ (writes, std::vector<int> { 1 });
}

TEST_F (PublishedSlotsTest, AWriterWithoutAReaderCyclesThroughAllFiveSlots)
{
    auto& writes = recordWrites();

    for (int i = 0; i < 7; ++i)
        mailbox.publish (Probe (i));

    EXPECT_EQ (writes, (std::vector<int> { 0, 1, 2, 3, 4, 0, 1 }));
}

TEST_F (PublishedSlotsTest, AFreshOwnersFirstTakeFindsItsWorkingCopy)
{
    PublishedValue<Probe> owner;

    EXPECT_EQ (owner.getSlots().getReaderIndex(), -1);
    // Something is already published before the first take, so the owner's reader does not start
    // from an empty mailbox.
    EXPECT_EQ (owner.getSlots().getLatestIndex(), 1);
    EXPECT_EQ (owner.getSlots().getWriteIndex(), 2);

    const auto& taken = owner.take();

    EXPECT_EQ (owner.getSlots().getReaderIndex(), 1);
    EXPECT_EQ (taken.value, owner.get().value);
}

// The reader reads the latest index, then stalls before registering it while the writer publishes
// three times and starts a fourth publication into exactly the slot the reader is about to
// register. The take must not come back with that half-written slot.
TEST_F (PublishedSlotsTest, AReaderStalledBetweenItsStepsNeverHoldsASlotBeingWritten)
{
    mailbox.publish (Probe (1));
    mailbox.take();                               // the reader holds slot 0
    mailbox.publish (Probe (2));                  // latest is slot 1

    std::promise<int> fourthWriteStarted;
    std::promise<void> finishFourthWrite;
    auto finish = finishFourthWrite.get_future().share();
    int writesSeen = 0;

    // With slot 0 held and slot 1 the latest, the values 3, 4 and 5 go to slots 2, 3 and 4. The
    // fourth write skips slot 0, lands in slot 1 and waits there.
    Probe::onWrite = [&] (const Probe* slot)
    {
        if (++writesSeen == 4)
        {
            fourthWriteStarted.set_value (mailbox.indexOf (*slot));
            finish.wait();
        }
    };

    std::thread writer;
    int slotBeingWritten = -1;
    bool stalled = false;

    const auto& taken = mailbox.take ([&]
    {
        // If the take calls this step again, the writer must not be started twice: assigning to a
        // joinable std::thread ends the program.
        if (std::exchange (stalled, true))
            return;

        writer = std::thread ([this]
        {
            for (int i = 3; i <= 6; ++i)
                mailbox.publish (Probe (i));
        });

        slotBeingWritten = fourthWriteStarted.get_future().get();
    });

    // The value is copied while the writer is still blocked. The promise has to be fulfilled
    // before the join, or both threads would wait for each other.
    const auto takenIndex = mailbox.indexOf (taken);
    const auto takenValue = taken.value;
    finishFourthWrite.set_value();
    writer.join();

    EXPECT_EQ (slotBeingWritten, 1);              // the slot the reader had read as latest
    EXPECT_NE (takenIndex, slotBeingWritten);
    EXPECT_EQ (takenValue, 5);                    // the last finished publication
    EXPECT_EQ (taken.value, 5);                   // and the writer left it alone afterwards
    EXPECT_EQ (mailbox.take().value, 6);
}
