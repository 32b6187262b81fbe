#include "platform/linux/DesktopClipboard.h"
#include "support/JucePrinters.h"

#include <gtest/gtest.h>

namespace
{
TEST (DesktopClipboard, WithoutADisplayNothingIsCopied)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        GTEST_SKIP() << "a display is present; the window suite tests the clipboard";

    EXPECT_FALSE (DesktopClipboard::isAvailable());
    EXPECT_FALSE (DesktopClipboard::copyText ("report"));
    EXPECT_EQ (DesktopClipboard::getText(), juce::String());
}
}
