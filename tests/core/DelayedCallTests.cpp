#include "core/DelayedCall.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A call made later belongs to its owner: it is made once, a newer one replaces it, and one still
// due when the owner goes is never made (the framework's own delayed call would outlive it).
TEST (DelayedCall, IsMadeOnceReplacedByANewerOneAndDroppedWithItsOwner)
{
    struct Case { const char* name; int calls; bool cancel; bool dropOwner; std::vector<int> expected; };
    const Case cases[] = {
        { "one call",          1, false, false, { 0 } },
        { "a newer replaces",  3, false, false, { 2 } },
        { "cancelled",         1, true,  false, {} },
        { "owner gone",        1, false, true,  {} },
    };

    for (const auto& c : cases)
    {
        std::vector<int> made;
        auto call = std::make_unique<DelayedCall>();

        for (int i = 0; i < c.calls; ++i)
            call->callAfter (20, [&made, i] { made.push_back (i); });

        EXPECT_TRUE (call->isPending()) << c.name;

        if (c.cancel)
            call->cancel();

        if (c.dropOwner)
            call.reset();

        // The timer that makes the call runs late on a busy machine: wait for the calls expected
        // (10 s guard against a hang), then pump the usual time so that one too many still shows.
        pumpMessagesUntil ([&] { return made.size() >= c.expected.size(); }, 10000);
        pumpMessagesFor (150);
        EXPECT_EQ (made, c.expected) << c.name;

        if (call != nullptr)
        {
            EXPECT_FALSE (call->isPending()) << c.name;
        }
    }
}

TEST (DelayedCall, ACallMayAskForTheNextOne)
{
    DelayedCall call;
    int made = 0;
    std::function<void()> again = [&] { if (++made < 3) call.callAfter (5, again); };

    call.callAfter (5, again);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return made == 3; }, 5000));
    pumpMessagesFor (50);
    EXPECT_EQ (made, 3);
    EXPECT_FALSE (call.isPending());
}
