// The audio's way through the five regions, against a stand-in helper that maps them as the real
// helper does: the command line it gets, the input's layout, the stems' layout, and the regions'
// names and modes.

#include "StemClientTestKit.h"

using namespace StemSeparation;
using namespace StemClientTestKit;

namespace
{
// Speaks the whole protocol. Each stem is the source, channel (c mod C), sample (i mod F), times
// the stem's number (1 vocals .. 4 other), plus 10 for the right channel. It records its
// arguments and the regions' modes before it writes "mapped".
juce::String mappingHelper (const juce::File& folder)
{
    // The script reads stdin twice: the first line tells it the regions can be opened, the second
    // that it may read the source. All audio is planar 32-bit float: C * F * 4 bytes in, out * 8
    // bytes per stem, since a stem has two channels whatever C is. Python's mmap refuses a length
    // beyond the region's size, and the slice assignment needs exactly as many bytes as were
    // mapped, so a region sized too small fails the helper instead of passing unnoticed. The
    // length rounds to nearest: 4800 frames at 48000 Hz give int(4410.0 + 0.5) = 4410.
    return "#!/usr/bin/python3\n"
           "import sys, os, mmap, struct, array\n"
           "folder = '" + folder.getFullPathName() + "'\n"
           "args = sys.argv[1:]\n"
           "open(folder + '/pid', 'w').write(str(os.getpid()))\n"
           "def opt(name):\n"
           "    return args[args.index(name) + 1]\n"
           "job = opt('--job')\n"
           "open(folder + '/job', 'w').write(job)\n"
           "C = int(opt('--source-channels')); F = int(opt('--source-frames'))\n"
           "rate = struct.unpack('>d', bytes.fromhex(opt('--source-rate-bits').rjust(16, '0')))[0]\n"
           "out = int(F * 44100.0 / rate + 0.5)\n"
           "def say(text):\n"
           "    sys.stdout.write('tavik-stems ' + text + '\\n'); sys.stdout.flush()\n"
           "say('hello 1'); say('ready')\n"
           "sys.stdin.readline()\n"
           "regions = {}; modes = []\n"
           "for r in 'ivdbo':\n"
           "    fd = os.open('/dev/shm/qvr.' + job + r, os.O_RDWR)\n"
           "    modes.append('%o' % (os.fstat(fd).st_mode & 0o777))\n"
           "    regions[r] = mmap.mmap(fd, C * F * 4 if r == 'i' else out * 8)\n"
           "    os.close(fd)\n"
           "open(folder + '/arguments', 'w').write('\\n'.join(args + modes))\n"
           "say('mapped')\n"
           "sys.stdin.readline()\n"
           "source = array.array('f'); source.frombytes(regions['i'][:C * F * 4])\n"
           "regions['i'].close(); say('consumed')\n"
           "say('progress 1'); say('progress 50')\n"
           "for k, r in enumerate('vdbo'):\n"
           "    stem = array.array('f', [source[(c % C) * F + i % F] * (k + 1) + 10 * c for c in (0, 1) for i in range(out)])\n"
           "    regions[r][:] = stem.tobytes(); regions[r].close()\n"
           "say('progress 100'); say('done')\n";
}

class StemHelperSharedAudio : public ::testing::Test
{
protected:
    // Writes the helper program into the test's folder on each call, so the folder must outlive
    // the backend that runs it. The spaces in the model paths show whether each path arrives as
    // one argument.
    StemHelperConfig config() const
    {
        StemHelperConfig config;
        config.helperPath = folder.writeProgram ("helper", mappingHelper (folder.get())).getFullPathName();
        config.modelXmlPath = "/models/a b.xml";
        config.modelBinPath = "/models/a b.bin";
        config.numThreads = 0;
        return config;
    }

    // One entry per line: the command line's arguments first, then five octal modes in the order
    // i, v, d, b, o. It holds the latest run only, as each run overwrites the file.
    juce::StringArray recordedArguments() const
    {
        return juce::StringArray::fromLines (folder.get().getChildFile ("arguments").loadFileAsString());
    }

    TestFolder folder;
};
}

TEST_F (StemHelperSharedAudio, StemsComeBackInTheirOrderAndLayout)
{
    // The rate bits are the big-endian hex of the rate as an IEEE 754 double, which carries the
    // rate exactly where decimal text might round it.
    const struct { const char* name; int channels, frames; double rate; int outFrames; const char* rateBits; } rows[] = {
        { "stereo at 44.1 kHz", 2, 4410, 44100.0, 4410, "40e5888000000000" },
        { "mono at 48 kHz",     1, 4800, 48000.0, 4410, "40e7700000000000" },
        { "three channels",     3, 1000, 44100.0, 1000, "40e5888000000000" },
    };

    for (const auto& row : rows)
    {
        StemHelperBackend backend (config());
        const auto source = rampSource (row.channels, row.frames);
        StemSeparationResult result;
        std::vector<int> progress;

        // An ASSERT leaves the whole test, so a failing row also keeps the later rows from
        // running.
        ASSERT_TRUE (backend.separate (source, row.rate, result, [&] (int p) { progress.push_back (p); },
                                       [] { return false; })) << row.name << ": " << backend.getLastError();

        // At most two channels are shared: the three-channel source arrives as 2, the mono one
        // stays 1.
        const auto sharedChannels = juce::jmin (row.channels, 2);
        const auto arguments = recordedArguments();
        // An option that is absent has index -1, so this yields the first argument, not an empty
        // string.
        const auto valueOf = [&] (const char* option) { return arguments[arguments.indexOf (option) + 1]; };

        EXPECT_EQ (valueOf ("--protocol"), "1") << row.name;
        EXPECT_EQ (valueOf ("--parent-pid"), juce::String ((int) ::getpid())) << row.name;
        EXPECT_EQ (valueOf ("--model-xml"), "/models/a b.xml") << row.name;
        EXPECT_EQ (valueOf ("--model-bin"), "/models/a b.bin") << row.name;
        // The config asks for 0 threads, and the helper must still be told 1.
        EXPECT_EQ (valueOf ("--threads"), "1") << row.name;
        EXPECT_EQ (valueOf ("--source-rate-bits"), row.rateBits) << row.name;
        EXPECT_EQ (valueOf ("--source-channels"), juce::String (sharedChannels)) << row.name;
        EXPECT_EQ (valueOf ("--source-frames"), juce::String (row.frames)) << row.name;

        const auto jobId = valueOf ("--job");
        EXPECT_EQ (jobId.length(), 24) << row.name;
        EXPECT_TRUE (jobId.containsOnly ("0123456789abcdef")) << row.name;

        // Every region was private to this user while it had a name.
        for (int r = 0; r < numStemHelperRegions; ++r)
            EXPECT_EQ (arguments[arguments.size() - numStemHelperRegions + r], "600") << row.name;

        // Exactly the three values the helper reports, in its order, with none added or repeated.
        EXPECT_EQ (progress, (std::vector<int> { 1, 50, 100 })) << row.name;
        EXPECT_EQ (result.sampleRate, 44100.0);

        // Must keep the helper's order v, d, b, o, because the index k gives the stem's factor k +
        // 1.
        const juce::AudioBuffer<float>* stems[] = { &result.vocals, &result.drums, &result.bass, &result.other };

        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (stems[k]->getNumChannels(), 2) << row.name;
            ASSERT_EQ (stems[k]->getNumSamples(), row.outFrames) << row.name;

            // Every 37th sample is checked, 0 to 4403 for 4410 frames. With a mono source both
            // channels come from channel 0: the right channel of the drums (k = 1) is sample * 2 +
            // 10.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < row.outFrames; i += 37)
                    ASSERT_FLOAT_EQ (stems[k]->getSample (c, i),
                                     source.getSample (c % sharedChannels, i % row.frames) * (float) (k + 1) + 10.0f * (float) c)
                        << row.name << " stem " << k << " channel " << c << " sample " << i;
        }

        EXPECT_TRUE (noRegionOfJobExists (jobId)) << row.name;
        // The helper recorded its own pid, which is used here as a process group's id.
        EXPECT_TRUE (processGroupIsGone ((pid_t) folder.get().getChildFile ("pid").loadFileAsString().getIntValue())) << row.name;
    }
}

TEST_F (StemHelperSharedAudio, ConsumingTheSourceEmptiesIt)
{
    StemHelperBackend backend (config());
    auto source = rampSource (2, 4410);
    // Taken before the call, which empties the source, so that there is still something to compare
    // the result with.
    const auto copy = source;
    StemSeparationResult result;

    ASSERT_TRUE (backend.separateConsumingSource (std::move (source), 44100.0, result, [] (int) {}, [] { return false; }))
        << backend.getLastError();
    // std::move is only a cast, so an empty buffer here shows that the call itself took the audio.
    EXPECT_EQ (source.getNumChannels(), 0);
    EXPECT_EQ (source.getNumSamples(), 0);
    // Vocals have factor 1 and the left channel no offset, so at 44.1 kHz this sample equals the
    // source's.
    EXPECT_FLOAT_EQ (result.vocals.getSample (0, 123), copy.getSample (0, 123));
}
