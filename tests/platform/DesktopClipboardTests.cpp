/*
 * With no display, the clipboard wrapper must report itself unavailable, refuse the copy and read
 * back empty text; with a display, the test is skipped.
 */
#include "platform/linux/DesktopClipboard.h"
#include "support/JucePrinters.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
TEST (DesktopClipboard, WithoutADisplayNothingIsCopied)
{
    if (! runsWithoutDisplay())
        GTEST_SKIP() << "a display is present; the window suite tests the clipboard";

    EXPECT_FALSE (DesktopClipboard::isAvailable());
    EXPECT_FALSE (DesktopClipboard::copyText ("report"));
    EXPECT_EQ (DesktopClipboard::getText(), juce::String());
}
}
