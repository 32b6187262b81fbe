/*
 * Draws one tab of the top bar, REC for page 0 or a track for the pages after it, and turns clicks
 * on it into page changes or the track's menu. Label, colour and kind are fixed by the page number
 * at construction, while the flags, name, info text and levels are read at each paint. The fonts,
 * the hint line and the commands come from the owning bar, which therefore has to outlive its
 * tabs.
 */
#include "PageTabComponent.h"

#include "TopBarHints.h"

#include "platform/linux/DesktopKeys.h"
#include "ui/widgets/UiPalette.h"

namespace
{
    const juce::Colour frameColour { 0xfff2e9d8 };

    juce::String labelOf (int page)
    {
        // Page 1 gives "A" and page 2 gives "B". A page outside the tracks is clamped to the
        // nearest one, so the letter stays in range.
        return page == 0 ? juce::String ("REC") : juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (1, numTracks, page) - 1));
    }

    juce::Colour colourOf (int page)
    {
        // Track pages count from 1 and the colours from 0. Clamping before the subtraction keeps
        // the index between 0 and numTracks - 1.
        return page == 0 ? UiPalette::chopRed : UiPalette::trackColours[(size_t) (juce::jlimit (1, numTracks, page) - 1)];
    }

    juce::Font sized (const juce::Font& font, float height)   { return font.withHeight (height); }
}

TopBarSection::PageTabComponent::PageTabComponent (TopBarSection& ownerBar, int page)
    : owner (ownerBar),
      pageIndex (page),
      label (labelOf (page)),
      colour (colourOf (page)),
      isRecTab (page == 0)
{
}

TopBarSection::PageTabComponent::~PageTabComponent() = default;

//==============================================================================
void TopBarSection::PageTabComponent::mouseEnter (const juce::MouseEvent&)
{
    isHovered = true;
    auto& hint = owner.getContext().hint();

    // A disabled tab only explains itself: it keeps its dimming and its cursor and asks for no
    // repaint.
    if (isDisabled)
    {
        hint.set (TopBarHints::closeToChangePage);
        return;
    }

    // A tab dimmed at rest is shown at full strength under the mouse; mouseExit puts restingAlpha
    // back.
    if (getAlpha() != 1.0f)
        setAlpha (1.0f);

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    repaint();
    hint.set (isRecTab ? TopBarHints::recTab (owner.getContext()) : TopBarHints::trackTab (pageIndex - 1, isEmpty));
}

void TopBarSection::PageTabComponent::mouseExit (const juce::MouseEvent&)
{
    isHovered = false;
    setAlpha (restingAlpha);
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
    owner.getContext().hint().set ({});
}

void TopBarSection::PageTabComponent::mouseDown (const juce::MouseEvent& e)
{
    if (isDisabled)
        return;

    // A click with Ctrl held counts as a secondary click here, so it never changes the page.
    if (! DesktopKeys::isSecondaryClick (e.mods) && ! e.mods.isCtrlDown())
    {
        owner.getContext().commands.pages.setActivePage (pageIndex);
        // The page is set first, so that the bar refreshes with the new page already chosen.
        owner.refresh();
        return;
    }

    // Menus count tracks from 0, so page 3 opens the one for track 2. The REC tab has no menu and
    // ignores the click.
    if (! isRecTab)
        owner.showTrackTabMenuForTrack (pageIndex - 1);
}

//==============================================================================
void TopBarSection::PageTabComponent::paint (juce::Graphics& g)
{
    if (isRecTab)
        paintRecTab (g);
    else
        paintTrackTab (g);
}

void TopBarSection::PageTabComponent::paintRecTab (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    if (isCurrent)
    {
        g.setColour (UiPalette::recordRed);
        g.fillRoundedRectangle (r, 6.0f);
    }
    else
    {
        g.setColour (colour.withAlpha ((juce::uint8) (isHovered ? 0x61 : 0x26)));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (colour.withAlpha ((juce::uint8) (isHovered ? 255 : 217)));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
    }

    const auto font = sized (owner.getBoldFont(), 16.0f);
    const auto labelWidth = font.getStringWidthFloat (label);
    // Centres the dot and label as one group: 9 for the dot, 6 for the gap and then the text. With
    // a width of 102 and a label of 35 the group is 50 wide and starts at 26, and the text starts
    // at 41.
    const auto x0 = (w - 2.0f) * 0.5f + 1.0f - (15.0f + labelWidth) * 0.5f;
    const auto y0 = (h - 2.0f) * 0.5f + 1.0f - 4.5f;

    g.setColour (isCurrent ? juce::Colours::white : colour);
    g.fillEllipse (x0, y0, 9.0f, 9.0f);

    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (label, juce::Rectangle<float> (x0 + 15.0f, 0.0f, labelWidth + 1.0f, h), juce::Justification::centredLeft, false);
}

void TopBarSection::PageTabComponent::paintTrackTab (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The half-pixel inset puts the 1-pixel outline on whole pixels, so it stays sharp.
    const juce::Rectangle<float> frame (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0));

    g.setColour (frameColour.withAlpha ((juce::uint8) 0x0a));
    g.fillRoundedRectangle (frame, 6.0f);
    g.setColour (frameColour.withAlpha ((juce::uint8) (isHovered ? 0x66 : 0x38)));
    g.drawRoundedRectangle (frame, 6.0f, 1.0f);

    // The letter's badge, a square as tall as the tab's inside.
    const auto inner = juce::jmax (h - 16, 0);
    // 8 pixels are kept free on every side. The clamps here and below stop a very small tab from
    // giving negative sizes.
    const auto innerWidth = juce::jmax (w - 16, 0);
    const auto side = juce::jmin (innerWidth, inner);
    const juce::Rectangle<float> badge (8.0f, 8.0f, (float) side, (float) side);
    g.setColour (colour.withAlpha ((juce::uint8) (isCurrent ? 255 : 89)));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (isCurrent ? juce::Colours::black : juce::Colours::white);
    g.setFont (sized (owner.getBoldFont(), 18.0f));
    g.drawText (label, badge, juce::Justification::centred, false);

    // The text column to the right of the badge.
    const auto gap = juce::jmin (8, innerWidth - side);
    // A 160 x 56 tab has an inside of 144 x 40, so the badge is 40 wide, the text starts at 56 and
    // has 96 pixels, ending 8 short of the right edge.
    const auto x = (float) (side + 8 + gap);
    auto available = (float) (innerWidth - side - gap);
    const auto half = inner / 2;

    if (isEmpty)
    {
        g.setColour (juce::Colour (0x8cffffff));
        g.setFont (sized (owner.getRegularFont(), 14.0f));
        g.drawText ("Empty Track", juce::Rectangle<float> (x, 8.0f, available, (float) inner), juce::Justification::centredLeft, true);
        return;
    }

    g.setColour (juce::Colours::white);
    g.setFont (sized (owner.getRegularFont(), 14.0f));
    g.drawText (nameText, juce::Rectangle<float> (x, 8.0f, available, (float) half), juce::Justification::centredLeft, true);

    // Has to come before the info text, because it lowers `available` by the width the bars take.
    paintLevels (g, available, inner, half);

    g.setColour (juce::Colour (0xa6ffffff));
    g.setFont (sized (owner.getLightFont(), 12.5f));
    g.drawText (infoText, juce::Rectangle<float> (x, 8.0f + (float) half, available, (float) (inner - half)),
                juce::Justification::centredLeft, true);
}

// The level outline at the right end of the second line; the info text gives up its width.
void TopBarSection::PageTabComponent::paintLevels (juce::Graphics& g, float& available, int inner, int half)
{
    if (levels.empty())
        return;

    // Takes at most 56 pixels, or all there is on a narrow tab, which leaves the info text no
    // room. With 96 available, 40 remain.
    const auto areaWidth = juce::jmin (available, 56.0f);
    available -= areaWidth;

    // The bars share the width evenly, with a 1-pixel gap where there is room: 14 levels in 56
    // pixels give a step of 4 and bars of 3. With many levels the bars stay 1 pixel wide and may
    // overlap.
    const auto step = areaWidth / (float) levels.size();
    const auto barWidth = juce::jmax (step - 1.0f, 1.0f);
    const auto baseline = (float) (inner + 8 - 2);
    const auto fullHeight = (float) ((inner - half) - 4);
    const auto left = (float) (juce::jmax (getWidth() - 16, 0)) - areaWidth + 8.0f;

    g.setColour (UiPalette::cream.withAlpha ((juce::uint8) (isCurrent ? 0x99 : 0x63)));

    for (size_t i = 0; i < levels.size(); ++i)
    {
        const auto v = juce::jlimit (0.0f, 1.0f, levels[i]);
        // Silence still draws a 1-pixel line. With an inside height of 40 the full height is 16,
        // so a level of 0.5 gives a bar of 8 standing on y = 46.
        const auto barHeight = juce::jmax (v * fullHeight, 1.0f);
        g.fillRect (left + (float) i * step, baseline - barHeight, barWidth, barHeight);
    }

    // Keeps up to 6 pixels between info text and bars, without going below zero: the 40 left above
    // become 34.
    available -= juce::jmin (available, 6.0f);
}
