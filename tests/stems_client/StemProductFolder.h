#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <sys/stat.h>

// A private product folder with the stem helper installed the way the product installs it: the
// program copied into "OpenVINO" (it loads the runtime from its own folder, with links resolved)
// beside links to the runtime's libraries, and an empty "ML" folder for the model. Made by mkdtemp,
// so test programs run side by side never share one; removed with everything in it when the object
// goes.
class StemProductFolder
{
public:
    StemProductFolder (const juce::File& helperProgram, const juce::File& runtimeFolder)
    {
        char name[] = "/tmp/stem-product-XXXXXX";

        if (::mkdtemp (name) == nullptr)
            return;

        folder = juce::File (name);
        getOpenVinoFolder().createDirectory();
        getMlFolder().createDirectory();

        const auto helper = getOpenVinoFolder().getChildFile ("TavikStemSeparation");
        helperProgram.copyFileTo (helper);
        ::chmod (helper.getFullPathName().toRawUTF8(), 0755);

        for (const auto& entry : juce::RangedDirectoryIterator (runtimeFolder, false))
            entry.getFile().createSymbolicLink (getOpenVinoFolder().getChildFile (entry.getFile().getFileName()), true);
    }

    ~StemProductFolder()   { folder.deleteRecursively(); }

    const juce::File& get() const noexcept   { return folder; }
    juce::File getOpenVinoFolder() const     { return folder.getChildFile ("OpenVINO"); }
    juce::File getMlFolder() const           { return folder.getChildFile ("ML"); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (StemProductFolder)
};
