// A deterministic mutation fuzzer over the ways a saved session comes in from outside: the host's
// state blob (setStateInformation) and a project file (its list entry, then the whole file read
// over the defaults, as opening a project does). Its seeds are real states from the writer: a
// session at its defaults, fully loaded sessions, and loaded sessions whose paths point at a canary
// folder outside HOME (a FIFO, a folder, a device, a file, a stem-cache folder); each also cut to
// one track and to short lists, which mutate faster. Mutations work on the XML (values that indexes,
// divisors and sizes break on, lists past their length, deep nesting, lost and renamed elements),
// then on the bytes.
//
// Most inputs go straight through the readers into one long-lived session model, as the
// processor's restore reaches them; every processorShare-th input goes through one long-lived
// processor (its file checks, re-imports and stem-cache clean-up), as a live instance takes it.
//
// After each input every value that indexes, divides or sizes something must be in its range, and
// the canary folder must be as it was: nothing read from a FIFO, deleted or created outside the
// temporary HOME. A crash is the sanitizer's to report; a broken invariant or an input that does
// not end within 30 s fails the run and leaves the input in the test output folder.
//
//   state_fuzzer [--seconds N] [--seed N]   fuzz for N seconds (default 20)
//   state_fuzzer --write-seeds FOLDER       writes the seed corpus (blobs and project texts)
//   state_fuzzer --replay FILE              applies one kept input both ways and reports what it broke

#include "FuzzOptions.h"
#include "FuzzRandom.h"

#include "core/StemTable.h"
#include "processor/PluginProcessor.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateReader.h"
#include "state/PluginStateTree.h"
#include "state/ProjectLibrary.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateTestFolders.h"
#include "support/ScopedTestEnvironment.h"
#include "support/TestFolders.h"
#include "../state/SessionStateSupport.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace
{
juce::File outputFolder()
{
    auto folder = getTestOutputFolder().getChildFile ("state-fuzzer");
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

    for (int t = 0; t < numTracks; ++t)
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

// Every list cut to its first `keep` entries: each kind of element stays, at a size that mutates
// and parses fast (the mutator lengthens lists again).
std::unique_ptr<juce::XmlElement> withShortLists (const juce::XmlElement& state, int keep = 3)
{
    auto shortened = std::make_unique<juce::XmlElement> (state);
    std::vector<juce::XmlElement*> pending { shortened.get() };

    while (! pending.empty())
    {
        auto* element = pending.back();
        pending.pop_back();
        std::map<juce::String, int> seen;

        for (int i = 0; i < element->getNumChildElements();)
        {
            auto* child = element->getChildElement (i);

            if (++seen[child->getTagName()] > keep)
            {
                element->removeChildElement (child, true);
                continue;
            }

            pending.push_back (child);
            ++i;
        }
    }

    return shortened;
}

// Seeds by size, which sets how fast an input derived from them runs.
struct Seeds
{
    enum Size { whole, allTracksShort, small };   // megabytes, a few hundred kilobytes, a few dozen

    std::vector<std::unique_ptr<juce::XmlElement>> all;
    std::array<std::vector<size_t>, 3> bySize;
};

Seeds makeSeeds (const Canary& canary)
{
    Seeds seeds;
    const auto add = [&seeds] (std::unique_ptr<juce::XmlElement> xml, Seeds::Size size)
    {
        seeds.bySize[(size_t) size].push_back (seeds.all.size());
        seeds.all.push_back (std::move (xml));
    };

    const auto defaults = stateXml (*SessionStateSupport::makeDefaultSession());
    add (withShortLists (*withOneTrack (*defaults, 1)), Seeds::small);
    add (withShortLists (*defaults), Seeds::allTracksShort);
    add (std::make_unique<juce::XmlElement> (*defaults), Seeds::whole);

    for (std::uint32_t seed : { 1u, 2u, 3u })
    {
        auto session = SessionStateSupport::makeDefaultSession();
        SessionStateSupport::randomise (*session, seed);

        if (seed != 1)
            pointAtCanary (*session, canary);

        const auto state = stateXml (*session);
        add (withShortLists (*withOneTrack (*state, (int) seed)), Seeds::small);
        add (withShortLists (*withOneTrack (*state, 0), 1), Seeds::small);   // no track at all
        add (withShortLists (*state), Seeds::allTracksShort);
        add (withOneTrack (*state, (int) seed), Seeds::whole);
        add (std::make_unique<juce::XmlElement> (*state), Seeds::whole);
    }

    // Stem records as a shared session folder may bring them: a denormal scale, lengths and rates
    // no cache file holds, in folders of the session's own stem cache.
    {
        auto session = SessionStateSupport::makeDefaultSession();
        SessionStateSupport::randomise (*session, 4);

        for (auto& record : session->stemCacheTable)
        {
            record.stemsSaved = true;
            record.VocalsFile.peakScale = 1.0e-40f;
            record.DrumsFile.numSamples = 2147483647;
            record.BassFile.numSamples = (juce::int64) 1 << 40;
            record.OtherFile.sampleRate = 1.0e-300;
        }

        const auto state = stateXml (*session);
        add (withShortLists (*withOneTrack (*state, 0), 1), Seeds::small);
        add (withShortLists (*state), Seeds::allTracksShort);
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
                    const auto most = element.getNumChildElements() > 2 ? 3 : (random.chance (2) ? 3000 : 80);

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

Input makeInput (const Seeds& seeds, FuzzRandom& random, const Canary& canary)
{
    // An input takes about as long as its text: whole sessions are picked once in a thousand, all
    // tracks with short lists three times in a hundred, one track or none the rest of the time.
    const auto size = random.below (1000) == 0 ? Seeds::whole : random.chance (3) ? Seeds::allTracksShort : Seeds::small;
    const auto& from = seeds.bySize[(size_t) size];
    juce::XmlElement xml (*seeds.all[from[random.below (from.size())]]);

    if (random.chance (95))
        mutateXml (xml, random, canary);

    auto text = textOf (xml);

    if (random.chance (1))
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
// A file written over in place and cut to length, through one descriptor: the framework's writing
// syncs every file to disk, and emptying a file before writing it makes the file system flush it,
// either of which would take most of the budget.
class RewrittenFile
{
public:
    explicit RewrittenFile (const juce::File& fileToUse)
        : file (fileToUse), fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600))
    {
    }

    ~RewrittenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }

    void write (const juce::MemoryBlock& bytes, const char* prefix = "") const
    {
        const auto prefixSize = std::strlen (prefix);
        const auto written = writeAt (prefix, prefixSize, 0) && writeAt (bytes.getData(), bytes.getSize(), prefixSize)
                          && ::ftruncate (fd, (off_t) (prefixSize + bytes.getSize())) == 0;

        if (! written)
            std::cout << "state fuzzer: could not write " << file.getFullPathName() << std::endl;
    }

    const juce::File file;

private:
    bool writeAt (const void* data, size_t size, size_t offset) const
    {
        for (size_t done = 0; done < size;)
        {
            const auto n = ::pwrite (fd, static_cast<const char*> (data) + done, size - done, (off_t) (offset + done));

            if (n <= 0)
                return false;

            done += (size_t) n;
        }

        return true;
    }

    const int fd;
};

// A project input as a project folder holds it; the list entry is read first, as the projects card
// does before anything is opened.
juce::ValueTree openProject (const juce::File& sessionFolder, const RewrittenFile& projectFile, const Input& input)
{
    projectFile.write (input.bytes);
    ProjectLibrary::readProjectListEntry (projectFile.file);

    juce::ValueTree loaded;
    return ProjectLibrary::loadProjectState (sessionFolder, loaded).wasOk() ? loaded : juce::ValueTree();
}

// The readers alone, as the processor's restore calls them: a blob over the session as it is, a
// project over the defaults.
void applyToModel (SessionModel& model, const juce::File& sessionFolder, const RewrittenFile& projectFile, const Input& input)
{
    const auto tree = input.isProject ? openProject (sessionFolder, projectFile, input)
                                      : HostStateBlob::read (input.bytes.getData(), (int) input.bytes.getSize());

    if (input.isProject && tree.isValid())
        model.resetToDefaultState();

    if (const auto internal = tree.getChildWithName ("InternalState");
        internal.isValid() && tree.getChildWithName ("ParameterState").isValid())
        PluginStateReader::restoreInternalState (model, internal);
}

void applyToProcessor (PluginProcessor& processor, const juce::File& sessionFolder, const RewrittenFile& projectFile,
                       const Input& input)
{
    if (! input.isProject)
    {
        processor.setStateInformation (input.bytes.getData(), (int) input.bytes.getSize());
        return;
    }

    if (const auto loaded = openProject (sessionFolder, projectFile, input); loaded.isValid())
    {
        processor.resetToDefaultState();
        processor.applyState (loaded);
    }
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

juce::StringArray check (const SessionModel& processor, const Canary& canary)
{
    Problems p;

    for (int t = 0; t < numTracks; ++t)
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
            if (! isWrittenStemScale (file->peakScale))
                p.list.add (name + "stem peak scale " + juce::String (file->peakScale) + " is no gain the writer applies");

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

void writeInput (const RewrittenFile& file, const Input& input)
{
    file.write (input.bytes, input.isProject ? "P" : "B");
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

int writeSeeds (const juce::File& folder, const Seeds& seeds)
{
    folder.createDirectory();

    for (size_t i = 0; i < seeds.all.size(); ++i)
    {
        const auto text = textOf (*seeds.all[i]);
        writeInput (RewrittenFile (folder.getChildFile ("seed-" + juce::String ((int) i) + "-blob")), { false, blobOf (text) });
        writeInput (RewrittenFile (folder.getChildFile ("seed-" + juce::String ((int) i) + "-project")), { true, bytesOf (text) });
    }

    std::cout << "state fuzzer: " << 2 * seeds.all.size() << " seeds in " << folder.getFullPathName() << "\n";
    return 0;
}
}

int main (int argc, char** argv)
{
    const auto options = FuzzOptions::parse (argc, argv, 0x57a7e5eed);
    const auto seconds = options.seconds;
    const PrivateTestFolders folders;
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    const auto folder = outputFolder();
    // One canary per process, so that runs side by side cannot disturb each other's.
    const Canary canary (folder.getChildFile ("outside-home-" + juce::String ((int) ::getpid())));
    const auto seeds = makeSeeds (canary);

    if (options.seedFolder != juce::File())
        return writeSeeds (options.seedFolder, seeds);

    // Both long-lived, as a live instance is: every input lands on what the ones before it left.
    const auto sessionFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Session 10001");
    sessionFolder.createDirectory();
    const RewrittenFile projectFile (ProjectLibrary::getProjectFile (sessionFolder));
    auto model = std::make_unique<SessionModel>();
    model->resetToDefaultState();
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 512);

    const auto applyThroughProcessor = [&] (const Input& input)
    {
        applyToProcessor (*processor, sessionFolder, projectFile, input);
        pumpMessagesUntil ([] { return false; }, 0);
        return check (*processor, canary);
    };
    const auto applyThroughReaders = [&] (const Input& input)
    {
        applyToModel (*model, sessionFolder, projectFile, input);
        return check (*model, canary);
    };

    if (options.replayFile != juce::File())
    {
        const auto input = readInput (options.replayFile);
        auto problems = applyThroughReaders (input);
        problems.addArray (applyThroughProcessor (input));
        pumpMessagesFor (200);
        std::cout << (problems.isEmpty() ? juce::String ("nothing broken") : problems.joinIntoString ("\n")) << "\n";
        return problems.isEmpty() ? 0 : 1;
    }

    constexpr juce::uint64 processorShare = 50;
    const RewrittenFile current (folder.getChildFile ("current-input"));   // what a crash was applying
    FuzzRandom random (options.seed);
    Watchdog watchdog;
    juce::uint64 inputs = 0, throughProcessor = 0;
    int failures = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + seconds * 1000.0;
    const auto numSeedInputs = 2 * seeds.all.size();

    // Every seed once as it is, both ways (through the processor unless it is a whole session, which
    // there takes seconds under the sanitizers), then mutants until the time is up.
    const auto& wholeSeeds = seeds.bySize[Seeds::whole];
    const auto isWhole = [&wholeSeeds] (size_t index) { return std::find (wholeSeeds.begin(), wholeSeeds.end(), index) != wholeSeeds.end(); };

    for (size_t i = 0; i < numSeedInputs || juce::Time::getMillisecondCounterHiRes() < end; ++i)
    {
        const auto isProject = i % 2 == 1;
        const auto input = i < numSeedInputs ? Input { isProject, isProject ? bytesOf (textOf (*seeds.all[i / 2]))
                                                                            : blobOf (textOf (*seeds.all[i / 2])) }
                                             : makeInput (seeds, random, canary);
        const auto toProcessor = i < numSeedInputs ? ! isWhole (i / 2) : i % processorShare == 0;
        writeInput (current, input);
        const auto problems = toProcessor ? applyThroughProcessor (input) : applyThroughReaders (input);
        watchdog.tick();
        ++inputs;
        throughProcessor += toProcessor ? 1 : 0;

        if (problems.isEmpty())
            continue;

        const auto kept = folder.getChildFile ("failure-" + juce::String (++failures) + ".bin");
        current.file.copyFileTo (kept);
        std::cout << "state fuzzer: " << problems.joinIntoString ("; ") << "\n  input kept as " << kept.getFullPathName() << "\n";

        if (failures >= 20)
            break;
    }

    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    std::cout << "state fuzzer: " << inputs << " inputs (" << throughProcessor << " through the processor) from "
              << seeds.all.size() << " seeds in " << juce::String (elapsed, 1) << " s ("
              << juce::String ((double) inputs / elapsed, 1) << " per second), " << failures << " failing\n";
    processor.reset();
    pumpMessagesFor (10);
    return failures == 0 ? 0 : 1;
}
