/*
 * Draws one saved chop as a thumbnail of columns with a number, a name, an outline and a playhead,
 * or a plus sign for the save tile, and turns mouse events into callbacks. The owner fills in the
 * fields and callbacks; the tile knows nothing of the pool or the engine. A press sets isPressed,
 * and the release is sent by mouse-up, by disabling or by destruction, whichever comes first.
 * Painting and partial repaints both measure with geometry(), so a moving playhead can redraw a
 * few columns and leave the rest alone.
 */
#include "ChopPoolTile.h"

#include "ui/widgets/SettingsMenuLookAndFeel.h"
#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    const juce::Colour outlineGold = UiPalette::umber.interpolatedWith (UiPalette::gold, 0.6f);
    const juce::Colour outlineHover = UiPalette::umber.interpolatedWith (UiPalette::gold, 0.3f);

    // The unlit columns share the waveform's colours, seen small.
    const UiPalette::ColourScheme unlitScheme { UiPalette::tileShade, UiPalette::tileHaze, UiPalette::sand, UiPalette::sand, UiPalette::cream };

    // Runs from top to bottom of a single column, so a short column shows the whole range of
    // colours too. With top 10 and bottom 50 the light middle stop at 0.5 falls on y = 30.
    juce::ColourGradient columnGradient (float top, float bottom, bool lit, const UiPalette::ColourScheme& scheme)
    {
        juce::ColourGradient gradient (scheme.background, 0.0f, top, scheme.background, 0.0f, bottom, false);

        if (lit)
        {
            gradient.addColour (0.1, scheme.darkTint);
            gradient.addColour (0.265, scheme.main);
            gradient.addColour (0.5, scheme.light);
            gradient.addColour (0.755, scheme.main);
            gradient.addColour (0.905, scheme.midTint);
        }
        else
        {
            // Replaces the gradient made above: unlit columns have the same colours whatever
            // scheme was passed.
            gradient = juce::ColourGradient (unlitScheme.background, 0.0f, top, unlitScheme.background, 0.0f, bottom, false);
            gradient.addColour (0.085, unlitScheme.darkTint);
            gradient.addColour (0.265, unlitScheme.midTint);
            gradient.addColour (0.5, unlitScheme.light);
            gradient.addColour (0.755, unlitScheme.midTint);
            gradient.addColour (0.905, unlitScheme.darkTint);
        }

        return gradient;
    }
}

ChopPoolTile::ChopPoolTile (int track, int savedChopIndex_)
    : trackIndex (track), savedChopIndex (savedChopIndex_)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ChopPoolTile::~ChopPoolTile()
{
    // The button may still be down on a tile the strip replaces: its chop stops now.
    if (isPressed && onRelease != nullptr)
    {
        isPressed = false;
        onRelease();
    }
}

// Divides the tile into number row, body and name row from the present size and metrics. For
// example, height 80 with top inset 4, number row 16 and name row 14 gives bodyTop 20 and
// bodyHeight 80 - 20 - 14 = 46. Sizes are held at zero or above, so a tile too small for its rows
// gets an empty body and not a negative one.
ChopPoolTile::Geometry ChopPoolTile::geometry() const noexcept
{
    const auto w = getWidth(), h = getHeight();
    const auto side = (int) metrics.sideInset, top = (int) metrics.topInset, nameRow = (int) metrics.nameRowHeight;

    Geometry geo {};
    geo.bodyTop = (int) (metrics.topInset + metrics.numberRowHeight);
    geo.numberRowHeight = std::max (0, std::min (h, geo.bodyTop) - top);
    geo.innerWidth = std::max (0, w - 2 * side);
    geo.bodyHeight = std::max (0, std::max (0, h - geo.bodyTop) - nameRow);
    geo.nameRowHeight = nameRow;
    geo.playArea = { side, geo.bodyTop, geo.innerWidth, geo.bodyHeight };

    // Fewer columns than pixels are centred.
    const auto n = (int) peaks.size();
    // With side inset 6 and inner width 100, 60 columns start at 6 + 20 = 26 and are 1 pixel wide;
    // 200 columns start at 6 and are half a pixel wide. No peaks give a width of 0, which also
    // avoids dividing by zero.
    geo.columnsLeft = (float) (n < geo.innerWidth ? side + (geo.innerWidth - n) / 2 : side);
    geo.columnsWidth = (float) (n < geo.innerWidth ? n : geo.innerWidth);
    geo.columnWidth = n > 0 ? geo.columnsWidth / (float) n : 0.0f;
    geo.nameCentreY = (float) h - (float) nameRow * 0.5f;
    return geo;
}

//==============================================================================
void ChopPoolTile::mouseMove (const juce::MouseEvent& e)
{
    const auto inside = inPlayArea (e.getPosition());

    // Repaints on crossing the border of the play area, not on each mouse move.
    if (inside != pointerInPlayArea)
    {
        pointerInPlayArea = inside;
        repaint();
    }
}

void ChopPoolTile::mouseEnter (const juce::MouseEvent& e)
{
    isHovered = true;
    pointerInPlayArea = inPlayArea (e.getPosition());
    repaint();

    if (onHoverChanged != nullptr)
        onHoverChanged (true);
}

void ChopPoolTile::mouseExit (const juce::MouseEvent&)
{
    pointerInPlayArea = false;
    isHovered = false;
    repaint();

    if (onHoverChanged != nullptr)
        onHoverChanged (false);
}

void ChopPoolTile::mouseDown (const juce::MouseEvent& e)
{
    const auto popup = e.mods.isPopupMenu();

    // The save tile acts on the press itself and leaves isPressed unset, so no release follows. A
    // right-click on it does nothing.
    if (isSaveTile)
    {
        if (! popup && onSaveTileClick != nullptr)
            onSaveTileClick();

        return;
    }

    // A right-click ends here even when the tile has no menu, so it cannot start the chop.
    if (popup)
    {
        if (showsMenu)
            showMenu();

        return;
    }

    // On a track page the number and name rows pick the chop without playing it.
    if (inPlayArea (e.getPosition()) || isPerformanceTile)
    {
        if (onPress != nullptr)
            onPress();

        // Remembers that a release is owed. Picking a chop through onSelect leaves it unset, so
        // letting go there sends nothing.
        isPressed = true;
    }
    else if (onSelect != nullptr)
    {
        onSelect();
    }
}

void ChopPoolTile::mouseUp (const juce::MouseEvent&)
{
    if (! isPressed)
        return;

    // Cleared before the callback, so that nothing the callback sets off can make the tile send a
    // second release.
    isPressed = false;

    if (onRelease != nullptr)
        onRelease();
}

// Items from onAddMenuItems come first. Their ids must differ from duplicateItem and deleteItem,
// which showMenu compares with the result.
juce::PopupMenu ChopPoolTile::buildMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&SettingsMenuLookAndFeel::getShared());

    if (onAddMenuItems != nullptr)
        onAddMenuItems (menu);

    menu.addItem (duplicateItem, canDuplicate ? "Duplicate" : "Duplicate (pool full)", canDuplicate, false);
    menu.addItem (deleteItem, "Delete from pool", true, false);
    return menu;
}

void ChopPoolTile::showMenu()
{
    // A rebuild may delete the tile before the menu answers.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               [safe = juce::Component::SafePointer<ChopPoolTile> (this)] (int result)
    {
        if (safe == nullptr)
            return;

        // Other results need nothing here: 0 means the menu was dismissed, and added items that
        // carry their own action do their work through it.
        if (result == duplicateItem && safe->onDuplicate != nullptr)
            safe->onDuplicate();
        else if (result == deleteItem && safe->onDelete != nullptr)
            safe->onDelete();
    });
}

void ChopPoolTile::setDisabled (bool disabled)
{
    if (disabled == isDisabled)
        return;

    // A disabled tile hears no mouse-up, so a chop it was playing is released here.
    if (disabled && isPressed && onRelease != nullptr)
        onRelease();

    isDisabled = disabled;
    // With clicks switched off, the mouse goes through to the component behind the tile.
    setInterceptsMouseClicks (! disabled, ! disabled);
    // Clearing isPressed along with the hover flags keeps the release sent above from being sent
    // again by the destructor.
    pointerInPlayArea = isHovered = isPressed = false;
    setAlpha (disabled ? 0.35f : 1.0f);
    repaint();
}

//==============================================================================
int ChopPoolTile::columnOf (float fraction) const noexcept
{
    const auto n = (int) peaks.size();
    // Maps 0..1 onto the column indices: with 60 columns, 0.5 gives (int) (59 * 0.5) = 29 and 1.0
    // gives 59. Without peaks the result is -1, meaning no column.
    return n > 0 ? juce::jlimit (0, n - 1, (int) ((float) (n - 1) * fraction)) : -1;
}

// Called on each refresh, so it repaints as little as it can. Appearing or vanishing redraws the
// whole tile, because the outline and the rule for lit columns depend on it; a move redraws the
// strip between old and new column, and a move within one column redraws nothing.
void ChopPoolTile::setPlayhead (bool visible, float x)
{
    const auto b = juce::jlimit (0.0f, 1.0f, x);

    if (visible != playheadVisible)
    {
        playheadFraction = b;
        playheadVisible = visible;
        playheadColumn = visible ? columnOf (b) : -1;
        repaint();
        return;
    }

    if (! visible || juce::approximatelyEqual (x, playheadFraction))
        return;

    const auto column = columnOf (b);
    playheadFraction = b;

    if (column == playheadColumn)
        return;

    // The union spans the columns in between as well, so a playhead that jumps, such as one going
    // back to the start of a loop, leaves no column in its old colour.
    const auto area = getColumnRepaintArea (playheadColumn).getUnion (getColumnRepaintArea (column))
                          .getIntersection (getLocalBounds());
    playheadColumn = column;

    if (! area.isEmpty())
        repaint (area);
}

void ChopPoolTile::hidePlayhead()
{
    // Idle tiles are told to hide on each refresh, so one that is already hidden must not repaint.
    if (! playheadVisible)
        return;

    playheadFraction = 0.0f;
    playheadVisible = false;
    playheadColumn = -1;
    repaint();
}

// Covers the column and one neighbour on each side, because columnOf and isColumnLit round
// differently and the edge of the lit part can lie one column off. With columnsLeft 26, columns 1
// pixel wide and column 10, the area runs from x = 35 to 38.
juce::Rectangle<int> ChopPoolTile::getColumnRepaintArea (int column) const
{
    const auto geo = geometry();

    if (column < 0 || peaks.empty() || geo.bodyHeight == 0 || geo.columnsWidth <= 0.0f)
        return {};

    const auto cw = geo.columnWidth;
    const auto v = (float) column * cw + geo.columnsLeft - cw;
    const auto left = std::max ((int) geo.columnsLeft, (int) std::floor (v));
    const auto right = std::min ((int) (geo.columnsLeft + geo.columnsWidth), (int) std::ceil (v + 2.0f * cw + std::max (cw, 1.0f)));

    if (right < left)
        return {};

    return { left, geo.bodyTop, right - left, geo.bodyHeight };
}

//==============================================================================
void ChopPoolTile::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    // The same rectangle that getColumnRepaintArea stays within, so a playhead repaint passes the
    // test below and skips the frame and its text.
    const auto columns = juce::Rectangle<float> (geo.columnsLeft, (float) geo.bodyTop, geo.columnsWidth, (float) geo.bodyHeight);

    // A playhead repaint covers only columns: the frame and texts stay as they are.
    if (! columns.contains (g.getClipBounds().toFloat()))
        paintFrame (g, geo);

    if (isSaveTile)
        paintPlus (g, geo);
    else
        paintColumns (g, geo);
}

void ChopPoolTile::paintFrame (juce::Graphics& g, const Geometry& geo)
{
    const auto w = getWidth(), h = getHeight();
    const auto armed = isSaveTile && isSaveArmed;

    g.setColour (armed ? UiPalette::chopRed : UiPalette::gold);
    g.setFont (juce::Font (isSaveTile ? 10.0f : metrics.numberFontHeight));
    g.drawText (armed ? "Select a chop" : numberText, juce::Rectangle<int> (0, (int) metrics.topInset, w, geo.numberRowHeight),
                juce::Justification::centred, true);

    const juce::Font nameFont (metrics.nameFontHeight);
    const auto name = chopName.toUpperCase();
    const auto nameWidth = nameFont.getStringWidthFloat (name);

    const auto performanceLit = isPerformanceTile && playheadVisible;
    // On a performance tile being held does not thicken the outline; playing or being marked does.
    const auto thick = isMarked || isSaveArmed || performanceLit || (! isPerformanceTile && isHeld);
    const auto t = thick ? 2.0f : 1.0f;

    auto colour = UiPalette::umber;

    // The order sets the priority: an armed save tile, then a playing performance tile, then a
    // marked one. After these a performance tile stays plain, so held and hover colours appear on
    // track pages.
    if (isSaveArmed)                                colour = UiPalette::chopRed;
    else if (performanceLit)                        colour = UiPalette::gold;
    else if (isMarked)                              colour = outlineGold;
    else if (isPerformanceTile)                     colour = UiPalette::umber;
    else if (isHeld)                                colour = outlineGold;
    else if (isHovered || isHoveredExternally)      colour = outlineHover;

    // The outline's bottom edge runs through the name row and breaks where the name sits.
    const auto cy = geo.nameCentreY;
    // The gap is the name plus a margin on both sides, limited so that about 5 pixels of line
    // remain at each end. With width 100, margin 6 and a name 40 wide it is 52 wide and runs from
    // 24 to 76.
    const auto gapWidth = std::min ((float) w - 10.0f, 2.0f * metrics.nameMargin + nameWidth);
    const auto gapX = ((float) w - gapWidth) / 2.0f;
    const auto gapLeft = (int) std::floor (gapX), gapTop = (int) std::floor (cy - 3.0f);

    {
        // The saved state limits the cut-out to the outline; without it the name drawn below would
        // be clipped away too.
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion ({ gapLeft, gapTop, (int) std::ceil (gapX + gapWidth) - gapLeft, (int) std::ceil (cy + 3.0f) - gapTop });
        g.setColour (colour);
        // Inset by half the line thickness, so the stroke stays within the tile and its lower edge
        // ends at the name's centre line.
        g.drawRoundedRectangle (t / 2.0f, t / 2.0f, std::max (0.0f, (float) w - t), std::max (0.0f, cy - t), 3.0f, t);
    }

    const auto pad = (int) (metrics.nameMargin + 5.0f);
    const auto rowHeight = std::max (0, std::min (h, geo.nameRowHeight));
    g.setColour (UiPalette::tileMuted);
    g.setFont (nameFont);
    g.drawText (name, juce::Rectangle<int> (pad, h - rowHeight, std::max (0, w - 2 * pad), rowHeight), juce::Justification::centred, true);
}

void ChopPoolTile::paintPlus (juce::Graphics& g, const Geometry& geo)
{
    g.setColour (isSaveArmed ? UiPalette::chopRed
                             : (pointerInPlayArea || isHovered ? UiPalette::gold : UiPalette::taupe));

    const auto cx = (float) ((int) metrics.sideInset + geo.innerWidth / 2);
    const auto cy = (float) (geo.bodyTop + geo.bodyHeight / 2);
    g.fillRoundedRectangle (cx - 12.0f, cy - 1.5f, 24.0f, 3.0f, 1.5f);
    g.fillRoundedRectangle (cx - 1.5f, cy - 12.0f, 3.0f, 24.0f, 1.5f);
}

bool ChopPoolTile::isColumnLit (int column) const noexcept
{
    if (playheadVisible)
    {
        // The part already played: from the start, or from the end of a reversed chop.
        const auto at = ((float) column + 0.5f) / (float) peaks.size();
        return isReversed ? at >= playheadFraction : at <= playheadFraction;
    }

    // With no playhead the columns light where a press would play: anywhere on a performance tile,
    // but just in the play area on a track page, as in mouseDown.
    return isPerformanceTile ? isHovered : pointerInPlayArea;
}

void ChopPoolTile::paintColumns (juce::Graphics& g, const Geometry& geo)
{
    const auto clip = g.getClipBounds();

    if (peaks.empty() || ! clip.intersects (juce::Rectangle<int> (0, geo.bodyTop, getWidth(), geo.bodyHeight)))
        return;

    const auto& scheme = isReelTile ? UiPalette::goldScheme : UiPalette::trackScheme (trackIndex);
    const auto half = (float) geo.bodyHeight * 0.5f;
    const auto mid = (float) (geo.bodyTop + geo.bodyHeight / 2);
    // Columns narrower than a pixel are drawn a full pixel wide and overlap, so they do not fade
    // into partly covered pixels.
    const auto width = std::max (geo.columnWidth, 1.0f);

    for (int i = 0; i < (int) peaks.size(); ++i)
    {
        const auto x = geo.columnsLeft + (float) i * geo.columnWidth;

        // Skips columns outside the clip, which keeps a playhead step cheap: a few gradients are
        // built instead of one per column.
        if (x + width < (float) clip.getX() || x > (float) clip.getRight())
            continue;

        const auto low = juce::jlimit (-1.0f, 1.0f, peaks[(size_t) i].min);
        const auto high = juce::jlimit (-1.0f, 1.0f, peaks[(size_t) i].max);
        // The sign is turned because y grows downwards. With body top 20 and height 46, half is 23
        // and mid is 43, so a peak from -0.25 to 0.5 runs from 31.5 to 48.75.
        auto top = mid - high * half, bottom = mid - low * half;

        // Silence still shows as a 2-px bar on the centre line.
        if (bottom - top < 2.0f)
        {
            const auto m = (top + bottom) / 2.0f;
            top = m - 1.0f;
            bottom = m + 1.0f;
        }

        g.setGradientFill (columnGradient (top, bottom, isColumnLit (i), scheme));
        g.fillRect (x, top, width, bottom - top);
    }
}
