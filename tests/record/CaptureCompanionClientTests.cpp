/*
 * Runs a real CaptureCompanionClient against a fake helper in the same process and checks what the
 * client leaves in the shared ExternalRecordStatus. A session begins with startSession, which uses
 * the rendezvous file or starts a helper program; the client then sends hello, the fake answers
 * with helloOk, and lists, states, icons and error reports follow. Replies take effect while
 * messages are pumped and waiting limits are reached through tick, so the tests drive both by
 * hand. To show that a message changed nothing, a test sends a second one behind it and waits for
 * that one's effect.
 */
#include "FakeCaptureHelper.h"
#include "RecordTestKit.h"

#include "support/JuceTestEnvironment.h"

#include "record/CaptureCompanionClient.h"
#include "record/LoopbackPeer.h"
#include "platform/linux/PrivateFiles.h"
#include "shared/CaptureMessages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>

using namespace TavikCaptureIpc;

namespace
{
class CaptureClientTest : public ::testing::Test
{
protected:
    CaptureClientTest()
    {
        // These lambdas read the fixture's members when the client calls them, so a test can still
        // give helper or rendezvous another value before startSession.
        client.rendezvousFile = [this] { return rendezvous; };
        client.helperProgram = [this] { return helper; };
        client.iconCacheFolder = folder.getFolder().getChildFile ("icons");
    }

    // Connects to a fake helper and opens a session with the given authorization.
    void openSession (FakeCaptureHelper& fake, int authorization = 1)
    {
        client.startSession();
        // A failed ASSERT here leaves only openSession, not the test that called it, so the caller
        // runs on with no session.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return fake.take (MessageType::hello).isValid(); }, 10000));
        fake.send (makeHelloOk ("session-1", authorization));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return client.isSessionOpen(); }, 10000));
    }

    // Lets posted events arrive after a message was sent.
    template <typename Condition>
    bool waitFor (Condition condition) { return pumpMessagesUntil (condition, 10000); }

    // The order matters: rendezvous is made from folder, and monitor, manager and client from the
    // members above them. Destruction runs the other way, so the client goes before the objects it
    // was given and the folder goes last.
    PrivateTemporaryFolder folder { "tavik-record-client-" };
    juce::File rendezvous = folder.getFolder().getChildFile ("rendezvous");
    // This program exits at once with success, so a test that keeps it has a helper that starts
    // but never answers.
    juce::File helper = juce::File ("/bin/true");
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor { status, sink };
    CaptureManager manager { status, monitor };
    CaptureCompanionClient client { status, manager };
};

juce::ValueTree processNode (const juce::String& identifier, bool playing)
{
    juce::ValueTree node (processNodeType);
    node.setProperty (MessageProperty::processIdentifier, identifier, nullptr);
    // The name is derived from the identifier, so "org.example.quiet" must come back as
    // "org.example.quiet app".
    node.setProperty (MessageProperty::processDisplayName, identifier + " app", nullptr);
    node.setProperty (MessageProperty::processPid, 42, nullptr);
    node.setProperty (MessageProperty::processIsProducingAudio, playing, nullptr);
    return node;
}
}

TEST_F (CaptureClientTest, HelloCarriesTheTokenAndTheSessionOpens)
{
    FakeCaptureHelper fake (rendezvous, "secret-token");
    client.startSession();
    // Nothing has been pumped yet, so startSession itself must raise this flag.
    EXPECT_TRUE (status.captureStarting.load());

    juce::ValueTree hello;
    // The assignment inside the condition keeps the message: each poll overwrites hello until take
    // returns a valid tree, whose properties are checked below.
    ASSERT_TRUE (waitFor ([&] { return (hello = fake.take (MessageType::hello)).isValid(); }));
    EXPECT_EQ (hello[MessageProperty::authToken].toString(), "secret-token");
    EXPECT_EQ ((int) hello[MessageProperty::protocolVersion], 3);
    EXPECT_EQ ((int) hello[MessageProperty::hostProcessId], (int) ::getpid());

    fake.send (makeHelloOk ("session-1", 1));
    ASSERT_TRUE (waitFor ([&] { return client.isSessionOpen(); }));
    EXPECT_TRUE (status.captureConnected.load());
    EXPECT_EQ (status.lastCaptureAuthorization.load(), 1);

    // The flags for a connection in progress are checked after one more tick, not directly after
    // helloOk.
    client.tick();
    EXPECT_FALSE (client.isConnecting());
    EXPECT_FALSE (status.captureStarting.load());
}

TEST_F (CaptureClientTest, NoHelperProgramIsCodeOne)
{
    helper = juce::File();
    client.startSession();
    // No tick or pump comes before this check, so an empty program path must be reported by
    // startSession itself.
    EXPECT_EQ (status.captureErrorCode.load(), 1);
    EXPECT_FALSE (client.isConnecting());
}

TEST_F (CaptureClientTest, AHelperThatCannotStartTwiceIsCodeOne)
{
    // The file exists but is plain text without execute permission, so the failure comes from
    // starting it and not from a missing path.
    helper = folder.getFolder().getChildFile ("not-a-program");
    helper.replaceWithText ("plain text");
    client.startSession();   // no rendezvous: the helper is started, and fails

    for (int tick = 0; tick < 20 && client.isConnecting(); ++tick)
    {
        // The condition is never true, so the pump runs for its full time and lets some pass
        // between ticks. The loop is bounded, so a client that never gives up fails the checks
        // below instead of hanging.
        pumpMessagesUntil ([] { return false; }, 20);
        client.tick();
    }

    EXPECT_EQ (status.captureErrorCode.load(), 1);
    EXPECT_FALSE (client.isConnecting());
}

TEST_F (CaptureClientTest, NoSessionWithinTheConnectionTimeIsCodeThree)
{
    // A rendezvous naming a port nobody listens on, a helper that starts and serves nothing.
    int freePort = 0;
    {
        // Port 0 lets the system pick a free port. The inner scope closes the probe before the
        // client starts; while it was still listening, a connection to that port could succeed and
        // the case would be a different one.
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        freePort = probe.getBoundPort();
    }
    rendezvous.replaceWithText (juce::String (freePort) + "\ntoken\n");
    client.startSession();

    // The client has at most 100 ticks to give up; if it is still connecting after them, the code
    // below is not yet 3 and the test fails.
    for (int tick = 0; tick < 100 && client.isConnecting(); ++tick)
    {
        pumpMessagesUntil ([] { return false; }, 5);
        client.tick();
    }

    EXPECT_EQ (status.captureErrorCode.load(), 3);
    EXPECT_FALSE (status.captureStarting.load());
}

TEST_F (CaptureClientTest, AnotherProtocolVersionIsCodeFourAndNoSession)
{
    FakeCaptureHelper fake (rendezvous);
    client.startSession();
    ASSERT_TRUE (waitFor ([&] { return fake.take (MessageType::hello).isValid(); }));

    auto helloOk = makeHelloOk ("session-2", 1);
    // Only the version differs from a good answer: the client's hello names 3 and this reply names
    // 2, so nothing else can be the reason for refusing it.
    helloOk.setProperty (MessageProperty::protocolVersion, 2, nullptr);
    fake.send (helloOk);

    ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == 4; }));
    // The refused reply did carry "session-2", so an empty id shows that the client did not take
    // it over.
    EXPECT_TRUE (client.getSessionId().isEmpty());
    EXPECT_FALSE (status.captureConnected.load());
}

TEST_F (CaptureClientTest, ALostSessionIsCodeSix)
{
    FakeCaptureHelper fake (rendezvous);
    openSession (fake);

    fake.dropConnection();
    ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == 6; }));
    EXPECT_FALSE (status.captureConnected.load());
    EXPECT_FALSE (client.isSessionOpen());
}

TEST_F (CaptureClientTest, ASocketWithoutHelloOkIsDroppedAndMadeAgain)
{
    FakeCaptureHelper fake (rendezvous);
    client.startSession();
    // The count is tested first, so hello is not taken from the fake until the connection has been
    // counted.
    ASSERT_TRUE (waitFor ([&] { return fake.getConnectionCount() == 1 && fake.take (MessageType::hello).isValid(); }));

    // These ticks run without pumping and bring the client near its limit for a missing helloOk.
    // The wait below goes on ticking until a second connection appears; it accepts more than two,
    // since ticks continue while the fake catches up.
    for (int tick = 0; tick < 14; ++tick)
        client.tick();

    ASSERT_TRUE (waitFor ([&] { client.tick(); return fake.getConnectionCount() >= 2; }));
    // Replacing a silent socket is a retry, so the user is shown no error for it.
    EXPECT_EQ (status.captureErrorCode.load(), 0);
}

TEST_F (CaptureClientTest, DeniedStaysAboveNoSourcesUntilGranted)
{
    FakeCaptureHelper fake (rendezvous);
    openSession (fake);

    // The two reports are treated differently by field: the later one replaces the message, but
    // its code may not replace captureDenied. Afterwards code and message therefore come from
    // different reports.
    fake.send (makeErrorReport (captureDenied, "denied"));
    fake.send (makeErrorReport (noCaptureSources, "nothing plays"));
    fake.send (makeCaptureState (false, {}, 2, std::nullopt));   // a marker: both reports came before it
    ASSERT_TRUE (waitFor ([&] { return status.lastCaptureAuthorization.load() == 2; }));
    EXPECT_EQ (status.captureErrorCode.load(), (int) captureDenied);
    EXPECT_EQ (client.getLastErrorMessage(), "nothing plays");

    // Authorization 2 left the denial standing, while 4 removes both the code and the message.
    fake.send (makeCaptureState (false, {}, 4, std::nullopt));
    ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == 0; }));
    EXPECT_TRUE (client.getLastErrorMessage().isEmpty());
}

TEST_F (CaptureClientTest, ANonEmptyListClearsNoSources)
{
    FakeCaptureHelper fake (rendezvous);
    openSession (fake);

    fake.send (makeErrorReport (noCaptureSources));
    fake.send (juce::ValueTree (MessageType::processList));
    ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == (int) noCaptureSources; }));

    juce::ValueTree list (MessageType::processList);
    list.appendChild (processNode ("org.example.player", true), nullptr);
    list.appendChild (processNode ("org.example.quiet", false), nullptr);
    fake.send (list);

    // The quiet application counts as an entry too, so both nodes are kept, in the order they were
    // sent.
    ASSERT_TRUE (waitFor ([&] { return client.getProcesses().size() == 2; }));
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_EQ (client.getProcesses()[0].identifier, "org.example.player");
    EXPECT_TRUE (client.getProcesses()[0].isProducingAudio);
    EXPECT_EQ (client.getProcesses()[1].displayName, "org.example.quiet app");

    // Each listed application's icon is asked for once per connection.
    ASSERT_TRUE (waitFor ([&] { return fake.take (MessageType::requestProcessIcon).isValid(); }));
    ASSERT_TRUE (waitFor ([&] { return fake.take (MessageType::requestProcessIcon).isValid(); }));
    // Both requests have been taken, so another one could only come from this repeated list. The
    // state sent behind it is the marker: once the selection is seen, the list has been handled.
    fake.send (list);
    fake.send (makeCaptureState (true, "org.example.player", 1, TapFormat { 48000.0, 2 }));
    ASSERT_TRUE (waitFor ([&] { return client.getSelectedProcessIdentifier() == "org.example.player"; }));
    EXPECT_EQ (client.getTargetSampleRate(), 48000.0);
    EXPECT_FALSE (fake.take (MessageType::requestProcessIcon).isValid());
}

TEST_F (CaptureClientTest, SelectingSendsTheIdentifier)
{
    FakeCaptureHelper fake (rendezvous);
    openSession (fake);

    // No list has been sent, so selecting does not depend on the application being known from one.
    client.selectProcess ({ "org.example.player", "Player", 7, true });
    juce::ValueTree select;
    ASSERT_TRUE (waitFor ([&] { return (select = fake.take (MessageType::selectProcess)).isValid(); }));
    EXPECT_EQ (select[MessageProperty::processIdentifier].toString(), "org.example.player");
    EXPECT_EQ ((int) select[MessageProperty::protocolVersion], 3);
}

TEST_F (CaptureClientTest, IconsAreKeptAndCachedOnlyWhenWholeAndAskedFor)
{
    FakeCaptureHelper fake (rendezvous);
    openSession (fake);

    juce::ValueTree list (MessageType::processList);

    for (const auto* identifier : { "org.example.whole", "org.example.short", "org.example.huge" })
        list.appendChild (processNode (identifier, true), nullptr);

    fake.send (list);

    // Taking all three requests first makes sure that the client is waiting for these icons before
    // an answer goes out.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (waitFor ([&] { return fake.take (MessageType::requestProcessIcon).isValid(); }));

    // Here answered means that the icon revision rises, and stored means that an image and its
    // cache file exist. A bad answer to an open request is answered but not stored.
    struct Case { const char* name; const char* identifier; int side; size_t bytes; bool answered; bool stored; };
    // The order of the rows counts. The second row uses up the request for "org.example.short", so
    // the last row is ignored although its pixels are whole. In the third row the size fits the
    // sides, 257 * 257 * 4 = 264196 bytes, so the side length alone must cause the refusal.
    const Case cases[] = {
        { "a whole icon", "org.example.whole", 32, processIconBytes, true, true },
        { "a byte short", "org.example.short", 32, processIconBytes - 1, true, false },
        { "larger than an icon may be", "org.example.huge", 257, 257 * 257 * 4, true, false },
        { "never asked for", "org.example.unasked", 32, processIconBytes, false, false },
        { "asked for once, answered twice", "org.example.short", 32, processIconBytes, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The block is filled with zeros, as the checks look at whether an image exists and not at
        // its colours.
        juce::MemoryBlock pixels (c.bytes, true);
        juce::ValueTree icon (MessageType::processIcon);
        icon.setProperty (MessageProperty::processIdentifier, c.identifier, nullptr);
        icon.setProperty (MessageProperty::processIconWidth, c.side, nullptr);
        icon.setProperty (MessageProperty::processIconHeight, c.side, nullptr);
        icon.setProperty (MessageProperty::processIconPixels, pixels, nullptr);

        // An error report after the icon shows when the icon has been handled.
        const auto revision = client.getIconRevision();
        // Without this reset the code from the round before would end the wait at once, before the
        // new icon was handled.
        status.captureErrorCode = 0;
        fake.send (icon);
        fake.send (makeErrorReport (tapStartFailed));
        ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == (int) tapStartFailed; }));

        EXPECT_EQ (client.getIconRevision() > revision, c.answered);
        EXPECT_EQ (client.findIcon (c.identifier).isValid(), c.stored);
        // The identifiers hold no characters that are illegal in file names, so the cache name can
        // be built here directly.
        EXPECT_EQ (client.iconCacheFolder.getChildFile (juce::String (c.identifier) + ".png").existsAsFile(), c.stored);
    }

    // A no-icon answer nobody asked for leaves a known image alone and changes nothing.
    const auto revision = client.getIconRevision();
    status.captureErrorCode = 0;
    fake.send (makeProcessIcon ("org.example.whole", {}));
    fake.send (makeErrorReport (tapStartFailed));
    ASSERT_TRUE (waitFor ([&] { return status.captureErrorCode.load() == (int) tapStartFailed; }));
    EXPECT_EQ (client.getIconRevision(), revision);
    EXPECT_TRUE (client.findIcon ("org.example.whole").isValid());
}

TEST_F (CaptureClientTest, RendezvousFilesThatNameNoHelper)
{
    struct Case { const char* text; bool folder; const char* name; };
    // Each row breaks one condition: the port must be above zero, a second line must exist, its
    // token must not be blank after trimming, and the path must be a file.
    const Case cases[] = {
        { "0\ntoken\n", false, "port zero" },
        { "-5\ntoken\n", false, "negative port" },
        { "4000\n   \n", false, "empty token" },
        { "4000", false, "one line" },
        { "", true, "a folder" },
    };

    for (const auto& c : cases)
    {
        // The case name doubles as the file name, so no row sees the file of another.
        const auto file = folder.getFolder().getChildFile (c.name);

        if (c.folder)
            file.createDirectory();
        else
            file.replaceWithText (c.text);

        int port = 0;
        juce::String token;
        EXPECT_FALSE (CaptureCompanionClient::readRendezvous (file, port, token)) << c.name;
    }

    const auto good = folder.getFolder().getChildFile ("good");
    // Windows line ends and blanks around the token are accepted: this text gives port 4000 and
    // "abc".
    good.replaceWithText ("4000\r\n  abc  \r\n");
    int port = 0;
    juce::String token;
    EXPECT_TRUE (CaptureCompanionClient::readRendezvous (good, port, token));
    EXPECT_EQ (port, 4000);
    EXPECT_EQ (token, "abc");
}

TEST (LoopbackPeerTest, TheHelpersEndOfALocalConnectionIsOurs)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE (listener.createListener (0, "127.0.0.1"));
    juce::StreamingSocket client;
    ASSERT_TRUE (client.connect ("127.0.0.1", listener.getBoundPort(), 2000));
    // The system completes the connection before it is accepted, so one thread can play both ends.
    // Holding the accepted socket keeps the far end open during the checks.
    std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

    // The user id is cast to long because peerUid is signed, with -1 standing for no peer.
    EXPECT_EQ (LoopbackPeer::peerUid (client.getRawSocketHandle()), (long) ::geteuid());
    EXPECT_TRUE (LoopbackPeer::isOwnUser (client.getRawSocketHandle()));

    // A descriptor that is no connected socket has no peer to trust.
    EXPECT_EQ (LoopbackPeer::peerUid (0), -1);
    // The listening socket belongs to this user too, but it is not connected, so ownership of the
    // socket alone must not be enough.
    EXPECT_FALSE (LoopbackPeer::isOwnUser (listener.getRawSocketHandle()));
}
