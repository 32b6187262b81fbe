/*
 * Builds the plug-in's paths and fixed names, and picks the folder in which a session keeps its
 * files. Installed components hang off the product folder, and an empty file passes down the chain
 * when that folder is absent. User data hangs off the data root: a session's number selects its
 * folder, and the first request for one draws a free number, creates the folder and stores the
 * number in the session. Subfolders go through the same route, so asking for one can also fix the
 * session's number.
 */
#include "ApplicationPaths.h"

#include "EffectRegistry.h"
#include "SessionModel.h"
#include "platform/linux/PlatformCapabilities.h"
#include "platform/linux/PlatformFolders.h"

#include <array>
#include <mutex>

namespace ApplicationPaths
{
namespace
{
    juce::File existingProductFolder()
    {
        const auto folder = PlatformFolders::getProductFolder();
        return folder.isDirectory() ? folder : juce::File();
    }

    // Keeps an empty parent empty, so that a missing product folder does not turn into a path made
    // of the child's name alone.
    juce::File childOrEmpty (const juce::File& parent, const juce::String& name)
    {
        return parent == juce::File() ? juce::File() : parent.getChildFile (name);
    }

    // juce::Random is not thread-safe; its one caller holds sessionFolderMutex while drawing.
    juce::Random& sessionNumberRandom()
    {
        static juce::Random random;   // seeded from the system on first use
        return random;
    }

    // Serialises the first choice of a session number between threads, so that one number is taken.
    std::mutex sessionFolderMutex;
}

// The encoders installed with the product come first; the system's own (on PATH, and for the video
// encoder also /usr/bin, which a desktop launcher's PATH may leave out) stand in for them.
juce::File getLameExecutable()
{
    const auto installed = childOrEmpty (existingProductFolder(), "lame");

    if (installed.existsAsFile())
        return installed;

    if (const auto system = PlatformFolders::findExecutableOnPath ("lame"); system != juce::File())
        return system;

    // With no encoder found, this is the path where the installed one would lie, or an empty file
    // without a product folder. A non-empty result does not prove that the program exists.
    return installed;
}

juce::File getFfmpegExecutable()
{
    const auto installed = childOrEmpty (existingProductFolder(), "ffmpeg");

    if (installed.existsAsFile())
        return installed;

    if (const auto onPath = PlatformFolders::findExecutableOnPath ("ffmpeg"); onPath != juce::File())
        return onPath;

    return PlatformFolders::findSystemProgram ("ffmpeg");
}

// These getters test that the product folder exists, not the item they name; isNonEmptyFile() can
// check a model file before use.
juce::File getMlFolder()            { return childOrEmpty (existingProductFolder(), "ML"); }
juce::File getStemModelXmlFile()    { return childOrEmpty (getMlFolder(), "htdemucs_fwd.xml"); }
juce::File getStemModelBinFile()    { return childOrEmpty (getMlFolder(), "htdemucs_fwd.bin"); }
juce::File getOpenVinoFolder()      { return childOrEmpty (existingProductFolder(), "OpenVINO"); }
juce::File getStemHelperExecutable(){ return childOrEmpty (getOpenVinoFolder(), "TavikStemSeparation"); }

juce::File getOpenVinoRuntimeLibrary()
{
    return childOrEmpty (getOpenVinoFolder(), PlatformCapabilities::inferenceRuntimeLibraryName());
}

juce::File getCaptureHelperApp()
{
    const auto app = childOrEmpty (existingProductFolder(), PlatformCapabilities::captureHelperProgramName());
    // exists() accepts a folder as well as a file.
    return app.exists() ? app : juce::File();
}

bool isNonEmptyFile (const juce::File& file)
{
    return file != juce::File() && file.existsAsFile() && file.getSize() > 0;
}

juce::File getDataRootFolder()
{
    return PlatformFolders::getUserDocumentsFolder().getChildFile (getMakerName()).getChildFile (getProductName());
}

juce::File getSessionFolder (int sessionNumber)
{
    if (sessionNumber <= 0)
        return {};

    return getDataRootFolder().getChildFile (getSessionFolderPrefix() + juce::String (sessionNumber));
}

juce::File getOrCreateSessionFolder (SessionModel& session)
{
    // Held from reading the number until it is stored; otherwise two threads could both find none
    // and create two folders for one session.
    const std::lock_guard<std::mutex> lock (sessionFolderMutex);

    if (const auto number = session.sessionNumber.load(); number > 0)
    {
        const auto folder = getSessionFolder (number);

        if (folder.isDirectory() || folder.createDirectory().wasOk())
            return folder;

        // A session that has a number keeps it even when its folder cannot be made, rather than
        // moving to another folder.
        return {};
    }

    // Draws 10000 to 99999. The limit ends the search when no folder can be created, as on a
    // read-only disk.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidateNumber = 10000 + sessionNumberRandom().nextInt (90000);
        const auto candidate = getSessionFolder (candidateNumber);

        // createDirectory() also succeeds on a folder that is already there, so existence is
        // tested first; otherwise two sessions could share one folder.
        if (candidate.exists() || ! candidate.createDirectory().wasOk())
            continue;

        // Stored once the folder exists, so a failed search leaves the session without a number
        // and a later call can try again.
        session.sessionNumber.store (candidateNumber);
        // The mutex is still held and is not recursive: nothing this call runs on the same thread
        // may request a session folder.
        session.notifyHostStateChanged();
        return candidate;
    }

    return {};
}

juce::File getSessionSubfolder (SessionModel& session, const juce::String& name)
{
    const auto folder = getOrCreateSessionFolder (session);

    if (folder == juce::File())
        return {};

    const auto child = folder.getChildFile (name);

    if (child.isDirectory() || child.createDirectory().wasOk())
        return child;

    return {};
}

juce::File getCaptureIconCacheFolder()
{
    return PlatformFolders::getUserCacheFolder()
               .getChildFile (getMakerName())
               .getChildFile (getProductName())
               .getChildFile ("Icon Cache")
               .getChildFile ("v1");
}

juce::File getPresetRootFolder()
{
    return getDataRootFolder().getChildFile ("Presets");
}

juce::String getPresetExtension()        { return "tavikpreset"; }
juce::String getRunningVersion()         { return JucePlugin_VersionString; }

juce::String getProductName()            { return "Tavik Sampler"; }
juce::String getMakerName()              { return "Kelvarine DSP"; }
juce::String getStemsFolderName()        { return "Stems.nosync"; }
juce::String getUntitledProjectName()    { return "Untitled Project"; }
juce::String getReelSessionsFolderName() { return getProductName() + " Reel Sessions"; }
juce::String getSessionFolderPrefix()    { return "Session "; }

juce::String getTrackLetter (int track)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 8, track)));
}

int effectTypeFromId (const juce::String& id)
{
    return EffectRegistry::typeFromId (id);
}

juce::String getEffectId (int effectType)
{
    const auto* info = EffectRegistry::find (effectType);
    return info != nullptr ? juce::String (info->id) : juce::String();
}

bool isSessionStemCacheFolder (const juce::File& folder, const juce::File& root, const juce::String& prefix)
{
    if (folder.getFullPathName().isEmpty() || root.getFullPathName().isEmpty())
        return false;

    // With prefix "Session ", root/Session 12345/Stems.nosync passes and a folder one level deeper
    // does not. What follows the prefix is not checked, and links are not resolved.
    const auto session = folder.getParentDirectory();

    // Linux file systems are case-sensitive, so every name and path is compared exactly.
    return folder.getFileName() == getStemsFolderName()
        && session.getFileName().startsWith (prefix)
        && session.getParentDirectory().getFullPathName() == root.getFullPathName();
}
}
