/*
 * Checks the pure functions that guard web access: which addresses may be requested or opened as
 * links, where a redirect leads, and what size an encoded picture declares. No server or message
 * loop is involved; tables of inputs are run through the functions and compared with the expected
 * answers. The picture data is partly written by JUCE's own encoders and partly built byte by
 * byte, so that damaged files can be tried too.
 */
#include "ui/web/EncodedImageSize.h"
#include "ui/web/WebAddressRules.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

TEST (WebAddressRules, RequestsGoToHttpsOrTheLoopbackInterfaceAndLinksOnlyToHttps)
{
    struct Case { const char* address; bool request, link; };
    const Case cases[] = {
        { "https://ads.example.invalid/v1",       true,  true },
        { "HTTPS://ads.example.invalid:8443",     true,  true },
        { "http://127.0.0.1:8080/service",        true,  false },
        { "http://127.1.2.3/",                    true,  false },
        { "http://localhost:9/",                  true,  false },
        { "http://LOCALHOST",                     true,  false },
        { "http://[::1]:8080/x",                  true,  false },
        { "http://ads.example.invalid/",          false, false },
        { "http://128.0.0.1/",                    false, false },
        { "http://127.0.0.1.example.invalid/",    false, false },
        { "http://127.0.0.1@example.invalid/",    false, false },
        { "https://user@example.invalid/",        false, false },
        { "http://1270.0.0.1/",                   false, false },
        { "http://127.0.0/",                      false, false },
        { "ftp://127.0.0.1/file",                 false, false },
        { "file:///etc/passwd",                   false, false },
        { "javascript:alert(1)",                  false, false },
        { "https://",                             false, false },
        { "https://[::1",                         false, false },
        { "https://example.invalid/a b",          false, false },
        { "https://example.invalid/\n",           false, false },
        { "https:\\\\example.invalid",            false, false },
        { "",                                     false, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (WebAddressRules::isAllowedRequestAddress (c.address), c.request) << c.address;
        EXPECT_EQ (WebAddressRules::isAllowedLinkAddress (c.address), c.link) << c.address;
    }
}

TEST (WebAddressRules, RedirectsResolveAbsoluteAddressesAndPathsFromTheRoot)
{
    struct Case { const char* location; const char* resolved; };
    const Case cases[] = {
        { "https://elsewhere.invalid/x",  "https://elsewhere.invalid/x" },
        { "ftp://127.0.0.1/x",            "ftp://127.0.0.1/x" },
        { "/next?page=2",                 "http://127.0.0.1:8080/next?page=2" },
        { "  /padded ",                   "http://127.0.0.1:8080/padded" },
        { "//elsewhere.invalid/x",        "" },
        { "sibling",                      "" },
        { "",                             "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebAddressRules::resolveRedirect ("http://127.0.0.1:8080/a/b?q=1", c.location), juce::String (c.resolved))
            << c.location;
}

namespace
{
// Produces a real file in the given format. RGB suits both formats used here, as JPEG has no alpha
// channel.
juce::MemoryBlock encoded (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Takes ints and keeps one byte of each, so letters and hex values can stand in one list: 'G' is
// stored as 0x47.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;

    for (auto v : values)
    {
        const auto byte = (uint8_t) v;
        block.append (&byte, 1);
    }

    return block;
}
}

TEST (EncodedImageSize, ReadsTheDeclaredSizeOfEachFormatWithoutDecoding)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngData = encoded (png, 30, 20);
    const auto jpegData = encoded (jpeg, 17, 9);

    struct Case { const char* name; juce::MemoryBlock data; std::optional<EncodedImageSize::Size> size; };
    // GIF stores its sizes low byte first, so 0x2c 0x01 is 44 + 256 = 300 and 0xc8 0x00 is 200.
    // The PNG cut to 20 bytes still holds its width but ends where the height begins, and half a
    // size counts as none. In the zero length JPEG a segment claims fewer bytes than its own
    // two-byte length field, which must end the search without a result.
    const Case cases[] = {
        { "png",                pngData, EncodedImageSize::Size { 30, 20 } },
        { "jpeg",               jpegData, EncodedImageSize::Size { 17, 9 } },
        { "gif",                bytes ({ 'G', 'I', 'F', '8', '9', 'a', 0x2c, 0x01, 0xc8, 0x00 }), EncodedImageSize::Size { 300, 200 } },
        { "png cut short",      juce::MemoryBlock (pngData.getData(), 20), std::nullopt },
        { "jpeg cut short",     juce::MemoryBlock (jpegData.getData(), 30), std::nullopt },
        { "gif cut short",      bytes ({ 'G', 'I', 'F', '8', '7', 'a', 0x2c }), std::nullopt },
        { "jpeg without frame", bytes ({ 0xff, 0xd8, 0xff, 0xd9 }), std::nullopt },
        { "jpeg zero length",   bytes ({ 0xff, 0xd8, 0xff, 0xe0, 0x00, 0x00 }), std::nullopt },
        { "text",               juce::MemoryBlock ("{\"ad\":1}", 8), std::nullopt },
        { "nothing",            juce::MemoryBlock(), std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto size = EncodedImageSize::read (c.data.getData(), c.data.getSize());
        // Has to be an ASSERT: it leaves the test on a mismatch, so the expected size read below
        // is present whenever the measured one is.
        ASSERT_EQ (size.has_value(), c.size.has_value()) << c.name;

        if (size.has_value())
        {
            EXPECT_EQ (size->width, c.size->width) << c.name;
            EXPECT_EQ (size->height, c.size->height) << c.name;
        }
    }
}
