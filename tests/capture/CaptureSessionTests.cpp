/*
 * Drives a CaptureSession without a real connection: messages go in through messageReceived(), and
 * what the session sends or closes comes back through two callbacks that SessionOnFakeConnection
 * records. A test usually compares the types and order of a batch with takeSentTypes(), then reads
 * the properties of one message with last(). One fixture has no sound server and covers the
 * greeting, refusals and plain answers; the other has a server with a tone player and watches the
 * ring through its own mapping while selections start and stop. Requests are ignored until greet()
 * has been accepted.
 */
#include "CaptureTestSignals.h"
#include "PrivateSoundServer.h"
#include "UnreachableSoundServer.h"

#include "capture_helper/CaptureSession.h"

#include "shared/CaptureMessages.h"
#include "shared/PcmRing.h"
#include "shared/TavikSharedMemory.h"

#include <gtest/gtest.h>

using namespace TavikCapture;
using namespace TavikCaptureIpc;

namespace
{
const juce::String token = "00112233445566778899aabbccddeeff";

// An empty identifier leaves the property out altogether instead of sending it as an empty string.
juce::ValueTree message (const juce::Identifier& type, const juce::String& processIdentifier = {})
{
    juce::ValueTree stateTree (type);
    if (processIdentifier.isNotEmpty())
        stateTree.setProperty (MessageProperty::processIdentifier, processIdentifier, nullptr);
    return stateTree;
}

// A session on a connection of the test's own: every message it sends is kept, closes are counted.
class SessionOnFakeConnection
{
public:
    // Both callbacks hold this, so the object has to stay at its address; a copied or moved one
    // would still record into the original.
    SessionOnFakeConnection()
        : session (token, { [this] (const juce::ValueTree& m) { sent.push_back (m); }, [this] { ++closes; } })
    {
    }

    // The types of what the session sent since the last call, in order, one space apart.
    std::string takeSentTypes()
    {
        juce::StringArray types;
        for (const auto& m : sent)
            types.add (m.getType().toString());
        // Messages move to taken instead of being dropped, so last() can still find them after the
        // batch has been compared.
        taken.insert (taken.end(), sent.begin(), sent.end());
        sent.clear();
        return types.joinIntoString (" ").toStdString();
    }

    // The last message of that type sent so far.
    juce::ValueTree last (const juce::Identifier& type) const
    {
        // Everything in sent is newer than anything in taken, so it is searched first, and both
        // from the back. With no match the result is an invalid tree, whose properties read as 0,
        // false or empty; compare the sent types first where such a value is expected.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->hasType (type))
                return *it;
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            if (it->hasType (type))
                return *it;
        return {};
    }

    void greet() { session.messageReceived (makeHello (token, 0)); }

    CaptureSession session;
    std::vector<juce::ValueTree> sent, taken;
    int closes = 0;
};

// Without a sound server every list is empty, which the session reports after the list.
class CaptureSessionWithoutServer : public ::testing::Test
{
protected:
    // Declared before the connection, so it is constructed before the session and destroyed after
    // it.
    UnreachableSoundServer unreachable;
    SessionOnFakeConnection connection;
};

TEST_F (CaptureSessionWithoutServer, RefusedHellosCloseTheConnection)
{
    // Each variant starts from a hello that would be accepted and spoils one property, so a
    // refusal can be put down to that property.
    auto withoutToken = makeHello (token, 0);
    withoutToken.removeProperty (MessageProperty::authToken, nullptr);
    auto otherVersion = makeHello (token, 0);
    otherVersion.setProperty (MessageProperty::protocolVersion, 2, nullptr);
    auto withoutVersion = makeHello (token, 0);
    withoutVersion.removeProperty (MessageProperty::protocolVersion, nullptr);

    // An empty sends means that the connection closes without any answer. That is expected for a
    // wrong token, whereas a peer with the right token and another version gets an errorReport
    // first.
    struct Case { const char* what; juce::ValueTree hello; std::string sends; };
    const Case cases[] = {
        { "a wrong token gets nothing", makeHello ("ffeeddccbbaa99887766554433221100", 0), "" },
        { "no token reads as the empty one", withoutToken, "" },
        { "the token in other letter case is wrong", makeHello (token.toUpperCase(), 0), "" },
        { "another version is told so", otherVersion, "errorReport" },
        { "no version reads as version 0", withoutVersion, "errorReport" },
    };

    for (const auto& c : cases)
    {
        // A new session for each case, since recorded messages and the close count would otherwise
        // add up.
        SessionOnFakeConnection refused;
        refused.session.messageReceived (c.hello);

        EXPECT_EQ (refused.takeSentTypes(), c.sends) << c.what;
        EXPECT_EQ (refused.closes, 1) << c.what;
        EXPECT_FALSE (refused.session.isAuthenticated()) << c.what;

        if (! c.sends.empty())
        {
            const auto report = refused.last (MessageType::errorReport);
            EXPECT_EQ ((int) report[MessageProperty::errorCode], (int) CaptureError::protocolMismatch) << c.what;
            EXPECT_FALSE (report.hasProperty (MessageProperty::errorMessage)) << c.what;
        }
    }
}

TEST_F (CaptureSessionWithoutServer, MessagesBeforeAnAcceptedHelloAreIgnored)
{
    // All of these carry an identifier, even the types that need none, so that a missing property
    // cannot be the reason for the silence.
    for (const auto& type : { MessageType::listProcesses, MessageType::requestProcessIcon, MessageType::selectProcess,
                              MessageType::deselectProcess, MessageType::sharedMemoryMapped, MessageType::shutdownSession })
        connection.session.messageReceived (message (type, "tavik.test.tone440"));

    connection.session.messageReceived ({});   // a payload that was no tree
    EXPECT_EQ (connection.takeSentTypes(), "");
    // Unlike a refused hello, an early message does not end the connection.
    EXPECT_EQ (connection.closes, 0);
}

TEST_F (CaptureSessionWithoutServer, AnAcceptedHelloIsAnsweredInOrder)
{
    connection.greet();

    // Comparing one joined string checks order as well as presence: the ring is announced before
    // the list, and the error about the empty list comes last.
    EXPECT_EQ (connection.takeSentTypes(), "helloOk sharedMemoryReady processList errorReport");
    EXPECT_TRUE (connection.session.isAuthenticated());
    EXPECT_EQ (connection.closes, 0);

    const auto helloOk = connection.last (MessageType::helloOk);
    EXPECT_EQ ((int) helloOk[MessageProperty::protocolVersion], captureIpcProtocolVersion);
    EXPECT_EQ ((int) helloOk[MessageProperty::captureAuthorization], 1);   // Not Applicable
    EXPECT_TRUE (helloOk[MessageProperty::sessionId].toString().containsOnly ("0123456789abcdef"));
    EXPECT_EQ (helloOk[MessageProperty::sessionId].toString().length(), 32);

    const auto ready = connection.last (MessageType::sharedMemoryReady);
    const auto name = ready[MessageProperty::sharedMemoryName].toString();
    EXPECT_TRUE (name.startsWith ("/qcb.")) << name;
    EXPECT_EQ (name.length(), 29);
    EXPECT_EQ ((int) ready[MessageProperty::sharedMemoryBytes], (int) pcmRingBytes);
    EXPECT_EQ ((int) ready[MessageProperty::sharedMemoryRole], 0);

    EXPECT_EQ (connection.last (MessageType::processList).getNumChildren(), 0);
    const auto empty = connection.last (MessageType::errorReport);
    EXPECT_EQ ((int) empty[MessageProperty::errorCode], (int) CaptureError::noCaptureSources);
    EXPECT_FALSE (empty.hasProperty (MessageProperty::errorMessage));

    // The announced name can be opened straight away, so the ring exists by the time its message
    // is sent. It is ready, yet its generation is 0 because no capture has started.
    TavikSharedMemory mapped;
    ASSERT_TRUE (mapped.openAndMap (name.toStdString(), pcmRingBytes));
    EXPECT_EQ (static_cast<PcmRingHeader*> (mapped.getAddress())->ready.load(), 1u);
    EXPECT_EQ (static_cast<PcmRingHeader*> (mapped.getAddress())->formatGeneration.load(), 0u);
}

TEST_F (CaptureSessionWithoutServer, ASecondHelloGetsANewSessionButNoSecondRing)
{
    connection.greet();
    // Kept as text now, because after the second greeting last() finds the newer helloOk.
    const auto firstId = connection.last (MessageType::helloOk)[MessageProperty::sessionId].toString();
    connection.takeSentTypes();

    connection.greet();
    // No sharedMemoryReady this time: the ring of the first greeting stays in use.
    EXPECT_EQ (connection.takeSentTypes(), "helloOk processList errorReport");
    EXPECT_NE (connection.last (MessageType::helloOk)[MessageProperty::sessionId].toString(), firstId);
}

TEST_F (CaptureSessionWithoutServer, AnswersOnceAccepted)
{
    connection.greet();
    // Noted for the end of the test, where this name must no longer open.
    const auto ringName = connection.last (MessageType::sharedMemoryReady)[MessageProperty::sharedMemoryName].toString();
    connection.takeSentTypes();

    struct Case { const char* what; juce::ValueTree request; std::string sends; };
    // The cases run in this order on one session, so each meets the state left by those before it.
    // The second sharedMemoryMapped arrives when the ring's name is already gone and must pass
    // without a message.
    const Case cases[] = {
        { "a fresh list", message (MessageType::listProcesses), "processList errorReport" },
        { "no icon for an unknown application", message (MessageType::requestProcessIcon, "no.such.app"), "processIcon" },
        { "no capture of an unknown application", message (MessageType::selectProcess, "no.such.app"), "errorReport" },
        { "a deselection with nothing selected", message (MessageType::deselectProcess), "captureState" },
        { "the ring mapped", message (MessageType::sharedMemoryMapped), "" },
        { "the ring mapped again", message (MessageType::sharedMemoryMapped), "" },
        { "a type the helper does not know", message ("somethingElse"), "" },
    };

    for (const auto& c : cases)
    {
        connection.session.messageReceived (c.request);
        EXPECT_EQ (connection.takeSentTypes(), c.sends) << c.what;
    }

    const auto icon = connection.last (MessageType::processIcon);
    EXPECT_EQ (icon[MessageProperty::processIdentifier].toString(), "no.such.app");
    EXPECT_EQ ((int) icon[MessageProperty::processIconWidth], 0);
    EXPECT_EQ ((int) icon[MessageProperty::processIconHeight], 0);
    EXPECT_FALSE (icon.hasProperty (MessageProperty::processIconPixels));

    // The list request sent an errorReport too, with the code for an empty list. This one is the
    // later one, from the refused selection, so swapping those two cases would break the check.
    const auto notFound = connection.last (MessageType::errorReport);
    EXPECT_EQ ((int) notFound[MessageProperty::errorCode], (int) CaptureError::targetNotFound);
    EXPECT_FALSE (notFound.hasProperty (MessageProperty::errorMessage));

    const auto state = connection.last (MessageType::captureState);
    EXPECT_FALSE ((bool) state[MessageProperty::isTargetSelected]);
    EXPECT_EQ (state[MessageProperty::processIdentifier].toString(), "");
    EXPECT_EQ ((int) state[MessageProperty::captureAuthorization], 1);
    // Tested with hasProperty because an absent property converts to 0 and would look the same as
    // a zero that was sent.
    EXPECT_FALSE (state.hasProperty (MessageProperty::targetSampleRate));
    EXPECT_FALSE (state.hasProperty (MessageProperty::targetChannelCount));

    // Mapped means the name is gone; the session's own mapping stays.
    TavikSharedMemory late;
    EXPECT_FALSE (late.openAndMap (ringName.toStdString(), pcmRingBytes));
    EXPECT_EQ (connection.closes, 0);
}

TEST_F (CaptureSessionWithoutServer, ShutdownReportsNothingSelectedThenCloses)
{
    connection.greet();
    connection.takeSentTypes();

    connection.session.messageReceived (message (MessageType::shutdownSession));
    // The state is reported even though nothing had been selected.
    EXPECT_EQ (connection.takeSentTypes(), "captureState");
    EXPECT_FALSE ((bool) connection.last (MessageType::captureState)[MessageProperty::isTargetSelected]);
    EXPECT_EQ (connection.closes, 1);
}

// With a server and a player: selections start, restart and stop the tap that fills the ring.
class CaptureSessionWithServer : public ::testing::Test
{
protected:
    // A fatal failure in here keeps the test body from running, so ring is set whenever a body
    // uses it. The mapping is opened while the ring still has its name; sharedMemoryMapped is not
    // sent.
    void SetUp() override
    {
        ASSERT_TRUE (sound.getStartError().isEmpty()) << sound.getStartError();
        ASSERT_GE (sound.startTonePlayer (440.0, "tavik.test.tone440", "Tone 440"), 0);

        connection.greet();
        const auto name = connection.last (MessageType::sharedMemoryReady)[MessageProperty::sharedMemoryName].toString();
        ASSERT_TRUE (mapped.openAndMap (name.toStdString(), pcmRingBytes));
        ring = static_cast<PcmRingHeader*> (mapped.getAddress());
        // Drops the messages of the greeting, so the first batch in a test begins with its own
        // request.
        connection.takeSentTypes();
    }

    // The order of these members matters: the server is constructed before the session and
    // outlives it.
    PrivateSoundServer sound;
    SessionOnFakeConnection connection;
    TavikSharedMemory mapped;
    PcmRingHeader* ring = nullptr;
};

TEST_F (CaptureSessionWithServer, SelectingAgainRestartsTheTapAndDeselectingStopsIt)
{
    // The second pass selects the application that is already running. State and rate look the
    // same as before, so the generation going from 1 to 2 is what shows the restart.
    for (std::uint32_t generation = 1; generation <= 2; ++generation)
    {
        connection.session.messageReceived (message (MessageType::selectProcess, "tavik.test.tone440"));
        EXPECT_EQ (connection.takeSentTypes(), "captureState") << generation;

        const auto state = connection.last (MessageType::captureState);
        EXPECT_TRUE ((bool) state[MessageProperty::isTargetSelected]);
        EXPECT_EQ (state[MessageProperty::processIdentifier].toString(), "tavik.test.tone440");
        EXPECT_EQ ((double) state[MessageProperty::targetSampleRate], 48000.0);
        EXPECT_EQ ((int) state[MessageProperty::targetChannelCount], 2);
        EXPECT_EQ (ring->formatGeneration.load(), generation);
        EXPECT_EQ (ring->sampleRate.load(), 48000u);
    }

    // The selection needs the identifier's exact case; a refused one keeps the running tap.
    connection.session.messageReceived (message (MessageType::selectProcess, "TAVIK.test.tone440"));
    EXPECT_EQ ((int) connection.last (MessageType::errorReport)[MessageProperty::errorCode], (int) CaptureError::targetNotFound);
    // The index has to advance from here by more than 4800 frames, a tenth of a second at 48 kHz,
    // which proves that the tap is still writing after the refusal and not merely that it wrote
    // earlier.
    const auto running = ring->writeIndex.load();
    EXPECT_TRUE (CaptureTestSignals::waitUntil ([this, running] { return ring->writeIndex.load() > running + 4800; }));

    connection.session.messageReceived (message (MessageType::deselectProcess));
    EXPECT_FALSE ((bool) connection.last (MessageType::captureState)[MessageProperty::isTargetSelected]);
    // Read as soon as the deselection returns. A tap still running would add about 9600 frames
    // during the 200 ms, so an unchanged index shows that writing had ended by then.
    const auto stopped = ring->writeIndex.load();
    juce::Thread::sleep (200);
    EXPECT_EQ (ring->writeIndex.load(), stopped);
    // Neither the refused selection nor the deselection announces a format.
    EXPECT_EQ (ring->formatGeneration.load(), 2u);
}
}
