#pragma once

#include "JucePrinters.h"

#include <juce_core/juce_core.h>

// Points HOME at a fresh temporary folder (clears the XDG variables, the runtime folder's too, limits PATH to HOME/bin
// and the system program folder to HOME/usr-bin)
// for the life of the object, so path and settings tests never touch the real user's files or
// find the machine's programs.
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome();
    ~ScopedTemporaryHome();

    const juce::File& getHome() const noexcept { return home; }

private:
    juce::TemporaryFile folder;
    juce::File home;
    juce::StringPairArray saved;
};

// Points the product folder at a folder of the test's choosing for the life of the object.
class ScopedProductFolder
{
public:
    explicit ScopedProductFolder (const juce::File& folder);
    ~ScopedProductFolder();
};
