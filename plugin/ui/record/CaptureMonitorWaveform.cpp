/*
 * Keeps recent levels in a ring buffer and draws those that fit the width. push overwrites the
 * oldest slot and advances writeIndex, while levelAt reads backwards from it by age.
 * visibleNonZero counts the levels above 0 in view, so push can tell whether a repaint would
 * change anything.
 */
#include "CaptureMonitorWaveform.h"

#include "ui/widgets/UiPalette.h"

CaptureMonitorWaveform::CaptureMonitorWaveform()
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

int CaptureMonitorWaveform::visibleCount() const noexcept
{
    const auto inner = juce::jmax (getWidth() - 2, 0);
    return inner < 3 ? 1 : juce::jmin (historySize - 1, inner - 2);
}

float CaptureMonitorWaveform::levelAt (int age) const noexcept
{
    // Adding historySize keeps the index from going negative: writeIndex 0 and age 1 read slot
    // 511.
    return levels[(size_t) ((writeIndex - age + historySize) % historySize)];
}

void CaptureMonitorWaveform::push (float level)
{
    const auto before = visibleNonZero;

    // The oldest level in view is about to scroll out, so it is uncounted before writeIndex moves
    // and shifts the ages.
    if (levelAt (visibleCount()) > 0.0f)
        --visibleNonZero;

    levels[(size_t) writeIndex] = level;

    if (level > 0.0f)
        ++visibleNonZero;

    writeIndex = (writeIndex + 1) % historySize;

    // The old count matters too: when the last bar leaves, one more repaint erases it.
    if (before != 0 || visibleNonZero != 0)
        repaint();
}

void CaptureMonitorWaveform::clear()
{
    levels.fill (0.0f);
    writeIndex = 0;
    visibleNonZero = 0;
    repaint();
}

void CaptureMonitorWaveform::resized()
{
    // A new width changes how many ages are in view, so the count is rebuilt.
    visibleNonZero = 0;

    for (int age = 1; age <= visibleCount(); ++age)
        if (levelAt (age) > 0.0f)
            ++visibleNonZero;
}

void CaptureMonitorWaveform::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff141414));

    const juce::Rectangle<float> inner (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.setColour (juce::Colour (0xff14110e));
    g.fillRoundedRectangle (inner, 6.0f);
    g.setColour (UiPalette::knobOutline);
    g.drawRoundedRectangle (inner, 6.0f, 1.0f);

    const auto centre = 1.0f + (h - 2.0f) / 2.0f;

    if (w - 2.0f > 0.0f)
    {
        g.setColour (juce::Colour (0x24ffffff));
        g.fillRect (juce::Rectangle<float> (1.0f, (float) (int) centre, w - 2.0f, 1.0f));
    }

    g.setColour (UiPalette::gold);
    const auto scale = (h - 2.0f) / 2.0f - 3.0f;

    for (int age = visibleCount(); age >= 1; --age)
    {
        const auto level = levelAt (age);

        if (level <= 0.0f)
            continue;

        // Quiet levels above 0 still get a bar 2 pixels tall.
        const auto half = juce::jmax (level * scale, 1.0f);
        g.fillRect (juce::Rectangle<float> ((float) (int) (w - 2.0f - (float) age), centre - half, 1.0f, 2.0f * half));
    }
}
