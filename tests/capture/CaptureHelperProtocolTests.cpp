#include "CaptureTestSignals.h"
#include "CaptureWireBytes.h"
#include "PrivateSoundServer.h"
#include "UnreachableSoundServer.h"

#include "capture_helper/CaptureIpcServer.h"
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

    bool sendRaw (const void* data, size_t size)
    {
        return ::send (socketFd, data, size, MSG_NOSIGNAL) == (ssize_t) size;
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

//==================================================================================================
// Hostile peers. Any local user can find the helper's port; only the token's holder may cost it
// anything: what strangers open is capped and timed out, what a peer sends is never kept, and the
// owner is still served at its usual pace. The helper's threads, memory and CPU come from /proc.
namespace
{
struct ProcessUse
{
    int threads = 0;
    long residentKb = 0;
    double cpuSeconds = 0.0;
};

ProcessUse useOf (int pid)
{
    ProcessUse use;
    const juce::File folder ("/proc/" + juce::String (pid));

    for (const auto& line : juce::StringArray::fromLines (folder.getChildFile ("status").loadFileAsString()))
    {
        if (line.startsWith ("Threads:"))
            use.threads = line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue();
        else if (line.startsWith ("VmRSS:"))
            use.residentKb = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }

    // utime and stime are the 14th and 15th fields; the command name before them may hold spaces.
    const auto afterName = folder.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false);
    const auto fields = juce::StringArray::fromTokens (afterName, " ", {});
    use.cpuSeconds = (double) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue()) / (double) ::sysconf (_SC_CLK_TCK);
    return use;
}

// A connection that says nothing, or only what it is given.
int openStranger (int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((std::uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    const auto fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 && ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 ? fd : -1;
}

// True once the helper has ended the stranger's connection, within limitMs.
bool strangerIsClosedWithin (int fd, int limitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd ready { fd, POLLIN, 0 };

        if (::poll (&ready, 1, 50) == 1)
        {
            char byte;
            if (::recv (fd, &byte, 1, MSG_DONTWAIT) <= 0)
                return true;
        }
    }

    return false;
}

// How many of the strangers the helper still keeps open (none has seen its connection end).
int countStillOpen (const std::vector<int>& strangers)
{
    int open = 0;

    for (const auto fd : strangers)
    {
        pollfd ready { fd, POLLIN, 0 };
        char byte;

        if (fd >= 0 && (::poll (&ready, 1, 0) == 0 || ::recv (fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0))
            ++open;
    }

    return open;
}

bool sendAll (int fd, const void* data, size_t size)
{
    return ::send (fd, data, size, MSG_NOSIGNAL) == (ssize_t) size;
}
}

TEST_F (CaptureHelperWithoutSoundServer, AHundredStrangersHoldNoThreadsAndDelayNoOwner)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();
    juce::Thread::sleep (200);
    const auto before = useOf (helper.getProcessId());

    std::vector<int> strangers;
    for (int i = 0; i < 100; ++i)
        strangers.push_back (openStranger (serving.port));

    juce::Thread::sleep (300);
    const auto held = useOf (helper.getProcessId());
    EXPECT_LE (held.threads, before.threads) << "a thread per stranger";

    // The owner is answered at once, whatever the strangers hold: judged by order, on the helper's
    // own clock. Strangers opened just before it fill every place awaiting a hello, and some of them
    // are still open when the owner's answer comes, so it did not wait for their hello deadline.
    std::vector<int> lastStrangers;
    for (int i = 0; i < TavikCapture::CaptureIpcServer::maxAwaitingHello; ++i)
        lastStrangers.push_back (openStranger (serving.port));

    TestClient owner;
    connectAndGreetAt (owner, serving);
    ASSERT_TRUE (owner.waitFor (MessageType::helloOk).isValid()) << owner.describe();
    EXPECT_GT (countStillOpen (lastStrangers), 0) << "the owner was answered only once the strangers' hello deadline had passed";
    strangers.insert (strangers.end(), lastStrangers.begin(), lastStrangers.end());

    // Every stranger is closed by the hello deadline, none is answered.
    for (const auto fd : strangers)
    {
        EXPECT_TRUE (strangerIsClosedWithin (fd, 4000));
        ::close (fd);
    }

    const auto after = useOf (helper.getProcessId());
    EXPECT_LE (after.threads, before.threads);
    EXPECT_LT (after.cpuSeconds - before.cpuSeconds, 2.0);

    owner.close();
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

TEST_F (CaptureHelperWithoutSoundServer, WhatAStrangerSendsBeforeTheTokenEndsItsConnection)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    const auto frame = [] (const juce::ValueTree& message) { return CaptureFrameWriter::encode (message); };
    juce::ValueTree named (juce::Identifier ("strangerType"));
    named.setProperty ("strangerProperty", 1, nullptr);
    const auto hello = frame (makeHello (serving.token, 1));
    const auto tooLong = CaptureWireBytes().u32 (captureIpcMagic).u32 (4097).data;

    struct Case { const char* name; juce::MemoryBlock bytes; int limitMs; };
    const Case cases[] = {
        { "nothing at all", {}, 3000 },
        { "a frame cut short", juce::MemoryBlock (hello.getData(), 6), 3000 },
        { "a message other than hello", frame (juce::ValueTree (MessageType::listProcesses)), 1000 },
        { "a message of a type of its own", frame (named), 3000 },
        { "a wrong token", frame (makeHello ("0123456789abcdef0123456789abcdef", 1)), 1000 },
        { "more than the cap before hello", juce::MemoryBlock (tooLong.data(), tooLong.size()), 1000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto fd = openStranger (serving.port);
        ASSERT_GE (fd, 0);
        EXPECT_TRUE (c.bytes.getSize() == 0 || sendAll (fd, c.bytes.getData(), c.bytes.getSize()));
        EXPECT_TRUE (strangerIsClosedWithin (fd, c.limitMs));
        ::close (fd);
    }

    // The helper never served anyone: it still waits for its owner.
    TestClient owner;
    connectAndGreetAt (owner, serving);
    EXPECT_TRUE (owner.waitFor (MessageType::helloOk).isValid()) << owner.describe();
    owner.close();
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

// Only a handful of owners are served at once; the next is closed, the served keep their sessions.
TEST_F (CaptureHelperWithoutSoundServer, NoMoreThanAHandfulOfSessions)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    TestClient clients[5];

    for (int i = 0; i < 4; ++i)
    {
        connectAndGreetAt (clients[i], serving);
        ASSERT_TRUE (clients[i].waitFor (MessageType::helloOk).isValid()) << i;
    }

    connectAndGreetAt (clients[4], serving);
    EXPECT_TRUE (clients[4].waitForClose());
    EXPECT_EQ (clients[4].receivedCount(), 0u);

    clients[0].send (juce::ValueTree (MessageType::listProcesses));
    EXPECT_TRUE (clients[0].waitFor (MessageType::processList).isValid());

    for (auto& client : clients)
        client.close();

    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

// An owner's frames of names of its own are read as bytes and dropped: the helper keeps none of
// them, so its memory and CPU stay flat however many come; a frame it begins must end in time.
TEST_F (CaptureHelperWithoutSoundServer, AnOwnersOwnNamesAreNeverKeptAndItsCutFrameIsClosed)
{
    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();

    TestClient owner;
    connectAndGreetAt (owner, serving);
    ASSERT_TRUE (owner.waitFor (MessageType::processList).isValid()) << owner.describe();
    const auto before = useOf (helper.getProcessId());

    juce::MemoryOutputStream stream;

    for (int i = 0; i < 26000; ++i)
    {
        juce::ValueTree named (juce::Identifier ("stranger" + juce::String (i)));
        named.setProperty (juce::Identifier ("name" + juce::String (i)), i, nullptr);
        stream << CaptureFrameWriter::encode (named);
    }

    juce::StringPool::getGlobalPool().garbageCollect();
    const auto block = stream.getMemoryBlock();
    ASSERT_TRUE (owner.sendRaw (block.getData(), block.getSize()));

    owner.send (juce::ValueTree (MessageType::listProcesses));
    ASSERT_TRUE (owner.waitFor (MessageType::processList).isValid()) << owner.describe();

    const auto after = useOf (helper.getProcessId());
    EXPECT_LT (after.residentKb - before.residentKb, 16 * 1024);
    EXPECT_LT (after.cpuSeconds - before.cpuSeconds, 5.0);

    // Half a header, and nothing more: the connection ends once the frame's time is up.
    ASSERT_TRUE (owner.sendRaw (block.getData(), 5));
    EXPECT_TRUE (owner.waitForClose() || owner.waitForClose());
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
}

// The plug-in's side may rewrite every header word: the helper writes where it checked its ring
// to lie, whatever the header says later.
TEST_P (CaptureHelperProtocol, ARingHeaderRewrittenByThePeerMovesNothingTheHelperWrites)
{
    TestClient client;
    connectAndGreet (client);

    const auto ready = client.waitFor (MessageType::sharedMemoryReady);
    ASSERT_TRUE (ready.isValid()) << client.describe();
    TavikSharedMemory region;
    ASSERT_TRUE (region.openAndMap (ready[MessageProperty::sharedMemoryName].toString().toStdString(), pcmRingBytes));
    auto* ring = static_cast<PcmRingHeader*> (region.getAddress());

    ring->dataOffset = 0xfffff000u;
    ring->capacityFrames = 1u << 30;
    ring->channelCount = 64;

    juce::ValueTree select (MessageType::selectProcess);
    select.setProperty (MessageProperty::processIdentifier, "tavik.test.tone440", nullptr);
    client.send (select);
    ASSERT_TRUE (client.waitFor (MessageType::captureState).isValid()) << helper.getOutput();

    ASSERT_TRUE (CaptureTestSignals::waitUntil ([ring] { return ring->writeIndex.load() >= 9600; })) << helper.getOutput();
    const auto first = ring->writeIndex.load (std::memory_order_acquire);
    const auto* samples = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring) + pcmRingDataOffset);
    EXPECT_GT (energyAt (samples, first - 4800, 4800, 440.0), 1000.0 * energyAt (samples, first - 4800, 4800, 1000.0));

    client.close();
    EXPECT_TRUE (waitForHelperExit().succeeded()) << helper.getOutput();
}

// A desktop's descriptor limit and more strangers than it allows: the helper holds only the few it
// caps, so the owner still finds a free descriptor and is answered at once.
TEST_F (CaptureHelperWithoutSoundServer, MoreStrangersThanTheDescriptorLimitDelayNoOwner)
{
    constexpr int strangerCount = 1100;
    rlimit own {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &own), 0);

    if (own.rlim_max < (rlim_t) strangerCount + 200)
        GTEST_SKIP() << "this process may not open " << strangerCount << " connections";

    const auto usual = own;
    own.rlim_cur = std::max<rlim_t> (own.rlim_cur, (rlim_t) strangerCount + 200);
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &own), 0);

    const auto serving = startServing();
    ASSERT_GT (serving.port, 0) << helper.getOutput();
    rlimit desktop {};
    ASSERT_EQ (::prlimit (helper.getProcessId(), RLIMIT_NOFILE, nullptr, &desktop), 0);
    desktop.rlim_cur = std::min<rlim_t> (1024, desktop.rlim_max);
    ASSERT_EQ (::prlimit (helper.getProcessId(), RLIMIT_NOFILE, &desktop, nullptr), 0);

    std::vector<int> strangers;
    for (int i = 0; i < strangerCount; ++i)
        if (const auto fd = openStranger (serving.port); fd >= 0)
            strangers.push_back (fd);

    EXPECT_EQ ((int) strangers.size(), strangerCount);

    // At once, judged by order on the helper's own clock: the last strangers still wait for their
    // hello deadline when the owner's answer comes.
    TestClient owner;
    connectAndGreetAt (owner, serving);
    ASSERT_TRUE (owner.waitFor (MessageType::helloOk).isValid()) << owner.describe();
    EXPECT_GT (countStillOpen (strangers), 0) << "the owner was answered only once the strangers' hello deadline had passed";

    for (const auto fd : strangers)
        ::close (fd);

    owner.close();
    EXPECT_TRUE (exitWithinTenSeconds (helper).succeeded()) << helper.getOutput();
    ::setrlimit (RLIMIT_NOFILE, &usual);
}
