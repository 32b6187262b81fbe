/*
 * Draws a settings menu into an image by calling the look-and-feel's drawing methods directly, so
 * no menu window is opened. The tests then probe single pixels and whole rows for the expected
 * colours, and compare two paintings made with the shared instance. The row layout below is the
 * link between the two halves: the probes use plain numbers that match it.
 */
#include "support/ReviewSheet.h"
#include "support/ViewImages.h"

#include "ui/widgets/SettingsMenuLookAndFeel.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{
const juce::Colour background { 0xff292a2d }, menuHighlight { 0xff4b4c4f }, header { 0xff555555 };
const juce::Colour menuWhite { 0xffffffff };

// From the top: header at 0, ticked item at 22, highlighted item at 44, a 10 pixel separator at 66
// and the sub-menu item at 76, which ends at 98, the full height. Changing a height here moves the
// rows away from the pixel positions checked below.
constexpr int menuWidth = 180, rowHeight = 22, menuHeight = 4 * rowHeight + 10;

// A menu as the framework draws it with the given look: background, a section header, a ticked
// item, the item under the mouse with a sub-menu, and a separator.
void drawMenu (juce::Graphics& g, juce::LookAndFeel_V4& lookAndFeel)
{
    const juce::PopupMenu::Options options;
    lookAndFeel.drawPopupMenuBackgroundWithOptions (g, menuWidth, menuHeight, options);
    lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, { 0, 0, menuWidth, rowHeight }, "SETTINGS", options);

    juce::PopupMenu::Item ticked ("Interface Scale");
    ticked.setTicked (true);
    lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, rowHeight, menuWidth, rowHeight }, false, ticked, options);

    juce::PopupMenu::Item under ("Copy Debug Info");
    lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, 2 * rowHeight, menuWidth, rowHeight }, true, under, options);

    juce::PopupMenu::Item rule;
    rule.isSeparator = true;
    lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, 3 * rowHeight, menuWidth, 10 }, false, rule, options);

    juce::PopupMenu::Item withSubMenu ("Theme");
    withSubMenu.subMenu = std::make_unique<juce::PopupMenu>();
    withSubMenu.subMenu->addItem (1, "Dark");
    lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, 3 * rowHeight + 10, menuWidth, rowHeight }, false, withSubMenu,
                                              options);
}

juce::Image paintMenu (juce::LookAndFeel_V4& lookAndFeel)
{
    // The image starts out transparent, so an opaque pixel can only come from the menu's own
    // drawing.
    juce::Image image (juce::Image::ARGB, menuWidth, menuHeight, true);
    juce::Graphics g (image);
    drawMenu (g, lookAndFeel);
    return image;
}
}

TEST (SettingsMenuLookAndFeelTest, DrawsWhiteItemsOnDarkGreyWithGreyHighlightAndDimHeaders)
{
    SettingsMenuLookAndFeel lookAndFeel;
    const auto image = paintMenu (lookAndFeel);

    // x = 170 lies near the right end of the row, clear of the item's text, so an exact match with
    // the plain background is possible.
    EXPECT_TRUE (coloursNear (image.getPixelAt (170, 30), background, 0));
    EXPECT_TRUE (imageContainsColour (image, { 0, 0, 180, 22 }, header, 8));
    // The wide tolerance of 40 also rules out header text that is merely close to white.
    EXPECT_FALSE (imageContainsColour (image, { 0, 0, 180, 22 }, menuWhite, 40));

    EXPECT_TRUE (imageContainsColour (image, { 0, 22, 180, 22 }, menuWhite, 8));
    EXPECT_TRUE (coloursNear (image.getPixelAt (170, 44 + 11), menuHighlight, 0));
    EXPECT_TRUE (imageContainsColour (image, { 0, 44, 180, 22 }, menuWhite, 8));
}

TEST (SettingsMenuLookAndFeelTest, SharedInstanceIsBuiltOnceWhoeverAsksFirst)
{
    // Each thread writes its own slot, so the array needs no lock; the slots are read after every
    // thread has been joined. The index is captured by value because the loop goes on changing it
    // while the threads run.
    std::array<SettingsMenuLookAndFeel*, 4> seen {};
    std::array<std::thread, 4> threads;

    for (size_t i = 0; i < threads.size(); ++i)
        threads[i] = std::thread ([&seen, i] { seen[i] = &SettingsMenuLookAndFeel::getShared(); });

    for (auto& t : threads)
        t.join();

    for (auto* instance : seen)
        EXPECT_EQ (instance, &SettingsMenuLookAndFeel::getShared());

    // Every menu drawn with it looks the same.
    EXPECT_EQ (compareImages (paintMenu (SettingsMenuLookAndFeel::getShared()), paintMenu (SettingsMenuLookAndFeel::getShared()), 0).differingPixels, 0);
}

TEST (SettingsMenuLookAndFeelTest, ReviewSheet)
{
    SettingsMenuLookAndFeel lookAndFeel;
    ReviewSheet sheet ("popup-menu");

    sheet.add ("settings menu: header, ticked item, item under the mouse, separator, sub-menu", menuWidth,
               menuHeight, [&] (juce::Graphics& g) { drawMenu (g, lookAndFeel); });

    EXPECT_TRUE (sheet.write().existsAsFile());
}
