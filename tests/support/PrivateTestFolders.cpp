/*
 * Makes one private root folder, aims HOME and the product folder variable inside it, and deletes
 * the whole tree on destruction.
 */
#include "PrivateTestFolders.h"

#include "platform/linux/PlatformFolders.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
    // A fresh folder only this user can enter, under TMPDIR (else /tmp).
    juce::File makePrivateRoot()
    {
        const auto* tmp = std::getenv ("TMPDIR");
        // An unset, empty or relative TMPDIR falls back to /tmp, so the path given to juce::File
        // is absolute.
        std::string pattern = (tmp != nullptr && tmp[0] == '/' ? std::string (tmp) : std::string ("/tmp")) + "/tavik-test-XXXXXX";

        // mkdtemp creates the folder with mode 0700 and writes its final name over the six X's, so
        // pattern names the real folder afterwards.
        if (mkdtemp (pattern.data()) == nullptr)
        {
            std::cerr << "no private folder for the test at " << pattern << std::endl;
            std::abort();
        }

        return juce::File (pattern);
    }
}

PrivateTestFolders::PrivateTestFolders()
    : root (makePrivateRoot())
{
    const auto home = root.getChildFile ("home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    // Unset, each of these is the private HOME's own.
    for (const auto* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR" })
        unsetenv (name);

    setenv (PlatformFolders::productFolderVariable, root.getChildFile ("product").getFullPathName().toRawUTF8(), 1);
}

PrivateTestFolders::~PrivateTestFolders()
{
    root.deleteRecursively();
}
