/*
 * Turns SVG text and embedded resources into the drawables the top bar's buttons show. Command
 * icons start as one white drawing, from which recoloured copies are made for each state, so the
 * artwork must use exactly #FFFFFF for the colour replacement to find it. The constructor runs
 * these helpers once and the struct owns the results. Artwork that fails to load becomes an empty
 * drawable, so callers can dereference what the loaders return.
 */
#include "TopBarIcons.h"

#include "ui/widgets/UiPalette.h"

#include <BinaryData.h>

namespace
{
    const juce::Colour white { 0xffffffff };
    // 0x99 is 153 of 255, or 60% opacity; dimmedWhite carries the same alpha in its first byte.
    const juce::Colour dimmedCream = UiPalette::cream.withAlpha ((juce::uint8) 0x99);
    const juce::Colour dimmedWhite { 0x99ffffff };
    const juce::Colour arrowGrey { 0xff5a5a5a };

    std::unique_ptr<juce::Drawable> fromSvg (const juce::String& body)
    {
        // The fixed 24 by 24 view box is the coordinate space for the bodies below, whose centre
        // is therefore 12, 12.
        const auto document = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">" + body + "</svg>";

        if (auto xml = juce::parseXML (document))
            return juce::Drawable::createFromSVG (*xml);

        return std::make_unique<juce::DrawableComposite>();
    }

    std::unique_ptr<juce::Drawable> fromResource (const char* data, int size)
    {
        if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
            return drawable;

        return std::make_unique<juce::DrawableComposite>();
    }

    std::unique_ptr<juce::Drawable> recoloured (const juce::Drawable& drawable, juce::Colour to)
    {
        // Works on a copy, so one white source can serve several colours.
        auto copy = drawable.createCopy();
        copy->replaceColour (white, to);
        return copy;
    }

    TopBarIcons::Command command (const juce::Drawable& whiteIcon)
    {
        return { recoloured (whiteIcon, dimmedCream), recoloured (whiteIcon, UiPalette::gold) };
    }

    TopBarIcons::Arrow arrow (const juce::String& path)
    {
        const auto stroke = [&path] (const char* colour)
        {
            return fromSvg ("<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour
                            + "\" stroke-width=\"2.6\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>");
        };

        auto whiteArrow = stroke ("#FFFFFF");
        // The braces evaluate from left to right, so the dimmed copy is taken from whiteArrow
        // before the move empties it. Swapping these two would dereference a null pointer.
        return { recoloured (*whiteArrow, dimmedWhite), std::move (whiteArrow), stroke ("#5A5A5A") };
    }

    juce::String settingsSvg()
    {
        juce::String body;

        // Steps of 45 degrees give eight teeth, at 0 to 315. Each reaches from 10.5 to 5.5 units
        // from the centre, and the ring's stroke ends at 7.25, so teeth and ring overlap without a
        // gap.
        for (int angle = 0; angle < 360; angle += 45)
            body << "<rect x=\"10.75\" y=\"1.5\" width=\"2.5\" height=\"5\" rx=\"1.2\" fill=\"#FFFFFF\" transform=\"rotate("
                 << angle << " 12 12)\"/>";

        return body + "<circle cx=\"12\" cy=\"12\" r=\"6\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"2.5\"/>";
    }

    const char* const globeSvg =
        "<g fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.7\">"
        "<circle cx=\"12\" cy=\"12\" r=\"8.6\"/><ellipse cx=\"12\" cy=\"12\" rx=\"3.7\" ry=\"8.6\"/>"
        "<line x1=\"3.4\" y1=\"12\" x2=\"20.6\" y2=\"12\"/><line x1=\"5\" y1=\"7\" x2=\"19\" y2=\"7\"/>"
        "<line x1=\"5\" y1=\"17\" x2=\"19\" y2=\"17\"/></g>";

    const char* const folderSvg =
        "<path fill=\"#FFFFFF\" d=\"M3.5 5 a1.5 1.5 0 0 1 1.5 -1.5 h4.6 a1.5 1.5 0 0 1 1.2 0.6 l1.2 1.6 h7 a1.5 1.5 0 0 1 1.5 1.5 "
        "v11 a1.5 1.5 0 0 1 -1.5 1.5 h-14 a1.5 1.5 0 0 1 -1.5 -1.5 z\"/>";

    const char* const saveSvg =
        "<g fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.8\" stroke-linejoin=\"round\" stroke-linecap=\"round\">"
        "<path d=\"M4.5 4.5 h11.5 l3.5 3.5 v11.5 h-15 z\"/><path d=\"M8 4.5 v5 h7 v-5\"/>"
        "<rect x=\"7.5\" y=\"13\" width=\"9\" height=\"6.5\"/></g>";

    const char* const projectsSvg =
        "<g fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.8\" stroke-linejoin=\"round\" stroke-linecap=\"round\">"
        "<rect x=\"4\" y=\"9\" width=\"16\" height=\"11\" rx=\"1.5\"/><path d=\"M6.5 6 h11\"/><path d=\"M9 3 h6\"/></g>";
}

TopBarIcons::TopBarIcons (bool withProjectIcons)
    : logo (fromResource (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize)),
      previous (arrow ("M15 5 L8 12 L15 19")),
      next (arrow ("M9 5 L16 12 L9 19")),
      stopEnabled (fromResource (BinaryData::golden_stop_button_svg, BinaryData::golden_stop_button_svgSize)),
      stopDisabled (fromResource (BinaryData::grey_stop_button_svg, BinaryData::grey_stop_button_svgSize))
{
    settings = command (*fromSvg (settingsSvg()));

    // Held in a local because both the command pair and the peach copy are made from it.
    const auto globe = fromSvg (globeSvg);
    capture = command (*globe);
    captureOpen = recoloured (*globe, UiPalette::peach);

    import = command (*fromSvg (folderSvg));
    exportAudio = command (*fromResource (BinaryData::small_white_export_icon_svg, BinaryData::small_white_export_icon_svgSize));

    // Without project icons, save and projects keep null drawables, so they must not be
    // dereferenced.
    if (withProjectIcons)
    {
        save = command (*fromSvg (saveSvg));
        projects = command (*fromSvg (projectsSvg));
    }
}
