/*
 * Checks the fonts a dialog look-and-feel hands out for alert windows. The title and message
 * getters take the typeface from a replaceable base font but set their own heights, 20 and 16. The
 * same checks run on untouched bases and on replaced ones.
 */
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/JuceDialogCustomLookAndFeel.h"

#include <gtest/gtest.h>

TEST (JuceDialogCustomLookAndFeelTest, TitleAndMessageAreTwentyAndSixteenPixelsOfTheirBases)
{
    JuceDialogCustomLookAndFeel defaults;
    const auto defaultSans = juce::Font (14.0f).getTypefaceName();

    struct Row { const char* name; juce::Font font; float height; juce::String typeface; };
    const Row defaultRows[] = {
        { "default title", defaults.getAlertWindowTitleFont(), 20.0f, defaultSans },
        { "default message", defaults.getAlertWindowMessageFont(), 16.0f, defaultSans },
    };

    JuceDialogCustomLookAndFeel embedded;
    embedded.titleFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();
    embedded.messageFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont();
    const Row embeddedRows[] = {
        { "replaced title", embedded.getAlertWindowTitleFont(), 20.0f, embedded.titleFont.getTypefaceName() },
        { "replaced message", embedded.getAlertWindowMessageFont(), 16.0f, embedded.messageFont.getTypefaceName() },
    };

    // The two arrays decay to pointers here and lose their length, so the inner loop relies on
    // both tables having exactly two rows.
    for (const auto* rows : { defaultRows, embeddedRows })
    {
        for (int i = 0; i < 2; ++i)
        {
            const auto& row = rows[i];
            SCOPED_TRACE (row.name);
            EXPECT_FLOAT_EQ (row.font.getHeight(), row.height);
            EXPECT_EQ (row.font.getTypefaceName(), row.typeface);
            EXPECT_FALSE (row.font.isBold());
        }
    }

    // The getters must resize a copy: the title came out at 20 while its base is still 14.
    EXPECT_FLOAT_EQ (embedded.titleFont.getHeight(), 14.0f) << "the bases keep their own height";
}
