#pragma once

#include <juce_core/juce_core.h>

namespace TavikCapture
{
// What a helper that died (killed, crashed) leaves behind, removed by the next serving start once
// it holds the instance lock.
namespace CaptureLeftovers
{
    // Rings of this user's ("/qcb." and 24 hexadecimal digits in the shared-memory folder) that no
    // process of this user maps any more. A living helper maps its rings for as long as they have a
    // name, so only a dead helper's are taken. Returns how many were removed.
    int removeAbandonedRings (const juce::File& sharedMemoryFolder = juce::File ("/dev/shm"),
                              const juce::File& processFolder = juce::File ("/proc"));

    // Half-written rendezvous files (".rendezvous-" and a suffix) and the rendezvous itself, in the
    // rendezvous folder: with the lock held, no living instance can own them.
    int removeRendezvousLeftovers (const juce::File& rendezvousFile);

    // "qcb." followed by 24 lowercase hexadecimal digits: a ring's file name.
    bool isRingFileName (const juce::String& name);
}
}
