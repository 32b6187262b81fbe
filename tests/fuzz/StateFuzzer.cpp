// A deterministic mutation fuzzer over the two ways a saved session comes in from outside: the
// host's state blob (setStateInformation) and a project file's XML text (read over the defaults, as
// opening a project does). Its seeds are real states from the writer: a session at its defaults,
// fully loaded sessions, and loaded sessions whose paths point at a canary folder outside HOME (a
// FIFO, a folder, a device, a file, a stem-cache folder). Mutations work on the XML (values that
// indexes, divisors and sizes break on, lists past their length, deep nesting, lost and renamed
// elements), then on the bytes. One processor takes every input, as a live instance does.
//
// After each input every value that indexes, divides or sizes something must be in its range, and
// the canary folder must be as it was: nothing read from a FIFO, deleted or created outside the
// temporary HOME. A crash is the sanitizer's to report; a broken invariant or an input that does
// not end within 30 s fails the run and leaves the input in the test output folder.
//
//   state_fuzzer [--seconds N] [--seed N]   fuzz for N seconds (default 20)
//   state_fuzzer --write-seeds FOLDER       writes the seed corpus (blobs and project texts)
//   state_fuzzer --replay FILE              applies one kept input and reports what it broke

#include "FuzzRandom.h"

#include "processor/PluginProcessor.h"
#include "state/BoundedXml.h"
#include "state/PluginStateTree.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"
#include "../state/SessionStateSupport.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace
{
juce::File outputFolder()
{
    auto folder = juce::File (TAVIK_TEST_OUTPUT_DIR).getChildFile ("state-fuzzer");
    folder.createDirectory();
    return folder;
}

//==============================================================================
// The canary: what hostile paths in the seeds point at, outside the temporary HOME.
class Canary
{
public:
    explicit Canary (const juce::File& folderToUse) : folder (folderToUse)
    {
        folder.deleteRecursively();
        folder.getChildFile ("stems/Stems.nosync").createDirectory();
        folder.getChildFile ("stems/Stems.nosync/Drums.wav").replaceWithText ("keep");
        folder.getChildFile ("loop.wav").replaceWithText ("keep");
        folder.getChildFile ("folder.wav").createDirectory();
        ::mkfifo (fifo().getFullPathName().toRawUTF8(), 0600);
        before = describe();
    }

    ~Canary() { folder.deleteRecursively(); }

    juce::File fifo() const { return folder.getChildFile ("fifo.wav"); }

    juce::StringArray paths() const
    {
        return { fifo().getFullPathName(), folder.getChildFile ("folder.wav").getFullPathName(),
                 folder.getChildFile ("loop.wav").getFullPathName(), folder.getChildFile ("stems").getFullPathName(),
                 folder.getChildFile ("stems/Stems.nosync").getFullPathName(), folder.getFullPathName(),
                 "/dev/zero", "/", "../../..", "~/../../tmp", folder.getFullPathName() + "/../../../../etc" };
    }

    // Empty while nothing changed; else what did.
    juce::String changes() const
    {
        const auto now = describe();
        return now == before ? juce::String() : "the folder outside HOME changed: " + now.joinIntoString (", ");
    }

private:
    // Every entry with its kind and size; a FIFO's reader would also have drained what nobody wrote.
    juce::StringArray describe() const
    {
        juce::StringArray entries;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            const auto& file = entry.getFile();
            entries.add (file.getRelativePathFrom (folder) + (file.isDirectory() ? "/" : ":" + juce::String (file.getSize())));
        }

        entries.sort (false);
        return entries;
    }

    juce::File folder;
    juce::StringArray before;
};

//==============================================================================
// Inputs
struct Input
{
    bool isProject = false;   // project XML text, else a host blob
    juce::MemoryBlock bytes;
};

juce::String textOf (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

// The framework's binary-XML packing (a magic number, the text's length, the text and a zero),
// written here so that the text itself can be one no element tree could hold.
juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return blob;
}

// Elements nested far deeper than a recursive reader's stack allows, after a random tag's end.
juce::String withDeepNesting (const juce::String& text, FuzzRandom& random)
{
    const auto depth = 1000 + (int) random.below (200000);
    const auto at = text.indexOfChar ((int) random.below ((size_t) text.length()), '>') + 1;
    return text.substring (0, at) + juce::String::repeatedString ("<n>", depth) + juce::String::repeatedString ("</n>", depth)
         + text.substring (at);
}

// The writer's XML of a session.
std::unique_ptr<juce::XmlElement> stateXml (const SessionModel& session)
{
    return PluginStateTree::createPluginStateTree (session).createXml();
}

// Every track's paths at the canary's entries.
void pointAtCanary (SessionModel& session, const Canary& canary)
{
    const auto paths = canary.paths();

    for (int t = 0; t < SessionModel::numTracks; ++t)
    {
        session.getTrack (t).lastImportPath.set (paths[t % paths.size()]);
        auto& stems = session.stemCacheTable[(size_t) t];
        stems.stemsSaved = true;
        stems.folderPath = paths[(t + 3) % paths.size()];
    }
}

// A partial state: the processor-wide sections and one track's (tracks count from 1). Small seeds keep the rate up, as a
// loaded session's text runs to megabytes.
std::unique_ptr<juce::XmlElement> withOneTrack (const juce::XmlElement& state, int track)
{
    auto partial = std::make_unique<juce::XmlElement> (state);

    if (auto* internal = partial->getChildByName ("InternalState"))
        for (int i = internal->getNumChildElements(); --i >= 0;)
            if (const auto tag = internal->getChildElement (i)->getTagName();
                tag.startsWith ("TrackState_") && tag != "TrackState_" + juce::String (track))
                internal->removeChildElement (internal->getChildElement (i), true);

    return partial;
}

std::vector<std::unique_ptr<juce::XmlElement>> makeSeeds (const Canary& canary)
{
    std::vector<std::unique_ptr<juce::XmlElement>> seeds;
    seeds.push_back (stateXml (*SessionStateSupport::makeDefaultSession()));

    for (std::uint32_t seed : { 1u, 2u, 3u })
    {
        auto session = SessionStateSupport::makeDefaultSession();
        SessionStateSupport::randomise (*session, seed);

        if (seed != 1)
            pointAtCanary (*session, canary);

        seeds.push_back (stateXml (*session));
        seeds.push_back (withOneTrack (*seeds.back(), (int) seed));
        seeds.push_back (withOneTrack (*seeds.back(), 0));   // no track at all
    }

    return seeds;
}

//==============================================================================
// Mutations
const char* const interestingNumbers[] = { "nan", "NaN", "inf", "-inf", "1e309", "-1e309", "-0", "0", "1", "-1", "2", "11", "12",
                                           "-24.0001", "24.0001", "25", "-25", "63", "64", "65", "100.0001", "101", "-0.0001",
                                           "127", "128", "16", "17", "-2", "1e-45", "7999", "8000", "384000", "384001", "2147483647",
                                           "-2147483648", "4294967296", "99999999999999999999", "", "x", "0x10", "1,5", " 3 " };

void collect (juce::XmlElement& element, std::vector<juce::XmlElement*>& all)
{
    all.push_back (&element);

    for (auto* child : element.getChildIterator())
        collect (*child, all);
}

juce::String interestingValue (FuzzRandom& random, const Canary& canary)
{
    if (random.chance (15))
    {
        const auto paths = canary.paths();
        return paths[(int) random.below ((size_t) paths.size())];
    }

    if (random.chance (5))
        return juce::String::repeatedString ("9", 1 + (int) random.below (5000));

    return interestingNumbers[random.below (std::size (interestingNumbers))];
}

void mutateXml (juce::XmlElement& root, FuzzRandom& random, const Canary& canary)
{
    const auto count = 1 + random.below (6);

    for (size_t m = 0; m < count; ++m)
    {
        std::vector<juce::XmlElement*> all;
        collect (root, all);
        auto& element = *all[random.below (all.size())];
        const auto attributes = element.getNumAttributes();
        const auto attribute = attributes > 0 ? element.getAttributeName ((int) random.below ((size_t) attributes)) : juce::String ("version");

        switch (random.below (8))
        {
            case 0: case 1:   // a value that breaks things
                element.setAttribute (attribute, interestingValue (random, canary));
                break;

            case 2:           // a lost value
                element.removeAttribute (attribute);
                break;

            case 3:           // a lost element
                if (auto* parent = root.findParentElementOf (&element))
                    parent->removeChildElement (&element, true);
                break;

            case 4:           // a list past its length (only a small element many times over)
                if (auto* parent = root.findParentElementOf (&element))
                {
                    const auto most = element.getNumChildElements() > 2 ? 3 : (random.chance (20) ? 3000 : 80);

                    for (size_t i = 0, copies = 1 + random.below ((size_t) most); i < copies; ++i)
                        parent->addChildElement (new juce::XmlElement (element));
                }
                break;

            case 5:           // nesting deeper than any state has (deeper still in the text, below)
            {
                auto* inner = &element;

                for (size_t i = 0, depth = 1 + random.below (200); i < depth; ++i)
                    inner = inner->createNewChildElement (element.getTagName());
                break;
            }

            case 6:           // an element under another name
                element.setTagName (all[random.below (all.size())]->getTagName());
                break;

            default:          // a value from another field
            {
                auto& other = *all[random.below (all.size())];

                if (other.getNumAttributes() > 0)
                    element.setAttribute (attribute, other.getAttributeValue ((int) random.below ((size_t) other.getNumAttributes())));
                break;
            }
        }
    }
}

void mutateBytes (juce::MemoryBlock& bytes, FuzzRandom& random)
{
    for (size_t m = 0, count = 1 + random.below (4); m < count && bytes.getSize() > 8; ++m)
    {
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        const auto size = bytes.getSize();
        const auto at = random.chance (50) ? random.below (juce::jmin (size, (size_t) 16)) : random.below (size);

        switch (random.below (3))
        {
            case 0:  data[at] ^= (juce::uint8) (1u << random.below (8)); break;
            case 1:  data[at] = (juce::uint8) random.next(); break;
            default: bytes.setSize (at + 1); break;
        }
    }
}

Input makeInput (const std::vector<std::unique_ptr<juce::XmlElement>>& seeds, FuzzRandom& random, const Canary& canary)
{
    // Whole loaded sessions (every third seed from the second) run to megabytes and take ten times
    // as long as the others: they get about one pick in nine.
    auto pick = random.below (seeds.size());

    while (pick % 3 == 1 && ! random.chance (30))
        pick = random.below (seeds.size());

    juce::XmlElement xml (*seeds[pick]);

    if (random.chance (95))
        mutateXml (xml, random, canary);

    auto text = textOf (xml);

    if (random.chance (2))
        text = withDeepNesting (text, random);

    Input input;
    input.isProject = random.chance (40);
    input.bytes = input.isProject ? bytesOf (text) : blobOf (text);

    if (random.chance (10))
        mutateBytes (input.bytes, random);

    return input;
}

//==============================================================================
// Applying an input, and what must hold afterwards
void apply (PluginProcessor& processor, const Input& input)
{
    if (! input.isProject)
    {
        processor.setStateInformation (input.bytes.getData(), (int) input.bytes.getSize());
        return;
    }

    // Opening a project: the defaults first, then what the file holds.
    processor.resetToDefaultState();

    if (const auto xml = BoundedXml::parse (static_cast<const char*> (input.bytes.getData()), input.bytes.getSize()))
        processor.applyState (juce::ValueTree::fromXml (*xml));
}

struct Problems
{
    juce::StringArray list;

    template <typename Value>
    void expectWithin (const juce::String& what, Value value, Value low, Value high)
    {
        if (! (value >= low && value <= high))   // also catches NaN
            list.add (what + " = " + juce::String ((double) value) + ", outside " + juce::String ((double) low) + ".."
                      + juce::String ((double) high));
    }
};

bool insideFolder (const juce::String& path, const juce::File& folder)
{
    return path.isEmpty() || juce::File (path).isAChildOf (folder);
}

juce::StringArray check (const PluginProcessor& processor, const Canary& canary)
{
    Problems p;

    for (int t = 0; t < SessionModel::numTracks; ++t)
    {
        const auto& track = processor.getTrack (t);
        const auto name = "track " + juce::String (t) + " ";
        p.expectWithin (name + "speed", track.speed.speedSemitone.load(), -24.0f, 24.0f);
        p.expectWithin (name + "pitch", track.pitch.pitchSemitone.load(), -24.0f, 24.0f);
        p.expectWithin (name + "key", track.key.originalKey.load(), 0, 11);
        p.expectWithin (name + "chop count", track.chopCount.chopCount.load(), 0, 64);
        p.expectWithin (name + "chop mode", track.chopMode.chopMode.load(), 0, 1);

        const auto& points = track.chopPoints.get();
        p.expectWithin (name + "transients", points.numRealTransients, 0, Model::ChopPoints::capacity);
        p.expectWithin (name + "spacey points", points.numRealSpaceyPoints, 0, Model::ChopPoints::capacity);

        for (int s = 0; s < Model::ChopPoints::numStems; ++s)
        {
            p.expectWithin (name + "stem transients", points.stemNumRealTransients[(size_t) s], 0, Model::ChopPoints::capacity);
            p.expectWithin (name + "stem spacey points", points.stemNumRealSpacey[(size_t) s], 0, Model::ChopPoints::capacity);
        }

        for (const auto& point : points.points)
            p.expectWithin (name + "chop point", point.positionPercent, 0.0, 100.0);

        const auto& saved = track.savedChops.get();
        p.expectWithin (name + "saved chops", saved.count, 0, Model::SavedChops::capacity);

        for (int c = 0; c < juce::jlimit (0, Model::SavedChops::capacity, saved.count); ++c)
        {
            const auto& chop = saved.chops[(size_t) c];
            p.expectWithin (name + "saved chop start", chop.startPercent, 0.0, 100.0);
            p.expectWithin (name + "saved chop end", chop.endPercent, chop.startPercent, 100.0);

            for (const auto* lane : { &chop.speedLane, &chop.pitchLane, &chop.tempoLane, &chop.volumeLane })
                p.expectWithin (name + "lane points", lane->count, 0, AutomationLane::capacity);
        }

        p.expectWithin (name + "frames", track.chopFrames.get().count, 0, Model::ChopFrames::capacity);

        const auto& stems = processor.stemCacheTable[(size_t) t];

        if (! insideFolder (stems.folderPath, juce::File::getSpecialLocation (juce::File::userHomeDirectory)))
            p.list.add (name + "stem cache folder outside HOME: " + stems.folderPath);

        for (const auto* file : { &stems.OriginalFile, &stems.VocalsFile, &stems.DrumsFile, &stems.BassFile, &stems.OtherFile })
        {
            p.expectWithin (name + "stem peak scale", file->peakScale, std::nextafter (0.0f, 1.0f), 1.0f);

            if (file->sampleRate != 0.0)
                p.expectWithin (name + "stem sample rate", file->sampleRate, 8000.0, 384000.0);
        }
    }

    for (const auto& binding : processor.midiMapping.get().bindings)
    {
        p.expectWithin (juce::String ("MIDI cc"), binding.cc, -1, 127);
        p.expectWithin (juce::String ("MIDI channel"), binding.channel, 0, 16);
    }

    if (const auto changed = canary.changes(); changed.isNotEmpty())
        p.list.add (changed);

    return p.list;
}

//==============================================================================
// A stuck input ends the run: the watchdog reports it and leaves the input where it was written.
class Watchdog
{
public:
    Watchdog() : thread ([this] { watch(); }) {}
    ~Watchdog() { stop = true; thread.join(); }

    void tick() { ++progress; }

private:
    void watch()
    {
        auto last = progress.load();
        auto since = juce::Time::getMillisecondCounterHiRes();

        while (! stop)
        {
            juce::Thread::sleep (100);

            if (progress != last)
            {
                last = progress;
                since = juce::Time::getMillisecondCounterHiRes();
            }
            else if (juce::Time::getMillisecondCounterHiRes() - since > 30000.0)
            {
                std::cout << "state fuzzer: an input did not end within 30 s; it is "
                          << outputFolder().getChildFile ("current-input").getFullPathName() << std::endl;
                std::_Exit (1);
            }
        }
    }

    std::atomic<juce::uint64> progress { 0 };
    std::atomic<bool> stop { false };
    std::thread thread;
};

// The framework's file writing syncs every file to disk, which would take most of the budget.
void writeWithoutSync (const juce::File& file, const Input& input)
{
    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        std::fputc (input.isProject ? 'P' : 'B', out);

        if (! input.bytes.isEmpty())
            std::fwrite (input.bytes.getData(), 1, input.bytes.getSize(), out);

        std::fclose (out);
    }
}

Input readInput (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    Input input;

    if (bytes.isEmpty())
        return input;

    input.isProject = bytes[0] == 'P';
    input.bytes = bytes;
    input.bytes.removeSection (0, 1);
    return input;
}

int writeSeeds (const juce::File& folder, const std::vector<std::unique_ptr<juce::XmlElement>>& seeds)
{
    folder.createDirectory();

    for (size_t i = 0; i < seeds.size(); ++i)
    {
        const auto text = textOf (*seeds[i]);
        writeWithoutSync (folder.getChildFile ("seed-" + juce::String ((int) i) + "-blob"), { false, blobOf (text) });
        writeWithoutSync (folder.getChildFile ("seed-" + juce::String ((int) i) + "-project"), { true, bytesOf (text) });
    }

    std::cout << "state fuzzer: " << 2 * seeds.size() << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
}

int main (int argc, char** argv)
{
    double seconds = 20.0;
    juce::uint64 seed = 0x57a7e5eed;
    juce::String replayPath, seedsPath;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--replay")
            replayPath = value;
        else if (option == "--write-seeds")
            seedsPath = value;
        else if (option == "--seconds")
            seconds = value.getDoubleValue();
        else if (option == "--seed")
            seed = (juce::uint64) value.getLargeIntValue();
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto folder = outputFolder();
    // One canary per process, so that runs side by side cannot disturb each other's.
    const Canary canary (folder.getChildFile ("outside-home-" + juce::String ((int) ::getpid())));
    const auto seeds = makeSeeds (canary);

    if (seedsPath.isNotEmpty())
        return writeSeeds (cwd.getChildFile (seedsPath), seeds);

    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 512);

    if (replayPath.isNotEmpty())
    {
        apply (*processor, readInput (cwd.getChildFile (replayPath)));
        pumpMessagesFor (200);
        const auto problems = check (*processor, canary);
        std::cout << (problems.isEmpty() ? juce::String ("nothing broken") : problems.joinIntoString ("\n")) << "\n";
        return problems.isEmpty() ? 0 : 1;
    }

    const auto current = folder.getChildFile ("current-input");   // what a crash was applying
    FuzzRandom random (seed);
    Watchdog watchdog;
    int inputs = 0, failures = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + seconds * 1000.0;

    // Every seed once as it is, both ways, then mutants until the time is up.
    for (size_t i = 0; juce::Time::getMillisecondCounterHiRes() < end || i < 2 * seeds.size(); ++i)
    {
        const auto isProject = i % 2 == 1;
        const auto input = i < 2 * seeds.size() ? Input { isProject, isProject ? bytesOf (textOf (*seeds[i / 2])) : blobOf (textOf (*seeds[i / 2])) }
                                                 : makeInput (seeds, random, canary);
        writeWithoutSync (current, input);
        apply (*processor, input);
        pumpMessagesUntil ([] { return false; }, 0);
        watchdog.tick();
        ++inputs;

        const auto problems = check (*processor, canary);

        if (problems.isEmpty())
            continue;

        const auto kept = folder.getChildFile ("failure-" + juce::String (++failures) + ".bin");
        current.copyFileTo (kept);
        std::cout << "state fuzzer: " << problems.joinIntoString ("; ") << "\n  input kept as " << kept.getFullPathName() << "\n";

        if (failures >= 20)
            break;
    }

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << "state fuzzer: " << inputs << " inputs from " << seeds.size() << " seeds in " << juce::String (elapsed, 1) << " s ("
              << juce::String (inputs / elapsed, 1) << " per second), " << failures << " failing\n";
    processor.reset();
    pumpMessagesFor (10);
    return failures == 0 ? 0 : 1;
}
