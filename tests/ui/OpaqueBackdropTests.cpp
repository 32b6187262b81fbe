// A backdrop is found behind the views in front of it, and leaves the areas of the views that cover
// it out of its paint while they show.

#include "ui/widgets/OpaqueBackdrop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct PlainBackdrop : juce::Component, OpaqueBackdrop
{
    // The Component base comes first in the base list, so it is already constructed when the
    // reference to it is passed on.
    PlainBackdrop() : OpaqueBackdrop (static_cast<juce::Component&> (*this)) {}
    void paintBehind (juce::Graphics& g, const juce::Component&) override { g.fillAll (juce::Colours::white); }
};

// A screen: a backdrop, then a page holding a view, then a backdrop in front of the page.
struct Screen
{
    // Children added later lie in front of earlier ones, so the order of these calls puts backdrop
    // at the back, page above it and front on top.
    Screen()
    {
        screen.setBounds (0, 0, 200, 100);
        screen.addAndMakeVisible (backdrop);
        screen.addAndMakeVisible (page);
        screen.addAndMakeVisible (front);
        page.addAndMakeVisible (view);
        backdrop.setBounds (screen.getLocalBounds());
        front.setBounds (screen.getLocalBounds());
        page.setBounds (10, 20, 150, 60);
        view.setBounds (5, 5, 40, 30);   // at (15, 25) on the screen
    }

    // Which of the screen's pixels a white fill reaches after the backdrop left out its covers.
    juce::Image fillAroundCovers()
    {
        // The image starts out transparent, so a pixel with any alpha is one that the fill
        // reached.
        juce::Image image (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true);
        juce::Graphics g (image);

        // A false result means nothing is left to paint, and the fill is skipped.
        if (backdrop.excludeCovers (g))
            g.fillAll (juce::Colours::white);

        return image;
    }

    juce::Component screen, page, view;
    PlainBackdrop backdrop, front;
};

bool painted (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getAlpha() != 0; }
}

TEST (OpaqueBackdropTest, AViewFindsTheNearestBackdropBehindIt)
{
    Screen s;
    EXPECT_EQ (OpaqueBackdrop::behind (s.view), &s.backdrop) << "through its page, not the one in front";
    EXPECT_EQ (OpaqueBackdrop::behind (s.backdrop), nullptr);

    PlainBackdrop pageBackdrop;
    // Index 0 puts the new backdrop at the back of the page, behind the view. It is now nearer
    // than the screen's backdrop and must win.
    s.page.addAndMakeVisible (pageBackdrop, 0);
    EXPECT_EQ (OpaqueBackdrop::behind (s.view), &pageBackdrop);

    juce::Component alone;
    EXPECT_EQ (OpaqueBackdrop::behind (alone), nullptr);
}

TEST (OpaqueBackdropTest, ACoverIsLeftOutOnlyWhileItShows)
{
    struct Case { const char* name; std::function<void (Screen&)> change; bool leftOut; };
    const Case cases[] = {
        { "covering", [] (Screen&) {}, true },
        { "the view hidden", [] (Screen& s) { s.view.setVisible (false); }, false },
        { "its page hidden", [] (Screen& s) { s.page.setVisible (false); }, false },
        { "removed", [] (Screen& s) { s.backdrop.removeCover (s.view); }, false },
        { "added twice, removed once", [] (Screen& s) { s.backdrop.addCover (s.view); s.backdrop.removeCover (s.view); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Screen s;
        // The cover is added before the case's change runs, so the last row adds it a second time.
        // One removal must still be enough, which means that covers are not counted.
        s.backdrop.addCover (s.view);
        c.change (s);
        const auto image = s.fillAroundCovers();

        // The view is 40 x 30 at (15, 25), so its last pixel is (54, 54). The checks below take
        // pixels just left of it, right of it and under it.
        EXPECT_EQ (! painted (image, 15, 25), c.leftOut);
        EXPECT_EQ (! painted (image, 54, 54), c.leftOut);
        EXPECT_TRUE (painted (image, 14, 25));
        EXPECT_TRUE (painted (image, 55, 54));
        EXPECT_TRUE (painted (image, 15, 55));
    }
}

TEST (OpaqueBackdropTest, ADestroyedCoverIsForgotten)
{
    Screen s;
    auto cover = std::make_unique<juce::Component>();
    s.page.addAndMakeVisible (*cover);
    cover->setBounds (0, 0, 150, 60);
    s.backdrop.addCover (*cover);
    // The cover fills the page, which spans x 10 to 159 and y 20 to 79 on the screen, so (50, 50)
    // lies inside it.
    EXPECT_FALSE (painted (s.fillAroundCovers(), 50, 50));

    // The backdrop still had this cover registered. Destroying it must end the registration,
    // because the next fill would otherwise use a dead component.
    cover.reset();
    EXPECT_TRUE (painted (s.fillAroundCovers(), 50, 50));
}

TEST (OpaqueBackdropTest, NothingIsLeftToPaintUnderAWholeCover)
{
    Screen s;
    // The negative position cancels the page's offset of (10, 20), so the view's rectangle is the
    // screen's whole 200 x 100.
    s.view.setBounds (-10, -20, 200, 100);
    s.backdrop.addCover (s.view);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    juce::Graphics g (image);
    EXPECT_FALSE (s.backdrop.excludeCovers (g));
}
