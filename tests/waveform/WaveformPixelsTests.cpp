// The waveform's pictures pinned down: each scene (zoom levels, saved chops in lanes, frames, voices,
// highlights) painted at 100, 150 and 200 % must match the reference pictures in golden/ within three
// steps per channel. The references were painted before the layers kept pictures of what they draw,
// so a faster paint that draws anything else fails here.
//
// To paint new references (only when the look is meant to change), run the suite with
// TAVIK_WRITE_WAVEFORM_GOLDENS=1; the pictures of every run are also written to build/review.

#include "support/BusyWaveform.h"
#include "support/ViewImages.h"

#include "ui/screen/BackgroundSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
// The saved chops' backgrounds are composed with the bars in one picture and then laid over the
// screen, which rounds each channel differently from blending the four gradients and the bars one
// by one onto the screen: up to 3 steps of 255 inside a box. A shape drawn anywhere else differs by
// far more.
constexpr int maxChannelStep = 3;
const juce::Colour screenBackground { 0xff1b1a19 };

std::deque<WaveformPeak> wavyPeaks (int columns, float seed)
{
    std::deque<WaveformPeak> peaks;

    for (int i = 0; i < columns; ++i)
    {
        const auto t = (float) i * 0.037f + seed;
        const auto level = 0.05f + 0.9f * std::abs (std::sin (t) * std::cos (t * 0.31f)) * (i % 41 < 6 ? 1.0f : 0.6f);
        peaks.push_back ({ -level * (0.8f + 0.2f * std::sin (t * 3.0f)), level * 0.93f });
    }

    peaks[(size_t) columns / 3] = { 0.0f, 0.0f };   // a silent column: a 2-px bar on the middle line
    return peaks;
}

std::unique_ptr<WaveformRenderStack> makePixelStack (int width, int height, int track)
{
    auto stack = createWaveformRenderStack (wavyPeaks (width - 5, 0.0f), width - 5, track);
    stack->setBounds (0, 0, width, height);
    stack->setVisible (true);
    return stack;
}

// Voices playing the first `count` boxes, each over its whole box.
std::array<VoicePlayhead, 8> voicesOver (const std::vector<SavedChopBox>& boxes, int count)
{
    std::array<VoicePlayhead, 8> voices {};

    for (int v = 0; v < count; ++v)
    {
        const auto& box = boxes[(size_t) v];
        voices[(size_t) v] = { box.start, box.end, v, false, -1, false, 0, 1, true };
    }

    return voices;
}

// Zoomed in to a third of the track: a frame with its label, two chops in lanes, a hovered chop with
// its selection band, the play-through cursor.
void zoomedWithFrame (WaveformRenderStack& stack)
{
    stack.setVisibleRange (0.3f, 0.6f);
    stack.setPeaks (wavyPeaks (stack.getWidth() - 5, 1.7f), stack.getWidth() - 5);
    std::vector<SavedChopBox> boxes { { 0.32f, 0.40f, 0, 0, 1 }, { 0.36f, 0.44f, 1, 0, 1 }, { 0.47f, 0.50f, 2, 0, 1 } };
    packSavedChopLanes (boxes);
    stack.setSavedChopBoxes (boxes);
    stack.setChopMarkers ({ { 0.31f, false, false }, { 0.36f, true, false }, { 0.45f, false, true }, { 0.52f, false, false }, { 0.58f, true, false } });
    stack.setChopFrames ({ { 0.51f, 0.59f, 0, 0, 1, "1 Bar @ 120 BPM" } });
    stack.setHoverState (true, 2, false, -1, false, 0.47f, 0.50f, 0, 1);
    stack.setPlayThroughPosition (0.4f, true);
    stack.setPlayThroughBounds (true, 0.32f, 0.44f);
}

// Deep zoom: a few columns per chop, a single-lane gap band between markers, a split target, a
// voice with a lane band, the marked range sweeping.
void deepZoomGapAndSplit (WaveformRenderStack& stack)
{
    stack.setVisibleRange (0.40f, 0.43f);
    stack.setPeaks (wavyPeaks (stack.getWidth() - 5, 4.2f), stack.getWidth() - 5);
    std::vector<SavedChopBox> boxes { { 0.405f, 0.415f, 0, 0, 1 }, { 0.41f, 0.425f, 1, 0, 1 } };
    packSavedChopLanes (boxes);
    stack.setSavedChopBoxes (boxes);
    stack.setChopMarkers ({ { 0.402f, false, false }, { 0.4265f, false, false }, { 0.4285f, true, false } });
    stack.setGapHighlight (true, -1, 0, 1, 0.4265f, 0.4285f);
    stack.setTargetSavedChop (true, 1, 0.418f);
    stack.setVoicePlayheads (voicesOver (boxes, 1));
    std::array<PlayingRange, 8> ranges {};
    ranges[0] = { 0.405f, 0.411f, true };
    stack.setPlayingRanges (ranges);
    stack.setMarkedRange (true, 0.40f, 0.403f);
}

struct Scene
{
    const char* name;
    int width, height, track;
    std::function<void (WaveformRenderStack&)> build;
};

const Scene scenes[] = {
    { "busy-track", 1408, 137, 3, showBusyTrack },
    { "zoomed-frame", 705, 137, 0, zoomedWithFrame },
    { "deep-zoom-gap-split", 605, 96, 6, deepZoomGapAndSplit },
};

juce::File goldenFile (const juce::String& name)
{
    return juce::File (TAVIK_WAVEFORM_GOLDEN_DIR).getChildFile (name + ".png");
}

bool writingGoldens()
{
    return juce::SystemStats::getEnvironmentVariable ("TAVIK_WRITE_WAVEFORM_GOLDENS", {}) == "1";
}

// A view painted into an image at a scale over the screen's colour, the whole of it or only the
// strips given (a frame of playheads), as the window paints it.
juce::Image paintStackInto (juce::Component& stack, float scale, const juce::RectangleList<int>& strips = {})
{
    juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) stack.getWidth() * scale),
                       (int) std::ceil ((float) stack.getHeight() * scale), true);
    image.clear (image.getBounds(), screenBackground);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    if (! strips.isEmpty())
        g.reduceClipRegion (strips);

    stack.paintEntireComponent (g, false);
    return image;
}

// The pixels of `image` under the strips, the rest the screen's colour.
juce::Image cutToStrips (const juce::Image& image, float scale, const juce::RectangleList<int>& strips)
{
    juce::Image cut (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    cut.clear (cut.getBounds(), screenBackground);
    juce::Graphics g (cut);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.reduceClipRegion (strips);
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
    return cut;
}

// Eight playheads' strips, a few columns each, spread across a stack of that size.
juce::RectangleList<int> playheadStrips (int width, int height, int shift)
{
    juce::RectangleList<int> strips;

    for (int k = 0; k < 8; ++k)
        strips.add ({ 3 + shift + k * (width - 20) / 8, 0, 7 + k % 3, height });

    return strips;
}

// The stack on a screen in front of the screen's backdrop, as a track page shows it: its peaks'
// picture is opaque then, the backdrop's look of its area under the backgrounds and the bars.
struct BackedStack
{
    BackedStack (const Scene& scene, juce::Point<int> at)
    {
        screen.setBounds (0, 0, at.x + scene.width + 20, at.y + scene.height + 30);
        screen.addAndMakeVisible (backdrop);
        backdrop.setBounds (screen.getLocalBounds());
        stack = makePixelStack (scene.width, scene.height, scene.track);
        stack->setTopLeftPosition (at);
        screen.addAndMakeVisible (*stack);
        scene.build (*stack);
    }

    // The playheads' strips over the stack, in the screen's units.
    juce::RectangleList<int> strips (int shift) const
    {
        auto list = playheadStrips (stack->getWidth(), stack->getHeight(), shift);
        list.offsetAll (stack->getPosition());
        return list;
    }

    juce::Component screen;
    BackgroundSection backdrop;
    std::unique_ptr<WaveformRenderStack> stack;
};

// On the window's pixels at 90 % and 150 %, and between them (a snapshot from elsewhere).
const juce::Point<int> backedPlaces[] = { { 20, 130 }, { 15, 127 } };
}

TEST (WaveformPixelsTest, ScenesMatchTheirReferencePictures)
{
    for (const auto& scene : scenes)
    {
        for (const auto percent : { 100, 150, 200 })
        {
            auto stack = makePixelStack (scene.width, scene.height, scene.track);
            scene.build (*stack);

            const auto name = juce::String (scene.name) + "-" + juce::String (percent);
            const auto painted = paintView (*stack, (float) percent / 100.0f, screenBackground);
            writePng (painted, getReviewFolder().getChildFile ("waveform-pixels-" + name + ".png"));

            if (writingGoldens())
            {
                ASSERT_TRUE (writePng (painted, goldenFile (name))) << name;
                continue;
            }

            const auto reference = juce::ImageFileFormat::loadFrom (goldenFile (name));
            ASSERT_TRUE (reference.isValid()) << name;
            const auto difference = compareImages (painted, reference.convertedToFormat (juce::Image::ARGB), maxChannelStep);
            EXPECT_TRUE (difference.sameSize) << name;
            EXPECT_EQ (difference.differingPixels, 0) << name << ": largest channel step " << difference.largestChannelDifference;
        }
    }
}

// The same pictures again after the stack was painted once and nothing changed: what a layer keeps
// from the last paint must not leave anything of it behind or miss anything.
TEST (WaveformPixelsTest, RepaintingUnchangedScenesGivesTheSamePicture)
{
    for (const auto& scene : scenes)
    {
        auto stack = makePixelStack (scene.width, scene.height, scene.track);
        scene.build (*stack);
        const auto first = paintView (*stack, 2.0f, screenBackground);
        stack->getDisplay().repaint();
        const auto again = paintView (*stack, 2.0f, screenBackground);
        EXPECT_EQ (compareImages (first, again, 0).differingPixels, 0) << scene.name;
    }
}

// A stack that was painted, then changed, paints what a new stack built in the final state paints:
// nothing kept from the earlier paint survives a change of hover, boxes, drags, split target, gap
// band, voices, zoom, size or visibility.
TEST (WaveformPixelsTest, ChangedStacksPaintLikeNewOnes)
{
    struct Change { const char* name; std::function<void (WaveformRenderStack&)> apply; };
    const Change changes[] = {
        { "hover moves to another chop", [] (WaveformRenderStack& s) { s.setHoverState (true, 0, false, -1, false, 0.32f, 0.40f, 0, 2); } },
        { "the hovered span widens over chops", [] (WaveformRenderStack& s) { s.setHoverState (true, 2, false, -1, false, 0.38f, 0.50f, 0, 1); } },
        { "the hover leaves", [] (WaveformRenderStack& s) { s.setHoverState (false, -1, false, -1, false, 0.0f, 0.0f, 0, 1); } },
        { "a chop is moved", [] (WaveformRenderStack& s) { s.setSavedChopMovePreview (1, 0.37f, 0.45f); } },
        { "a chop is resized", [] (WaveformRenderStack& s) { s.setSavedChopResizePreview (0, false, 0.42f); } },
        { "the chops change", [] (WaveformRenderStack& s) { s.setSavedChopBoxes ({ { 0.33f, 0.38f, 0, 0, 1 } }); } },
        { "a chop is added before the others", [] (WaveformRenderStack& s)
          {
              std::vector<SavedChopBox> boxes { { 0.30f, 0.34f, 3, 0, 1 }, { 0.32f, 0.40f, 0, 0, 1 }, { 0.36f, 0.44f, 1, 0, 1 }, { 0.47f, 0.50f, 2, 0, 1 } };
              packSavedChopLanes (boxes);
              s.setSavedChopBoxes (boxes);
          } },
        { "a split target shows", [] (WaveformRenderStack& s) { s.setTargetSavedChop (true, 1, 0.40f); } },
        { "a gap band shows", [] (WaveformRenderStack& s) { s.setGapHighlight (true, -1, 0, 1, 0.44f, 0.47f); } },
        { "a voice starts", [] (WaveformRenderStack& s)
          {
              std::array<VoicePlayhead, 8> voices {};
              voices[0] = { 0.47f, 0.50f, 2, false, -1, false, 0, 1, true };
              s.setVoicePlayheads (voices);
          } },
        { "zoomed out", [] (WaveformRenderStack& s)
          {
              s.setVisibleRange (0.0f, 1.0f);
              s.setPeaks (wavyPeaks (s.getWidth() - 5, 0.0f), s.getWidth() - 5);
          } },
        { "resized", [] (WaveformRenderStack& s) { s.setSize (s.getWidth() - 100, s.getHeight() + 20); } },
        { "hidden and shown again", [] (WaveformRenderStack& s) { s.setVisible (false); s.setVisible (true); } },
        { "moved", [] (WaveformRenderStack& s) { s.setTopLeftPosition (s.getX() + 7, s.getY() + 3); } },
    };

    for (const auto& change : changes)
    {
        auto changed = makePixelStack (705, 137, 0);
        zoomedWithFrame (*changed);
        paintView (*changed, 2.0f, screenBackground);
        change.apply (*changed);

        auto fresh = makePixelStack (705, 137, 0);
        zoomedWithFrame (*fresh);
        change.apply (*fresh);

        const auto a = paintView (*changed, 2.0f, screenBackground);
        const auto b = paintView (*fresh, 2.0f, screenBackground);
        EXPECT_EQ (compareImages (a, b, 0).differingPixels, 0) << change.name;

        // A frame of playheads after the change: what the layers keep is redrawn, not copied stale.
        for (const auto scale : { 0.9f, 2.0f })
        {
            paintStackInto (*changed, scale);
            const auto strips = playheadStrips (changed->getWidth(), changed->getHeight(), 11);
            const auto frame = paintStackInto (*changed, scale, strips);
            const auto expected = cutToStrips (paintStackInto (*fresh, scale), scale, strips);
            EXPECT_LE (compareImages (frame, expected, 0).largestChannelDifference, maxChannelStep) << change.name << " at " << scale;
        }

        // On a screen, in front of its backdrop: the opaque picture is drawn again too.
        for (const auto scale : { 0.9f, 1.0f, 1.5f, 2.0f })
        {
            BackedStack onScreen (scenes[1], backedPlaces[0]), freshOnScreen (scenes[1], backedPlaces[0]);
            paintStackInto (onScreen.screen, scale);
            change.apply (*onScreen.stack);
            change.apply (*freshOnScreen.stack);

            const auto strips = onScreen.strips (11);
            const auto frame = paintStackInto (onScreen.screen, scale, strips);
            const auto expected = cutToStrips (paintStackInto (freshOnScreen.screen, scale), scale, strips);
            EXPECT_LE (compareImages (frame, expected, 0).largestChannelDifference, maxChannelStep) << change.name << " on a screen at " << scale;
        }
    }
}

// The backdrop's own changes reach the picture the stack keeps of it.
TEST (WaveformPixelsTest, ABackedStackRedrawsWhenItsBackdropChanges)
{
    for (const auto scale : { 0.9f, 2.0f })
    {
        BackedStack onScreen (scenes[1], backedPlaces[0]), freshOnScreen (scenes[1], backedPlaces[0]);
        paintStackInto (onScreen.screen, scale);
        onScreen.backdrop.setBackgroundImage ({});
        freshOnScreen.backdrop.setBackgroundImage ({});

        const auto strips = onScreen.strips (4);
        const auto frame = paintStackInto (onScreen.screen, scale, strips);
        const auto expected = cutToStrips (paintStackInto (freshOnScreen.screen, scale), scale, strips);
        EXPECT_LE (compareImages (frame, expected, 0).largestChannelDifference, maxChannelStep) << scale;
    }
}

// In front of the screen's backdrop the stack is opaque and the backdrop leaves its area to it; what
// shows there is what the backdrop with the stack's layers laid over it shows.
TEST (WaveformPixelsTest, ABackedStackShowsTheBackdropWithTheLayersOverIt)
{
    for (const auto& scene : scenes)
    {
        BackedStack onScreen (scene, backedPlaces[0]);
        EXPECT_TRUE (onScreen.stack->isOpaque());
        EXPECT_EQ (onScreen.stack->getDisplay().getBackdrop(), &onScreen.backdrop);

        auto alone = makePixelStack (scene.width, scene.height, scene.track);
        scene.build (*alone);
        EXPECT_FALSE (alone->isOpaque());

        for (const auto scale : { 0.9f, 1.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (scene.name) + " at " + juce::String (scale));
            const auto composed = paintStackInto (onScreen.screen, scale);

            // The backdrop painted alone, the stack of its own laid over it where it lies.
            onScreen.stack->setVisible (false);
            auto laid = paintStackInto (onScreen.screen, scale);
            onScreen.stack->setVisible (true);
            {
                juce::Graphics g (laid);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setOrigin (onScreen.stack->getPosition());
                alone->paintEntireComponent (g, false);
            }

            const auto difference = compareImages (composed, laid, 0);
            EXPECT_LE (difference.largestChannelDifference, maxChannelStep) << difference.differingPixels << " pixels differ";
        }
    }
}

// A repaint of a few columns (a playhead's step) paints every layer there exactly as a whole paint
// does, at the edges of the playing spans and the saved chops too, and nothing beside the strip.
TEST (WaveformPixelsTest, AStripRepaintPaintsAsAWholePaintDoes)
{
    auto stack = makePixelStack (705, 137, 2);
    showBusyTrack (*stack);

    const auto paintStack = [&stack] (float scale, std::optional<juce::Rectangle<int>> strip)
    {
        juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) stack->getWidth() * scale),
                           (int) std::ceil ((float) stack->getHeight() * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (strip.has_value())
            g.reduceClipRegion (*strip);

        stack->paintEntireComponent (g, false);
        return image;
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto whole = paintStack (scale, std::nullopt);
        ASSERT_TRUE (imageContainsColour (whole, whole.getBounds(), UiPalette::trackColourSchemes[2].light, 40)) << "the voices show";

        for (const auto x : { 0, 30, 40, 41, 200, 316, 400, 690 })
        {
            const juce::Rectangle<int> strip (x, 0, 7, stack->getHeight());
            const auto part = paintStack (scale, strip);
            const auto inside = (strip.toFloat() * scale).getSmallestIntegerContainer().getIntersection (part.getBounds());
            SCOPED_TRACE (juce::String (scale) + "x, columns from " + juce::String (x));

            // The chop overlay's shapes round a channel a step or so differently under another clip.
            const auto difference = compareImages (part.getClippedImage (inside), whole.getClippedImage (inside), 0);
            EXPECT_LE (difference.largestChannelDifference, maxChannelStep) << difference.differingPixels << " pixels differ";

            int paintedBeside = 0;

            for (int y = 0; y < part.getHeight(); ++y)
                for (int px = 0; px < part.getWidth(); ++px)
                    paintedBeside += ! inside.contains (px, y) && part.getPixelAt (px, y).getAlpha() != 0 ? 1 : 0;

            EXPECT_EQ (paintedBeside, 0);
        }
    }
}

// A frame of eight playheads' strips, at a scaled window too, paints every layer in each strip as a
// whole paint does there, and nothing beside them.
TEST (WaveformPixelsTest, AFrameOfPlayheadStripsPaintsAsAWholePaintDoes)
{
    struct Frame { float scale; int shift; };
    const Frame frameCases[] = { { 0.9f, 0 }, { 0.9f, 5 }, { 1.0f, 2 }, { 1.5f, 1 }, { 1.5f, 6 }, { 2.0f, 3 } };

    for (const auto& scene : scenes)
    {
        auto stack = makePixelStack (scene.width, scene.height, scene.track);
        scene.build (*stack);

        for (const auto& frameCase : frameCases)
        {
            SCOPED_TRACE (juce::String (scene.name) + " at " + juce::String (frameCase.scale) + ", shifted " + juce::String (frameCase.shift));
            const auto strips = playheadStrips (scene.width, scene.height, frameCase.shift);
            const auto whole = cutToStrips (paintStackInto (*stack, frameCase.scale), frameCase.scale, strips);
            const auto frame = paintStackInto (*stack, frameCase.scale, strips);

            // The chop overlay's shapes round a channel a step or so differently under another clip.
            const auto difference = compareImages (frame, whole, 0);
            EXPECT_LE (difference.largestChannelDifference, maxChannelStep) << difference.differingPixels << " pixels differ";
        }

        // On a screen, the backdrop's look inside the stack's opaque picture, on the window's pixels
        // and between them.
        for (const auto place : backedPlaces)
        {
            for (const auto scale : { 0.9f, 1.0f, 1.5f, 2.0f })
            {
                SCOPED_TRACE (juce::String (scene.name) + " on a screen at " + juce::String (scale) + ", placed at " + place.toString());
                BackedStack onScreen (scene, place);
                const auto strips = onScreen.strips (3);
                const auto whole = cutToStrips (paintStackInto (onScreen.screen, scale), scale, strips);
                const auto frame = paintStackInto (onScreen.screen, scale, strips);
                const auto difference = compareImages (frame, whole, 0);
                EXPECT_LE (difference.largestChannelDifference, maxChannelStep) << difference.differingPixels << " pixels differ";
            }
        }
    }
}
