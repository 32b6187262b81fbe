#include "CaptureTestSignals.h"
#include "PrivateSoundServer.h"
#include "UnreachableSoundServer.h"

#include "shared/CaptureFrameReader.h"
#include "shared/CaptureFrameWriter.h"
#include "shared/CaptureMessages.h"
#include "shared/CaptureRendezvous.h"
#include "shared/PcmRing.h"
#include "shared/TavikSharedMemory.h"

#include <gtest/gtest.h>

#include <deque>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TavikCaptureIpc;

namespace
{
// The plug-in's side of one connection, as plain as it gets.
class TestClient
{
public:
    ~TestClient() { close(); }

    bool connect (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((std::uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socketFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return socketFd >= 0 && ::connect (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    void send (const juce::ValueTree& message)
    {
        const auto frame = CaptureFrameWriter::encode (message);
        EXPECT_EQ (::send (socketFd, frame.getData(), frame.getSize(), MSG_NOSIGNAL), (ssize_t) frame.getSize());
    }

    // The next message of that type (others are kept aside); invalid when the connection closes
    // or nothing comes within a few seconds.
    juce::ValueTree waitFor (const juce::Identifier& type)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            for (auto it = received.begin(); it != received.end(); ++it)
                if (it->hasType (type))
                {
                    const auto found = *it;
                    received.erase (it);
                    return found;
                }

            if (! readSome())
                return {};
        }
        return {};
    }

    // True once the helper has closed the connection (within a few seconds).
    bool waitForClose()
    {
        for (int attempt = 0; attempt < 100; ++attempt)
            if (! readSome() && closed)
                return true;
        return false;
    }

    void close()
    {
        if (socketFd >= 0)
            ::close (socketFd);
        socketFd = -1;
    }
    // What the connection got, for a failure's message.
    std::string describe() const
    {
        juce::String text;
        text << "closed " << (int) closed << " status " << (int) reader.getStatus() << " kept:";
        for (const auto& m : received)
            text << " " << m.getType().toString();
        return text.toStdString();
    }
    size_t receivedCount() const { return received.size(); }

private:
    bool readSome()
    {
        if (closed)
            return false;

        pollfd ready { socketFd, POLLIN, 0 };
        if (::poll (&ready, 1, 50) != 1)
            return true;

        char buffer[65536];
        const auto got = ::recv (socketFd, buffer, sizeof (buffer), 0);
        if (got <= 0)
        {
            closed = true;
            return false;
        }

        reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);
        reader.feed (buffer, (size_t) got, [this] (const juce::ValueTree& m) { received.push_back (m); });
        return true;
    }

    int socketFd = -1;
    CaptureFrameReader reader;
    std::deque<juce::ValueTree> received;
    bool closed = false;
};

// The ring's left channel from frame first on.
double energyAt (const float* samples, std::uint32_t first, std::uint32_t count, double frequencyHz)
{
    return CaptureTestSignals::energyAt ([samples, first] (size_t i)
    {
        return samples[(size_t) ((first + (std::uint32_t) i) % pcmRingCapacityFrames) * pcmRingChannelCount];
    }, count, frequencyHz);
}

// True when the ring's write index stays where it is for a tenth of a second.
bool writeIndexRests (const PcmRingHeader* ring)
{
    const auto before = ring->writeIndex.load();
    juce::Thread::sleep (100);
    return ring->writeIndex.load() == before;
}

// Where a serving helper listens.
struct Rendezvous
{
    int port = 0;
    juce::String token;
};

// The rendezvous once it names a helper other than the one with the token previous (within a few
// seconds); port 0 when none does.
Rendezvous awaitRendezvous (const juce::String& previous = {})
{
    Rendezvous found;
    const auto named = CaptureTestSignals::waitUntil ([&found, &previous]
    {
        const auto lines = juce::StringArray::fromLines (captureIpcRendezvousFile().loadFileAsString());
        found = { lines[0].getIntValue(), lines[1].trim() };
        return found.port > 0 && found.token.isNotEmpty() && found.token != previous;
    });
    return named ? found : Rendezvous {};
}

// A helper's exit; cancelled (killed) after ten seconds.
SpawnedProcess::Outcome exitWithinTenSeconds (SpawnedProcess& helper)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    return helper.waitForExit ([deadline] { return juce::Time::getMillisecondCounter() > deadline; });
}

void connectAndGreetAt (TestClient& client, const Rendezvous& where)
{
    EXPECT_TRUE (client.connect (where.port)) << where.port;
    client.send (makeHello (where.token, (int) ::getpid()));
}

// A serving helper over a private sound server of each kind with two players, its rendezvous in the
// server's private runtime folder.
class CaptureHelperProtocol : public ::testing::TestWithParam<SoundServerKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (sound.getStartError().isEmpty()) << sound.getStartError();
        tone440Player = sound.startTonePlayer (440.0, "tavik.test.tone440", "Tone 440");
        ASSERT_GE (tone440Player, 0);
        ASSERT_GE (sound.startTonePlayer (1000.0, "tavik.test.tone1000", "Tone 1000"), 0);
        ASSERT_TRUE (helper.start ({ TAVIK_CAPTURE_HELPER_PATH }).wasOk());

        serving = awaitRendezvous();
        port = serving.port;
        token = serving.token;
        ASSERT_GT (port, 0) << helper.getOutput();
    }

    SpawnedProcess::Outcome waitForHelperExit() { return exitWithinTenSeconds (helper); }
    void connectAndGreet (TestClient& client) { connectAndGreetAt (client, serving); }

    PrivateSoundServer sound { GetParam() };
    SpawnedProcess helper;
    int tone440Player = -1;
    Rendezvous serving;
    int port = 0;
    juce::String token;
};

INSTANTIATE_TEST_SUITE_P (OnEachServer, CaptureHelperProtocol,
                          ::testing::Values (SoundServerKind::pulseAudio, SoundServerKind::pipeWire),
                          [] (const auto& test) { return nameOf (test.param); });

TEST_P (CaptureHelperProtocol, HelloRingListSelectGivesTheTargetsToneInTheRing)
{
    TestClient client;
    connectAndGreet (client);

    const auto helloOk = client.waitFor (MessageType::helloOk);
    ASSERT_TRUE (helloOk.isValid()) << client.describe();
    EXPECT_EQ ((int) helloOk[MessageProperty::captureAuthorization], 1);   // Not Applicable
    EXPECT_EQ (helloOk[MessageProperty::sessionId].toString().length(), 32);

    const auto ready = client.waitFor (MessageType::sharedMemoryReady);
    ASSERT_TRUE (ready.isValid());
    TavikSharedMemory region;
    ASSERT_TRUE (region.openAndMap (ready[MessageProperty::sharedMemoryName].toString().toStdString(), pcmRingBytes));
    client.send (juce::ValueTree (MessageType::sharedMemoryMapped));
    auto* ring = static_cast<PcmRingHeader*> (region.getAddress());
    EXPECT_EQ (ring->ready.load(), 1u);

    const auto list = client.waitFor (MessageType::processList);
    ASSERT_TRUE (list.getChildWithProperty (MessageProperty::processIdentifier, "tavik.test.tone440").isValid());
    EXPECT_TRUE ((bool) list.getChildWithProperty (MessageProperty::processIdentifier, "tavik.test.tone440")[MessageProperty::processIsProducingAudio]);

    juce::ValueTree select (MessageType::selectProcess);
    select.setProperty (MessageProperty::processIdentifier, "tavik.test.tone440", nullptr);
    client.send (select);

    const auto state = client.waitFor (MessageType::captureState);
    ASSERT_TRUE (state.isValid()) << helper.getOutput();
    EXPECT_TRUE ((bool) state[MessageProperty::isTargetSelected]);
    EXPECT_EQ (state[MessageProperty::processIdentifier].toString(), "tavik.test.tone440");
    EXPECT_EQ ((double) state[MessageProperty::targetSampleRate], 48000.0);
    EXPECT_EQ ((int) state[MessageProperty::targetChannelCount], 2);
    EXPECT_EQ (ring->formatGeneration.load(), 1u);
    EXPECT_EQ (ring->sampleRate.load(), 48000u);

    ASSERT_TRUE (CaptureTestSignals::waitUntil ([ring] { return ring->writeIndex.load() >= 9600; }));
    const auto first = ring->writeIndex.load (std::memory_order_acquire);
    EXPECT_TRUE (CaptureTestSignals::waitUntil ([ring, first] { return ring->writeIndex.load() != first; }));

    const auto* samples = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring) + pcmRingDataOffset);
    EXPECT_GT (energyAt (samples, first - 4800, 4800, 440.0), 1000.0 * energyAt (samples, first - 4800, 4800, 1000.0));

    // The target's player is killed: nothing more is written, so the plug-in's reader hears
    // silence, and the session still names its target.
    sound.stopPlayer (tone440Player);
    ASSERT_TRUE (sound.waitForStream ("tavik.test.tone440", false));
    EXPECT_TRUE (CaptureTestSignals::waitUntil ([ring] { return writeIndexRests (ring); })) << ring->writeIndex.load();
    const auto silentFrom = ring->writeIndex.load();
    juce::Thread::sleep (200);
    EXPECT_EQ (ring->writeIndex.load(), silentFrom);

    client.send (juce::ValueTree (MessageType::listProcesses));
    const auto afterKill = client.waitFor (MessageType::processList);
    EXPECT_FALSE (afterKill.getChildWithProperty (MessageProperty::processIdentifier, "tavik.test.tone440").isValid());

    client.close();
    const auto outcome = waitForHelperExit();
    EXPECT_TRUE (outcome.succeeded()) << helper.getOutput();
    EXPECT_FALSE (captureIpcRendezvousFile().existsAsFile());
}

TEST_P (CaptureHelperProtocol, ARefusedHelloIsClosedAndDoesNotEndTheHelper)
{
    auto oldVersion = makeHello (token, 1);
    oldVersion.setProperty (MessageProperty::protocolVersion, 2, nullptr);

    struct Case { const char* what; juce::ValueTree before; juce::ValueTree hello; int errorCode; };
    const Case cases[] = {
        { "a wrong token gets nothing", {}, makeHello ("0123456789abcdef0123456789abcdef", 1), 0 },
        { "the token in other letter case is wrong too", {}, makeHello (token.toUpperCase(), 1), 0 },
        { "a token one character short", {}, makeHello (token.dropLastCharacters (1), 1), 0 },
        { "another protocol version is told so", {}, oldVersion, (int) CaptureError::protocolMismatch },
        { "a message before the hello ends the connection", juce::ValueTree (MessageType::selectProcess), makeHello (token, 1), 0 },
    };

    for (const auto& c : cases)
    {
        TestClient refused;
        ASSERT_TRUE (refused.connect (port));

        if (c.before.isValid())
            refused.send (c.before);

        refused.send (c.hello);
        EXPECT_TRUE (refused.waitForClose()) << c.what;

        if (c.errorCode == 0)
            EXPECT_EQ (refused.receivedCount(), 0u) << c.what;
        else
            EXPECT_EQ ((int) refused.waitFor (MessageType::errorReport)[MessageProperty::errorCode], c.errorCode) << c.what;
    }

    // The helper still serves: a rightful client is answered, and its leaving ends the helper.
    TestClient client;
    connectAndGreet (client);
    ASSERT_TRUE (client.waitFor (MessageType::helloOk).isValid()) << client.describe();
    client.close();
    EXPECT_TRUE (waitForHelperExit().succeeded()) << helper.getOutput();
}

TEST_P (CaptureHelperProtocol, OneOfTwoClientsLeavingKeepsTheHelper)
{
    TestClient first, second;
    connectAndGreet (first);
    connectAndGreet (second);
    ASSERT_TRUE (first.waitFor (MessageType::helloOk).isValid());
    ASSERT_TRUE (second.waitFor (MessageType::helloOk).isValid());

    first.close();
    EXPECT_TRUE (second.waitFor (MessageType::processList).isValid());   // still served

    second.send (juce::ValueTree (MessageType::listProcesses));
    EXPECT_TRUE (second.waitFor (MessageType::processList).isValid());

    second.send (juce::ValueTree (MessageType::shutdownSession));
    const auto state = second.waitFor (MessageType::captureState);
    EXPECT_TRUE (state.isValid());
    EXPECT_FALSE ((bool) state[MessageProperty::isTargetSelected]);
    EXPECT_TRUE (second.waitForClose());
    EXPECT_TRUE (waitForHelperExit().succeeded()) << helper.getOutput();
}

TEST_P (CaptureHelperProtocol, OtherStartsLeaveTheServingInstanceAndItsRendezvous)
{
    struct Case { const char* what; juce::StringArray options; const char* says; };
    const Case cases[] = {
        { "a self-test runs beside it", { "--selftest", "--list" }, "IDENTIFIER" },
        { "a second serving start ends at once", {}, "another instance is serving" },
    };

    for (const auto& c : cases)
    {
        auto command = c.options;
        command.insert (0, TAVIK_CAPTURE_HELPER_PATH);
        SpawnedProcess other;
        ASSERT_TRUE (other.start (command).wasOk());
        EXPECT_TRUE (exitWithinTenSeconds (other).succeeded()) << c.what << ": " << other.getOutput();
        EXPECT_TRUE (other.getOutput().contains (c.says)) << c.what << ": " << other.getOutput();
        EXPECT_TRUE (captureIpcRendezvousFile().loadFileAsString().contains (token)) << c.what;
    }

    TestClient client;
    connectAndGreet (client);
    EXPECT_TRUE (client.waitFor (MessageType::helloOk).isValid()) << client.describe();
    client.close();
    EXPECT_TRUE (waitForHelperExit().succeeded()) << helper.getOutput();
}

TEST_P (CaptureHelperProtocol, TheRendezvousOfADeadInstanceIsReplaced)
{
    helper.kill();   // no shut-down: its rendezvous stays behind
    ASSERT_TRUE (captureIpcRendezvousFile().loadFileAsString().contains (token));

    SpawnedProcess next;
    ASSERT_TRUE (next.start ({ TAVIK_CAPTURE_HELPER_PATH }).wasOk());
    const auto replaced = awaitRendezvous (token);
    ASSERT_GT (replaced.port, 0) << next.getOutput();

    TestClient client;
    connectAndGreetAt (client, replaced);
    EXPECT_TRUE (client.waitFor (MessageType::helloOk).isValid()) << client.describe();
    client.close();
    EXPECT_TRUE (exitWithinTenSeconds (next).succeeded()) << next.getOutput();
    EXPECT_FALSE (captureIpcRendezvousFile().existsAsFile());
}

// Without a sound server the helper still serves at once: empty lists, and selections refused.
class CaptureHelperWithoutSoundServer : public ::testing::Test
{
protected:
    // Starts the helper; the rendezvous it writes, port 0 when none came.
    Rendezvous startServing()
    {
        return helper.start ({ TAVIK_CAPTURE_HELPER_PATH }).wasOk() ? awaitRendezvous() : Rendezvous {};
    }

    UnreachableSoundServer unreachable;
    SpawnedProcess helper;
};

TEST_F (CaptureHelperWithoutSoundServer, ServesEmptyListsAndRefusesSelections)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    TestClient client;
    connectAndGreetAt (client, serving);
    ASSERT_TRUE (client.waitFor (MessageType::sharedMemoryReady).isValid()) << client.describe();
    EXPECT_EQ (client.waitFor (MessageType::processList).getNumChildren(), 0);
    EXPECT_EQ ((int) client.waitFor (MessageType::errorReport)[MessageProperty::errorCode], (int) CaptureError::noCaptureSources);

    juce::ValueTree select (MessageType::selectProcess);
    select.setProperty (MessageProperty::processIdentifier, "tavik.test.tone440", nullptr);
    client.send (select);
    EXPECT_EQ ((int) client.waitFor (MessageType::errorReport)[MessageProperty::errorCode], (int) CaptureError::targetNotFound);

    client.close();
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

TEST_F (CaptureHelperWithoutSoundServer, AClientLeavingRightAfterItsHelloEndsTheHelperCleanly)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    // The answers meet a closed connection: they are dropped, and the helper ends as usual.
    TestClient client;
    connectAndGreetAt (client, serving);
    client.close();

    const auto outcome = exitWithinTenSeconds (helper);
    EXPECT_EQ (outcome.ending, SpawnedProcess::Ending::exited) << helper.getOutput();
    EXPECT_EQ (outcome.exitCode, 0) << helper.getOutput();
}

// A helper that runs out of descriptors fails the accept of whoever is waiting; once descriptors
// are free again, the waiting client is served and the helper still listens.
TEST_F (CaptureHelperWithoutSoundServer, AFailedAcceptDoesNotEndTheListening)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' runtimes need descriptors of their own (UBSan probes memory through a pipe),
    // so with none free they report faults that are not there. The Release suite runs this.
    GTEST_SKIP() << "needs a helper built without sanitizers";
#endif
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    rlimit usual {};
    ASSERT_EQ (::prlimit (helper.getProcessId(), RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit none { 0, usual.rlim_max };
    ASSERT_EQ (::prlimit (helper.getProcessId(), RLIMIT_NOFILE, &none, nullptr), 0);

    TestClient client;
    connectAndGreetAt (client, serving);   // queued by the kernel; the helper's accept fails
    juce::Thread::sleep (300);
    ASSERT_EQ (::prlimit (helper.getProcessId(), RLIMIT_NOFILE, &usual, nullptr), 0);

    EXPECT_TRUE (client.waitFor (MessageType::helloOk).isValid()) << client.describe();

    TestClient another;
    connectAndGreetAt (another, serving);
    EXPECT_TRUE (another.waitFor (MessageType::helloOk).isValid()) << another.describe();

    client.close();
    another.close();
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

TEST_F (CaptureHelperWithoutSoundServer, ARendezvousThatCannotBeWrittenEndsWithThree)
{
    const auto notAFolder = unreachable.getFolder().getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("not a folder"));
    ::setenv ("XDG_RUNTIME_DIR", notAFolder.getFullPathName().toRawUTF8(), 1);   // restored with the rest

    ASSERT_TRUE (helper.start ({ TAVIK_CAPTURE_HELPER_PATH }).wasOk());
    const auto outcome = exitWithinTenSeconds (helper);
    EXPECT_EQ (outcome.ending, SpawnedProcess::Ending::exited);
    EXPECT_EQ (outcome.exitCode, 3);
    EXPECT_TRUE (helper.getOutput().contains ("Tavik Audio Capture: could not start the IPC server.")) << helper.getOutput();
}
}
