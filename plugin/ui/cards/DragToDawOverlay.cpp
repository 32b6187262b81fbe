/*
 * Shows the newest exported file as something to drag out of the window, and closes itself when
 * that is done or cancelled. Becoming visible picks the file; the first mouse drag starts the
 * desktop's drag, and its completion callback decides from the pointer's position whether the card
 * stays. The dragging flag links these steps: it blocks a second start and switches the painting
 * to gold. Closing means lowering context.dialogs.showDragToDaw, not hiding the component here.
 */
#include "DragToDawOverlay.h"

#include "ui/widgets/EmbeddedTypefaces.h"

#include <BinaryData.h>

const juce::String DragToDawOverlay::dragHint { "Drag this into your DAW to import the exported audio." };
const juce::String DragToDawOverlay::cancelHint { "Click to cancel. This will delete the exported file from its folder." };
const juce::String DragToDawOverlay::title { "Drag to DAW" };
const juce::String DragToDawOverlay::subtitle { "Drag from here into your project or a folder, then release to drop the file." };

namespace
{
    const juce::Colour gold { 0xffedc964 }, cancelRed { 0xffea646d };
}

DragToDawOverlay::DragToDawOverlay (const ViewContext& viewContext)
    : context (viewContext),
      font (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
    setComponentID ("dragToDawOverlay");
    setName ("dragToDawOverlay");

    icon = juce::Drawable::createFromImageData (BinaryData::hand_grab_svg, (size_t) BinaryData::hand_grab_svgSize);
    // The gold version is made once from a copy, so paint merely picks one of two drawables.
    draggingIcon = icon->createCopy();
    draggingIcon->replaceColour (juce::Colours::white, gold);

    cancelButton = std::make_unique<CircleIconButton> (BinaryData::trim_cancel_icon_svg, (size_t) BinaryData::trim_cancel_icon_svgSize, 18.0f, 18.0f);
    cancelButton->setComponentID ("dragToDawCancel");

    if (cancelButton->icon != nullptr)
        cancelButton->icon->replaceColour (juce::Colours::white, cancelRed);

    // The callbacks hold a SafePointer, which turns null when the card is deleted, instead of a
    // bare this.
    cancelButton->onClick = [safe = juce::Component::SafePointer<DragToDawOverlay> (this)]
    {
        if (safe != nullptr)
            safe->cancel();
    };
    cancelButton->onHighlightChanged = [safe = juce::Component::SafePointer<DragToDawOverlay> (this)] (bool hovered)
    {
        if (safe != nullptr)
            safe->context.hint().set (hovered ? cancelHint : juce::String());
    };
    addAndMakeVisible (*cancelButton);
    setVisible (false);
}

DragToDawOverlay::~DragToDawOverlay() = default;

// Shown again, the card offers the newest exported file.
void DragToDawOverlay::visibilityChanged()
{
    if (! isVisible())
        return;

    // The path is fixed at this moment: an export finishing while the card is up is not picked up
    // until the card is shown again.
    filePath = context.dialogs.exportedFiles.newest();
    dragging = false;
    repaint();
}

// Asked again at each use, because the file can be moved or deleted while the card is up. A folder
// does not pass existsAsFile.
bool DragToDawOverlay::fileCanBeDragged() const
{
    const juce::File file (filePath);
    return filePath.isNotEmpty() && file.existsAsFile();
}

// The exported file goes, but only one an export of ours wrote; a folder never does.
void DragToDawOverlay::cancel()
{
    if (fileCanBeDragged() && context.dialogs.exportedFiles.madeByExport (filePath))
    {
        juce::File (filePath).deleteFile();
        context.dialogs.exportedFiles.forget (filePath);
    }

    // The card closes whether or not a file was deleted.
    filePath = {};
    context.dialogs.showDragToDaw = false;
}

//==============================================================================
void DragToDawOverlay::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    context.hint().set (dragHint);
}

void DragToDawOverlay::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
    context.hint().set ({});
}

void DragToDawOverlay::mouseDrag (const juce::MouseEvent&)
{
    // JUCE sends mouseDrag repeatedly during one gesture; the flag lets the first one start the
    // file drag and ignores the others.
    if (dragging || ! fileCanBeDragged())
        return;

    // Set before startFileDrag, which takes it back if the desktop refuses; setting it afterwards
    // would undo that reset.
    dragging = true;
    repaint();
    context.hint().set (filePath);
    startFileDrag();
}

void DragToDawOverlay::startFileDrag()
{
    // The false says the receiver may not move the file, so a drop is offered as a copy. The
    // callback can come after the card is gone, hence the SafePointer.
    const auto started = juce::DragAndDropContainer::performExternalDragDropOfFiles ({ filePath }, false, this,
        [safe = juce::Component::SafePointer<DragToDawOverlay> (this)]
        {
            // The desktop reports the end of the drag, not where it ended: the pointer tells.
            if (safe != nullptr)
                safe->finishDrag (juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
        });

    // A desktop that refuses the drag (no window, the pointer taken) leaves the card as it was.
    if (! started)
    {
        dragging = false;
        repaint();
        context.hint().set (dragHint);
    }
}

void DragToDawOverlay::finishDrag (juce::Point<int> pointerOnScreen)
{
    // A drop back on the card returns it to its resting look, with the drag hint showing again, so
    // the user can try once more.
    if (getScreenBounds().contains (pointerOnScreen))
    {
        dragging = false;
        repaint();
        context.hint().set (dragHint);
        return;
    }

    // The dragging flag is not touched on this path; visibilityChanged resets it the next time the
    // card is shown.
    context.hint().set ({});
    context.dialogs.showDragToDaw = false;
}

void DragToDawOverlay::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

//==============================================================================
void DragToDawOverlay::paint (juce::Graphics& g)
{
    // Clamps the opacity to 0..255 before the narrowing cast: 0.85 gives 216.75, which rounds to
    // 217.
    const auto alpha = backgroundAlpha <= 0.0f ? 0 : backgroundAlpha >= 1.0f ? 255 : (int) std::lround (backgroundAlpha * 255.0f);
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) alpha));

    const auto width = (float) getWidth();
    // Icon, title and subtitle are centred as one block. With the default sizes it is 40 + 15 + 28
    // + 5 + 15 = 103 high, so on a card 300 high it starts at 98.5 and the title at 153.5.
    const auto blockHeight = iconSize + iconGap + titleHeight + titleGap + subtitleHeight;
    const auto top = (float) getHeight() / 2.0f - blockHeight / 2.0f;

    const auto& shown = dragging ? draggingIcon : icon;

    if (shown != nullptr)
        shown->drawWithin (g, { width / 2.0f - iconSize / 2.0f, top, iconSize, iconSize }, juce::RectanglePlacement::centred, 1.0f);

    const auto titleTop = top + iconSize + iconGap;
    g.setColour (dragging ? gold : juce::Colours::white);
    g.setFont (font.withHeight (titleHeight).withExtraKerningFactor (titleKerning));
    g.drawText (title, juce::Rectangle<float> (0.0f, titleTop, width, titleHeight), juce::Justification::centredTop, true);

    g.setColour (dragging ? juce::Colour (0xbfedc964) : juce::Colour (0xbfffffff));
    g.setFont (font.withHeight (subtitleHeight).withExtraKerningFactor (subtitleKerning));
    // The box is two subtitle heights tall, but centredTop keeps the text at its upper edge, so
    // the block height above counts one line.
    g.drawText (subtitle, juce::Rectangle<float> (0.0f, titleTop + titleHeight + titleGap, width, 2.0f * subtitleHeight),
                juce::Justification::centredTop, true);
}

void DragToDawOverlay::resized()
{
    // Centred horizontally, with 68 - 40 = 28 pixels left under the button.
    cancelButton->setBounds ((getWidth() - 40) / 2, getHeight() - 68, 40, 40);
}
