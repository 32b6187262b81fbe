/*
 * Draws the capture client's processes as rows of fixed height and turns mouse positions into row
 * numbers. The client is asked for on each use and its list is never copied here, so painting,
 * hovering and clicking work from whatever it holds at that moment. The one thing kept is the
 * hovered row, with -1 for none. Selection belongs to the client: a click passes the process on,
 * and painting reads the selected identifier back.
 */
#include "CaptureSourceList.h"

#include "record/CaptureCompanionClient.h"
#include "ui/widgets/UiPalette.h"

CaptureSourceList::CaptureSourceList (FontOptions fontToUse, std::function<CaptureCompanionClient*()> clientToShow)
    : font (std::move (fontToUse)), client (std::move (clientToShow))
{
    setComponentID ("captureSourceList");
}

int CaptureSourceList::getRowCount() const
{
    const auto* shown = client();
    return shown != nullptr ? (int) shown->getProcesses().size() : 0;
}

int CaptureSourceList::rowAt (int y) const
{
    // Integer division rounds towards zero, so y = -10 would also give row 0; the y >= 0 test
    // turns it away. With two rows, y = 70 gives row 2, which is past the end and becomes -1.
    const auto row = y / rowHeight;
    return y >= 0 && row < getRowCount() ? row : -1;
}

void CaptureSourceList::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);

    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint();
    }
}

void CaptureSourceList::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow != -1)
    {
        hoveredRow = -1;
        repaint();
    }
}

void CaptureSourceList::mouseDown (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);

    if (row < 0)
        return;

    // Not tested for null: a row of 0 or more means rowAt has just counted the processes of an
    // existing client.
    auto* shown = client();
    shown->selectProcess (shown->getProcesses()[(size_t) row]);
    repaint();
}

void CaptureSourceList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x4c000000));

    auto* shown = client();

    if (shown == nullptr)
        return;

    g.setFont (font.withHeight (13.0f));
    const auto& processes = shown->getProcesses();
    const auto& selected = shown->getSelectedProcessIdentifier();
    const auto clip = g.getClipBounds();
    const auto width = getWidth();

    for (int row = 0; row < (int) processes.size(); ++row)
    {
        const juce::Rectangle<int> area (0, row * rowHeight, width, rowHeight);

        if (! area.intersects (clip))
            continue;

        const auto& entry = processes[(size_t) row];
        // With nothing selected the identifier is empty, and must not match an entry whose own
        // identifier is empty.
        const auto isSelected = selected.isNotEmpty() && entry.identifier == selected;

        if (isSelected)
            g.setColour (juce::Colour (0x24ffffff)), g.fillRect (area);
        else if (row == hoveredRow)
            g.setColour (juce::Colour (0x0fffffff)), g.fillRect (area);

        const juce::Rectangle<float> iconArea (8.0f, (float) area.getY() + 5.0f, 24.0f, 24.0f);

        if (const auto icon = shown->findIcon (entry.identifier); icon.isValid())
        {
            // drawImage takes its opacity from the current colour, which the row fill or the
            // previous row's text left translucent.
            g.setOpacity (1.0f);
            g.drawImage (icon, iconArea, juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            g.setColour (juce::Colour (0x1fffffff));
            g.fillRect (iconArea);
        }

        g.setColour (juce::Colours::white.withAlpha (isSelected ? 1.0f : 0.85f));
        // The name ends 88 pixels before the right edge to leave room for "PLAYING": 300 wide
        // gives it 172 pixels from x = 40. Below 128 its width stays 0 instead of going negative.
        g.drawText (entry.displayName, juce::Rectangle<int> (40, area.getY(), juce::jmax (width, 128) - 128, rowHeight),
                    juce::Justification::centredLeft, true);

        if (entry.isProducingAudio)
        {
            g.setColour (UiPalette::gold);
            g.drawText ("PLAYING", juce::Rectangle<int> (0, area.getY(), width < 9 ? 0 : width - 8, rowHeight),
                        juce::Justification::centredRight, false);
        }
    }
}
