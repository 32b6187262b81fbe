#pragma once

#include <juce_core/juce_core.h>

// The build's folders for what tests write, and the source tree they read. The paths are compiled
// into TestFolders.cpp alone: no other test source's compile line names the checkout, so the
// compiler cache serves them to a build of the same sources in any folder.

// The folder where tests leave files for review (build/test-output), created when missing.
juce::File getTestOutputFolder();

// The build's folder of review sheets (build/review), created when missing.
juce::File getReviewFolder();

// The source tree, for its golden files and scripts.
juce::File getSourceFolder();
