/*
 * Builds the face as a composite of a filled body without a stroke and, above it, an optional
 * outline without a fill, so that each can have its own inset and corner.
 */
#include "ButtonFaceDrawable.h"

namespace
{
std::unique_ptr<juce::DrawableRectangle> roundedRectangle (juce::Rectangle<float> area, float corner)
{
    auto rectangle = std::make_unique<juce::DrawableRectangle>();
    rectangle->setRectangle (juce::Parallelogram<float> (area));
    rectangle->setCornerSize ({ corner, corner });
    return rectangle;
}
}

std::unique_ptr<juce::Drawable> createButtonFaceDrawable (juce::Colour fill, juce::Colour outline,
                                                          float width, float outlineThickness)
{
    constexpr float height = 26.0f, corner = 2.0f;
    const juce::Rectangle<float> area (0.0f, 0.0f, width, height);

    auto face = std::make_unique<juce::DrawableComposite>();
    face->setContentArea (area);
    // Equal to the content area, so the children are drawn unscaled.
    face->setBoundingBox (area);

    auto body = roundedRectangle (area, corner);
    body->setFill (fill);
    body->setStrokeFill (juce::Colours::transparentBlack);
    body->setStrokeThickness (0.0f);
    // release() hands the rectangle to the composite, which deletes its children.
    face->addAndMakeVisible (body.release());

    if (outlineThickness > 0.0f)
    {
        // Inset by half the stroke, so the whole outline lies on the face.
        const auto half = outlineThickness / 2.0f;
        // The corner shrinks with the inset so that the stroke's outer edge keeps the body's
        // radius: a thickness of 2 gives a centre line of radius 1, and the outer half of the
        // stroke brings it back to 2.
        auto edge = roundedRectangle (area.reduced (half), corner - half);
        edge->setFill (juce::Colours::transparentBlack);
        edge->setStrokeFill (outline);
        edge->setStrokeThickness (outlineThickness);
        face->addAndMakeVisible (edge.release());
    }

    return face;
}
