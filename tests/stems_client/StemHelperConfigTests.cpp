// The stem helper backend's configuration: threads per machine, what must be installed, the
// identity with the installed model's digests, and the factory over the application paths.

#include "StemClientTestKit.h"

#include "platform/linux/PlatformFolders.h"
#include "stems/Sha1.h"
#include "stems/StemModelDigests.h"

using namespace StemSeparation;
using StemClientTestKit::TestFolder;

// The rule these rows fix is half the cores, rounded down and held between 2 and 8: 15 cores give
// 7, 3 give the minimum of 2, and 64 stop at 8.
TEST (StemHelperConfig, ThreadsFollowThePhysicalCores)
{
    const struct { int cores, threads; } rows[] = {
        { 1, 2 }, { 3, 2 }, { 4, 2 }, { 5, 2 }, { 6, 3 }, { 7, 3 }, { 8, 4 }, { 9, 4 },
        { 10, 5 }, { 12, 6 }, { 14, 7 }, { 15, 7 }, { 16, 8 }, { 64, 8 }
    };

    for (const auto& row : rows)
        EXPECT_EQ (stemHelperThreadsFor (row.cores), row.threads) << row.cores << " cores";
}

TEST (StemHelperConfig, DefaultsAreTheProtocolLimits)
{
    // The expected values are literals, so a changed default fails here. Times are in
    // milliseconds: the 1800000 of the turn wait is the 30 minutes its description names, and
    // 300000 for a progress line is five minutes.
    const StemHelperConfig config;
    EXPECT_EQ (config.numThreads, 2);
    EXPECT_EQ (config.handshakeTimeoutMs, 20000);
    EXPECT_EQ (config.turnLineTimeoutMs, 15000);
    EXPECT_EQ (config.turnWaitLimitMs, 1800000);
    EXPECT_EQ (describeTurnWaitLimit (config), "30 minutes");
    EXPECT_EQ (config.progressLineTimeoutMs, 300000);
    EXPECT_EQ (config.pollIntervalMs, 25);
    EXPECT_EQ (config.exitWaitMs, 2000);
    EXPECT_EQ (config.protocolVersion, 1);
}

namespace
{
// A product folder of the test's own, with what a row installs.
struct Installation
{
    // Must stay the first member: the paths below are initialised from it in declaration order,
    // openVino and ml before the files inside them. It is also destroyed last, which removes the
    // whole tree.
    TestFolder folder;
    juce::File openVino = folder.get().getChildFile ("OpenVINO");
    juce::File ml = folder.get().getChildFile ("ML");
    juce::File helper = openVino.getChildFile ("TavikStemSeparation");
    juce::File runtime = openVino.getChildFile ("libopenvino_c.so.2460");
    juce::File xml = ml.getChildFile ("htdemucs_fwd.xml");
    juce::File bin = ml.getChildFile ("htdemucs_fwd.bin");

    Installation()
    {
        openVino.createDirectory();
        ml.createDirectory();
        helper.create();        // empty programs and runtimes pass: only the model is sized
        runtime.create();
        // One byte and two bytes, so neither model file is empty and their joined content is
        // "abc", whose SHA-1 is a well-known test value that the Sha1 test checks too.
        xml.replaceWithText ("a");
        bin.replaceWithText ("bc");
    }

    StemHelperConfig config() const   { return makeStemHelperConfig (helper, runtime, xml, bin); }
};
}

TEST (StemHelperBackendAvailability, NamesTheFirstMissingPiece)
{
    enum Change { nothing, helperMissing, helperIsFolder, helperPathEmpty, runtimeMissing, runtimeIsFolder,
                  xmlEmpty, binEmpty, binMissing, xmlIsFolder };

    // A null reasonStart marks the row where the backend must be available, and withPath tells
    // whether a path follows the text. The other rows each spoil one piece of a complete
    // installation, so the reason can only name that piece.
    const struct { const char* name; Change change; const char* reasonStart; bool withPath; } rows[] = {
        { "all installed",          nothing,          nullptr, false },
        { "no helper",              helperMissing,    "stem separation helper not installed at ", true },
        { "a folder for a helper",  helperIsFolder,   "stem separation helper not installed at ", true },
        { "no helper path",         helperPathEmpty,  "stem separation helper not installed at ", false },
        { "no runtime",             runtimeMissing,   "OpenVINO runtime not installed at ", true },
        { "a folder for a runtime", runtimeIsFolder,  "OpenVINO runtime not installed at ", true },
        { "empty description",      xmlEmpty,         "Demucs model files not installed at ", true },
        { "empty weights",          binEmpty,         "Demucs model files not installed at ", true },
        { "no weights",             binMissing,       "Demucs model files not installed at ", true },
        { "a folder for a model",   xmlIsFolder,      "Demucs model files not installed at ", true },
    };

    for (const auto& row : rows)
    {
        Installation installation;
        // Taken while everything is installed, so it already holds the complete model's digests.
        // The refusals have to come from looking at the disk afterwards.
        auto config = installation.config();

        switch (row.change)
        {
            case helperMissing:    installation.helper.deleteFile(); break;
            // The file has to go first, because a folder cannot be created under a name that a
            // file holds.
            case helperIsFolder:   installation.helper.deleteFile(); installation.helper.createDirectory(); break;
            // Changes the configuration and not the disk: the helper is installed, but the backend
            // is not told where, so the reason ends without a path.
            case helperPathEmpty:  config.helperPath = {}; break;
            case runtimeMissing:   installation.runtime.deleteFile(); break;
            case runtimeIsFolder:  installation.runtime.deleteFile(); installation.runtime.createDirectory(); break;
            case xmlEmpty:         installation.xml.replaceWithText ({}); break;
            case binEmpty:         installation.bin.replaceWithText ({}); break;
            case binMissing:       installation.bin.deleteFile(); break;
            case xmlIsFolder:      installation.xml.deleteFile(); installation.xml.createDirectory(); break;
            case nothing:          break;
        }

        const StemHelperBackend backend (config);
        juce::String reason ("untouched");

        if (row.reasonStart == nullptr)
        {
            EXPECT_TRUE (backend.isAvailable (reason)) << row.name;
            EXPECT_EQ (reason, "untouched") << row.name;
            continue;
        }

        // A missing helper is reported by its own path, a missing runtime or model by the folder
        // it belongs in. For helperPathEmpty this falls through to ml, but withPath is false there
        // and the value goes unused.
        const auto where = row.change == helperMissing || row.change == helperIsFolder ? installation.helper
                         : row.change == runtimeMissing || row.change == runtimeIsFolder ? installation.openVino
                         : installation.ml;

        EXPECT_FALSE (backend.isAvailable (reason)) << row.name;
        EXPECT_EQ (reason, juce::String (row.reasonStart) + (row.withPath ? where.getFullPathName() : juce::String()))
            << row.name;
    }
}

TEST (StemHelperBackendIdentity, CarriesTheInstalledModelsDigests)
{
    Installation installation;
    const StemHelperBackend backend (installation.config());
    const auto identity = backend.getIdentity();

    EXPECT_EQ (identity.modelId, "demucs_htdemucs_v4_openvino");
    EXPECT_EQ (identity.modelDigest1, "a9993e364706816aba3e25717850c26c9cd0d89d");   // SHA-1 of "a" + "bc"
    EXPECT_EQ (identity.modelDigest2, "1e0bbd6c686ba050b8eb03ffeedc64fdc9d80947fce821abbe5d6dc8d252c5ac");
    EXPECT_EQ (identity.numChannels, 2);
    EXPECT_EQ (identity.sampleRate, 44100);

    // The same record whether or not anything else is installed.
    installation.helper.deleteFile();
    installation.runtime.deleteFile();
    EXPECT_EQ (backend.getIdentity(), identity);
}

TEST (StemHelperBackendIdentity, AnotherModelInPlaceGetsOtherDigests)
{
    Installation installation;
    const auto before = StemModelDigests::of (installation.xml.getFullPathName(), installation.bin.getFullPathName());
    ASSERT_EQ (before.digest1.length(), 40);
    ASSERT_EQ (before.digest2.length(), 64);

    // Weights of the same size, written in place: only the change time tells them apart.
    installation.bin.replaceWithText ("bd");
    const auto after = StemModelDigests::of (installation.xml.getFullPathName(), installation.bin.getFullPathName());

    // The joined content is now "abd". Digests remembered by path and size alone would still be
    // those of "abc".
    EXPECT_EQ (after.digest1, "cb4cc28df0fdbe0ecf9d9662e294b118092a5735");
    EXPECT_EQ (after.digest2, "5e657ff6158d3e2a6d23e2a523917a2305acee9423365e268695c4b7b8919f4c");
    EXPECT_NE (StemHelperBackend (installation.config()).getIdentity(), StemHelperBackend (StemHelperConfig {}).getIdentity());
}

TEST (StemHelperBackendIdentity, UnreadableModelHasNoDigests)
{
    Installation installation;
    installation.bin.deleteFile();

    const auto config = installation.config();
    // Both are empty although the description file can still be read: a digest of half a model
    // would pass for a real identity.
    EXPECT_TRUE (config.modelDigest1.isEmpty());
    EXPECT_TRUE (config.modelDigest2.isEmpty());
}

TEST (StemHelperBackendFactory, UsesTheProductFolder)
{
    TestFolder missing;
    // The override is shared state that makeStemHelperBackend depends on, so it is set before each
    // backend is made. With a folder that does not exist the helper path comes out empty, and the
    // reason has nothing after "at ".
    PlatformFolders::setProductFolderOverrideForTests (missing.get().getChildFile ("not there"));
    {
        const auto backend = makeStemHelperBackend();
        juce::String reason;
        EXPECT_FALSE (backend->isAvailable (reason));
        EXPECT_EQ (reason, "stem separation helper not installed at ");
    }

    Installation installation;
    PlatformFolders::setProductFolderOverrideForTests (installation.folder.get());
    {
        const auto backend = makeStemHelperBackend();
        juce::String reason;
        EXPECT_TRUE (backend->isAvailable (reason)) << reason;
        EXPECT_EQ (backend->getIdentity().modelDigest1, "a9993e364706816aba3e25717850c26c9cd0d89d");
    }

    // Clears the override before the installation's folder is deleted, or later tests in this
    // process would still be sent there. The checks above are EXPECTs, which carry on after a
    // failure, so this line is still reached.
    PlatformFolders::setProductFolderOverrideForTests ({});
}

TEST (Sha1, KnownDigests)
{
    // The 56-character text is an edge case for padding: with the end marker and the 8-byte length
    // it needs 65 bytes, one more than a 64-byte block, so a second block follows.
    const struct { std::string text; int repeats; const char* digest; } rows[] = {
        { "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { "aaaaaaa", 1000000 / 7 + 1, nullptr },   // fed in pieces that cross every block boundary
    };

    for (const auto& row : rows)
    {
        Sha1 sha1;

        if (row.digest == nullptr)
        {
            for (int i = 0; i < row.repeats - 1; ++i)
                sha1.update (row.text.data(), row.text.size());

            // With 142858 repeats the loop feeds 142857 * 7 = 999999 bytes and this call the last
            // one. Since 64 % 7 = 1, the block boundary falls one place further into the piece
            // each time, so every split of a piece occurs.
            sha1.update (row.text.data(), 1000000 - (size_t) (row.repeats - 1) * row.text.size());
            EXPECT_EQ (sha1.finishAsHex(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
            continue;
        }

        sha1.update (row.text.data(), row.text.size());
        EXPECT_EQ (sha1.finishAsHex(), row.digest) << row.text;
    }
}
