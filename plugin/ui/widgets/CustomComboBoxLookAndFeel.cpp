/*
 * Supplies the colours, the font and the drawing for combo boxes, their lists and the labels
 * inside them. The constructor fills the colour table that the drawing reads later: the box's
 * colours are looked up through the box, the highlight's directly in this object. Font queries for
 * the boxes and the item text share sizedFont, so the closed box and its open list show text of
 * the same height.
 */
#include "ui/widgets/CustomComboBoxLookAndFeel.h"

#include "ui/widgets/FontOptions.h"

namespace
{
const juce::Colour separatorColour { 0xff808080 };
const juce::Colour itemTextColour { 0xff000000 };
constexpr int separatorInset = 5;
constexpr int maxTextIndent = 5;
constexpr float disabledItemAlpha = 0.35f;
}

CustomComboBoxLookAndFeel::CustomComboBoxLookAndFeel()
    : comboFont (FontOptions (fontHeight).toFont())
{
    // These are defaults: a colour set on a box itself wins in drawComboBox, which asks the box
    // first.
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffd3d3d3));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xff000000));
}

CustomComboBoxLookAndFeel::~CustomComboBoxLookAndFeel() = default;

juce::Font CustomComboBoxLookAndFeel::sizedFont() const
{
    auto font = comboFont;
    // comboFont is public and may be replaced by a font of another height. The copy is brought to
    // fontHeight and the field stays as it is.
    font.setHeight (fontHeight);
    return font;
}

void CustomComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool isActive, bool isHighlighted, bool, bool,
                                                   const juce::String& text, const juce::String&,
                                                   const juce::Drawable*, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // One pixel at the top of the row, however tall the row is: a row 100 wide at x 0 gets a
        // line from 5 to 95. The clamps keep a row narrower than the two insets, or without
        // height, from giving negative sizes.
        g.setColour (separatorColour);
        g.fillRect (area.getX() + separatorInset, area.getY(),
                    juce::jmax (0, area.getWidth() - 2 * separatorInset),
                    juce::jmin (1, juce::jmax (0, area.getHeight())));
        return;
    }

    const auto inner = area.reduced (1);
    // An item's own colour goes before the default, but the highlight's text colour replaces
    // either one below.
    auto colour = textColour != nullptr ? *textColour : itemTextColour;

    // An item that cannot be chosen is greyed.
    if (! isActive)
        colour = colour.withMultipliedAlpha (disabledItemAlpha);

    // Read from this look-and-feel's own table, not from the menu window.
    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (inner);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // The division is in whole numbers: a row 60 wide is indented by 3, and from a width of 100 on
    // the indent stays at 5.
    const auto indent = juce::jmin (maxTextIndent, area.getWidth() / 20);
    g.setColour (colour);
    g.setFont (sizedFont());
    // One line at most: text that is too long is squeezed a little, then cut with an ellipsis.
    g.drawFittedText (text, inner.reduced (indent, 0), juce::Justification::centredLeft, 1);
}

void CustomComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX,
                                              int buttonY, int buttonW, int, juce::ComboBox& box)
{
    // Square corners; the outline is centred on the edge, so only its inner pixel shows.
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds, 0.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds, 0.0f, 2.0f);

    // Heights from the whole box, not the button area.
    const auto half = (float) buttonW * 0.5f;
    const auto left = (float) buttonX, top = (float) buttonY, h = (float) height;
    juce::Path arrow;
    // The x values are fractions of half the button's width. With buttonX 70, buttonY 0, buttonW
    // 30 and a height of 20 the tip is at (77.5, 12) and the upper corners are at (73, 8) and (82,
    // 8).
    arrow.addTriangle (left + 0.5f * half, top + 0.6f * h,
                       left + 0.2f * half, top + 0.4f * h,
                       left + 0.8f * half, top + 0.4f * h);
    g.setColour (box.findColour (juce::ComboBox::textColourId));
    g.fillPath (arrow);
}

juce::Font CustomComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return sizedFont();
}

juce::Label* CustomComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The box builds a new label whenever its look-and-feel changes, so both get the hand here.
    auto* label = juce::LookAndFeel_V4::createComboBoxTextBox (box);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The label is a child with a cursor of its own, so the box's cursor does not carry over to
    // it.
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Component* CustomComboBoxLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // listParent goes before a parent named in the options. It is a plain pointer, so it must be
    // cleared or outlive the lists opened while it is set.
    return listParent != nullptr ? listParent : juce::LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

juce::Font CustomComboBoxLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only a label directly inside a combo box gets the box's font. A label without a parent fails
    // the cast too and keeps its own font.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr)
        return sizedFont();

    return label.getFont();
}
