#pragma once

#include <juce_core/juce_core.h>

// The folders a test program lives in. Made first thing in main, before any thread starts (it changes
// the environment): HOME, and with it ~/.config, ~/.cache and ~/Documents, and the product folder
// ($TAVIK_PRODUCT_FOLDER, see platform/linux/PlatformFolders.h) point into a fresh private
// folder that goes when the program ends. So no test sees what the machine has installed in
// /opt/tavik-sampler (a capture helper, an inference runtime, model files) or the user's own
// settings and documents, and none writes there; programs a test starts inherit the same folders.
// The product folder is not created: the machine looks as if nothing were installed. A test that
// needs an installed component puts it in a folder of its own (ScopedProductFolder); one that needs
// a HOME of its own, or a PATH without the machine's programs, takes a ScopedTemporaryHome.
class PrivateTestFolders
{
public:
    PrivateTestFolders();
    ~PrivateTestFolders();

    const juce::File& getRoot() const noexcept { return root; }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (PrivateTestFolders)
};
