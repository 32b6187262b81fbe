/*
 * Turns three paths fixed by compile-time macros into files, creating the two output folders on
 * each call.
 */
#include "TestFolders.h"

juce::File getTestOutputFolder()
{
    const juce::File folder (TAVIK_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File getReviewFolder()
{
    const juce::File folder (TAVIK_REVIEW_DIR);
    folder.createDirectory();
    return folder;
}

juce::File getSourceFolder()
{
    return juce::File (TAVIK_SOURCE_DIR);
}
