#include "ProcessIcon.h"

#include "AudioProcessEnumeration.h"
#include "IconThemeLookup.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace TavikCapture
{
namespace
{
    bool drawInto (juce::Graphics& g, const juce::File& file, const juce::Rectangle<float>& area)
    {
        if (file.hasFileExtension ("svg"))
        {
            const auto drawable = juce::Drawable::createFromImageFile (file);
            if (drawable == nullptr)
                return false;

            drawable->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
            return true;
        }

        const auto image = juce::ImageFileFormat::loadFrom (file);
        if (! image.isValid())
            return false;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, area, juce::RectanglePlacement::centred);
        return true;
    }

    // The framework's ARGB pixels lie in memory as blue, green, red, alpha (premultiplied) on this
    // little-endian platform: the wire form, copied row by row.
    void copyPixels (const juce::Image& image, std::vector<std::uint8_t>& pixels)
    {
        const auto size = image.getWidth();
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        pixels.assign ((size_t) size * (size_t) size * 4, 0);

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto pixel = *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
                auto* out = pixels.data() + ((size_t) y * (size_t) size + (size_t) x) * 4;
                out[0] = pixel.getBlue();
                out[1] = pixel.getGreen();
                out[2] = pixel.getRed();
                out[3] = pixel.getAlpha();
            }
    }
}

bool renderIconFile (const juce::File& file, int size, std::vector<std::uint8_t>& pixels)
{
    if (size <= 0 || file == juce::File())
        return false;

    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        if (! drawInto (g, file, image.getBounds().toFloat()))
            return false;
    }

    copyPixels (image, pixels);
    return true;
}

bool renderProcessIcon (const juce::String& identifier, int size, std::vector<std::uint8_t>& pixels)
{
    for (const auto& process : enumerateAudioProcesses (0, {}))
    {
        if (process.identifier != identifier)
            continue;

        auto file = findApplicationIcon (process.iconName);
        if (file == juce::File())
            file = findApplicationIcon (process.identifier);

        return renderIconFile (file, size, pixels);
    }

    return false;
}
}
