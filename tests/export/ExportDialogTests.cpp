/*
 * Each test fills the fixture's tracks and the stored settings, then has open() build a fresh
 * dialog from them. The lists are driven by item id with synchronous notices, so that lists
 * depending on each other have settled before the next check. Export goes through a posted click,
 * and its callback writes the arguments into a record that the test compares with the controls and
 * with what was stored. Since the dialog takes its own copy of the tracks, a change to them shows
 * only after the next open().
 */
#include "ui/export/TKExportDialog.h"

#include "core/SettingsManager.h"
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewImages.h"

#include <gtest/gtest.h>

// The export dialog on its own, outside an editor: what it offers and preselects, the bit-depth
// list per format, what Export sends and remembers, its layout, and its review sheet.
namespace
{
    // The arguments of the latest Export. Rate and depth start at -1 because 0 is a real answer: a
    // quality-based format sends depth 0, which must differ from nothing sent.
    struct Sent
    {
        juce::String source, format, destination;
        int sampleRate = -1, bitDepth = -1;
        bool tails = false, gainStage = false, limiter = false;
        int calls = 0;
    };

    class ExportDialogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The folder's path is already in use by productFolder when the fixture is
            // constructed; the folder itself is made here, before a test puts an encoder in it.
            product.createDirectory();
        }

        // Track t (0..8) loaded; in the pool; leaving a tail.
        void load (int t, bool inPool = false, bool tails = false)
        {
            tracks.hasAudio[(size_t) t] = true;
            tracks.inPool[(size_t) t] = inPool;
            tracks.hasTails[(size_t) t] = tails;
        }

        // A one-line script under this name is enough for the format list to offer Mp3 (id 2).
        // Call it before open().
        void installLame() { product.getChildFile ("lame").replaceWithText ("#!/bin/sh\n"); }

        // Replaces the previous dialog, so a reference returned by an earlier call dangles
        // afterwards. Settings, tracks and the encoder have to be in place before the call.
        TKExportDialog& open (const juce::String& source = "pool")
        {
            dialog = std::make_unique<TKExportDialog> ("Export Audio", "Choose what to export and the format of the exported audio.", nullptr);
            // The source, the tracks and the callback are set before createComponents(), so they
            // are there when the lists are built and preselected.
            dialog->selectedSource = source;
            dialog->tracks = tracks;
            dialog->onExport = [this] (const juce::String& s, const juce::String& f, const juce::String& d, int rate, int depth,
                                       bool tails, bool gain, bool limiter)
            {
                // The count on the right is read before the assignment overwrites the record, so
                // it keeps growing across presses, and across dialogs opened in the same test.
                sent = { s, f, d, rate, depth, tails, gain, limiter, sent.calls + 1 };
            };
            dialog->createComponents();
            dialog->setLookAndFeel (&dialog->lookAndFeel);
            dialog->setVisible (true);   // as the host shows it: its own layout has the last word
            dispatchPendingMessages();   // the lists' own change notices
            return *dialog;
        }

        void choose (juce::ComboBox& box, int id)
        {
            // The synchronous notice runs the dialog's change handling before this returns, so a
            // dependent list can be checked on the next line. Choosing the id that is already
            // selected sends no notice.
            box.setSelectedId (id, juce::sendNotificationSync);
        }

        void pressExport()
        {
            // triggerClick() only posts the click; the callback runs while the pending messages
            // are dispatched.
            dialog->exportButton->triggerClick();
            dispatchPendingMessages();
        }

        // Joins each id with its text, such as "17 Force 16-bit", so one comparison covers ids,
        // wording and order.
        static juce::StringArray itemsOf (const juce::ComboBox& box)
        {
            juce::StringArray items;

            for (int i = 0; i < box.getNumItems(); ++i)
                items.add (juce::String (box.getItemId (i)) + " " + box.getItemText (i));

            return items;
        }

        // Declaration order matters here: product is a path inside home, and productFolder is
        // built from product. They are destroyed in reverse, after the dialog.
        ScopedTemporaryHome home;
        juce::File product { home.getHome().getChildFile ("product") };
        ScopedProductFolder productFolder { product };
        TKExportDialog::Tracks tracks;
        std::unique_ptr<TKExportDialog> dialog;
        Sent sent;
    };
}

// The pool has id 1 and a track's id is 10 plus its one-based number. The shown track wins if
// loaded, then the pool if it holds a chop, then the first loaded track. With "full3" shown, only
// index 4 loaded and an empty pool, the choice falls through to track 5, id 15.
TEST_F (ExportDialogTest, TheSourcePreselectsTheShownTrackThePoolOrTheFirstLoadedTrack)
{
    struct Case { const char* name; const char* selected; std::vector<int> loaded; std::vector<int> inPool; int expectedId; };
    const Case cases[] = {
        { "track C shown and loaded", "full3", { 0, 2 }, { 0 }, 13 },
        { "track C shown but empty, a saved chop on A", "full3", { 0 }, { 0 }, 1 },
        { "no saved chops, only track E loaded", "full3", { 4 }, {}, 15 },
        { "performance page, no saved chops, track B loaded", "pool", { 1 }, {}, 12 },
        { "nothing loaded: the greyed pool", "pool", {}, {}, 1 },
        { "a track number past the tracks", "full12", { 3 }, {}, 14 },
    };

    for (const auto& c : cases)
    {
        // The fixture's tracks outlive each case, so they are emptied first; otherwise loaded
        // tracks would add up and spoil the item count.
        tracks = {};
        for (auto t : c.loaded)
            load (t);
        for (auto t : c.inPool)
            tracks.inPool[(size_t) t] = true;

        auto& d = open (c.selected);
        EXPECT_EQ (d.sourceBox->getSelectedId(), c.expectedId) << c.name;
        EXPECT_EQ (d.sourceBox->getNumItems(), 1 + (int) c.loaded.size()) << c.name;
        EXPECT_EQ (d.sourceBox->isItemEnabled (1), ! c.inPool.empty()) << c.name << ": the pool greys without saved chops";
    }

    // The dialog is still the last case's, where only index 3 is loaded. getItemText() takes a
    // position, so 1 is the item after the pool, unlike isItemEnabled() above, which takes an id.
    EXPECT_EQ (dialog->sourceBox->getItemText (1), "Export Track D");
}

// Without a saved chop the pool's item cannot be chosen: it says what it waits for, and the list
// draws it greyed.
TEST_F (ExportDialogTest, ThePoolWithoutASavedChopIsGreyedAndSaysWhy)
{
    struct Case { bool inPool; const char* text; };
    const Case cases[] = { { false, "Export Performance Pool (save a chop first)" }, { true, "Export Performance Pool" } };

    for (const auto& c : cases)
    {
        tracks = {};
        load (0, c.inPool);
        auto& d = open();
        EXPECT_EQ (d.sourceBox->getItemText (0), c.text);
        EXPECT_EQ (d.sourceBox->isItemEnabled (1), c.inPool) << c.text;
    }

    // How much ink an item of the list takes, chosen or not.
    const auto ink = [this] (bool canBeChosen)
    {
        juce::Image image (juce::Image::ARGB, 300, 30, true);
        {
            // The inner scope ends the drawing context before the pixels are read, so all drawing
            // has reached the image by then.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            dialog->comboLookAndFeel.drawPopupMenuItem (g, { 0, 0, 300, 30 }, false, canBeChosen, false, false, false,
                                                        "Export Performance Pool", {}, nullptr, nullptr);
        }

        double sum = 0.0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += 1.0 - image.getPixelAt (x, y).getBrightness();

        return sum;
    };

    EXPECT_GT (ink (true), 0.0);
    EXPECT_LT (ink (false), 0.5 * ink (true)) << "the item that cannot be chosen is greyed";
}

// A depth's id is the depth plus one, 25 for 24-bit, and id 1 leaves the choice to the dialog.
// Formats 3 and 6 keep a single item and disable the list.
TEST_F (ExportDialogTest, EachFormatListsItsBitDepths)
{
    struct Case { int formatId; juce::StringArray items; bool enabled; };
    const Case cases[] = {
        { 1, { "1 Match Original File / Use Best Quality", "9 Force 8-bit", "17 Force 16-bit", "25 Force 24-bit", "33 Force 32-bit" }, true },
        { 4, { "1 Match Original File / Use Best Quality", "17 Force 16-bit", "25 Force 24-bit" }, true },
        { 5, { "1 Match Original File / Use Best Quality", "9 Force 8-bit", "17 Force 16-bit", "25 Force 24-bit" }, true },
        { 3, { "1 N/A (Quality Based Format)" }, false },
        { 6, { "1 N/A (Quality Based Format)" }, false },
    };

    auto& d = open();

    for (const auto& c : cases)
    {
        choose (*d.formatBox, c.formatId);
        EXPECT_EQ (itemsOf (*d.bitDepthBox), c.items) << c.formatId;
        EXPECT_EQ (d.bitDepthBox->isEnabled(), c.enabled) << c.formatId;
        EXPECT_EQ (d.bitDepthBox->getSelectedId(), 1) << c.formatId;
    }
}

// The id is looked for in the chosen format's own list: "32" gives 33 for format 1, but format 4
// has no such item and falls back to 1. "24bit" still counts as 24, while "12" matches no item.
TEST_F (ExportDialogTest, ARememberedDepthIsSelectedWhereTheFormatOffersIt)
{
    struct Case { const char* remembered; int formatId; int expectedId; };
    const Case cases[] = { { "32", 1, 33 }, { "32", 4, 1 }, { "24", 4, 25 }, { "24bit", 1, 25 }, { "match", 1, 1 }, { "12", 1, 1 } };

    for (const auto& c : cases)
    {
        SettingsManager::setValue (SettingsKeys::exportBitDepth, c.remembered);
        auto& d = open();
        choose (*d.formatBox, c.formatId);
        EXPECT_EQ (d.bitDepthBox->getSelectedId(), c.expectedId) << c.remembered << " " << c.formatId;
    }
}

TEST_F (ExportDialogTest, RememberedChoicesComeBackAndOddWordsFallBack)
{
    struct Case { const char* format; const char* destination; const char* rate; bool lame; int formatId, destinationId, rateId; };
    const Case cases[] = {
        { "flac", "zip", "48000", false, 4, 1, 3 },
        { "mp3", "onebyone", "44100", true, 2, 2, 2 },
        { "mp3", "replace", "96000", false, 1, 2, 1 },
        { "m4a", "nonsense", "", false, 1, 2, 1 },
    };

    for (const auto& c : cases)
    {
        // The product folder is shared by all the cases, so the encoder of an earlier one has to
        // go before the format list is built again.
        product.getChildFile ("lame").deleteFile();
        if (c.lame)
            installLame();

        SettingsManager::setValue (SettingsKeys::lastExportFormat, c.format);
        SettingsManager::setValue (SettingsKeys::exportPackaging, c.destination);
        SettingsManager::setValue (SettingsKeys::exportSampleRate, c.rate);

        auto& d = open();
        EXPECT_EQ (d.formatBox->getSelectedId(), c.formatId) << c.format;
        EXPECT_EQ (d.destinationBox->getSelectedId(), c.destinationId) << c.destination;
        EXPECT_EQ (d.sampleRateBox->getSelectedId(), c.rateId) << c.rate;
        EXPECT_EQ (d.formatBox->indexOfItemId (2) >= 0, c.lame) << "Mp3 only with the encoder";
    }
}

TEST_F (ExportDialogTest, ExportSendsTheChoicesAndRemembersThem)
{
    // The track is both in the pool and leaves a tail, which enables the tails switch for the
    // pool; only then can its state be sent as true.
    load (1, true, true);
    auto& d = open();
    // The format comes first because it decides which depths are listed. The ids then translate to
    // values: rate 3 to 48000, depth 25 to 24, destination 1 to "zip".
    choose (*d.formatBox, 4);
    choose (*d.sampleRateBox, 3);
    choose (*d.bitDepthBox, 25);
    choose (*d.destinationBox, 1);
    d.effectTailsToggle->setToggleState (true, juce::dontSendNotification);
    d.limiterToggle->setToggleState (false, juce::dontSendNotification);

    pressExport();

    EXPECT_EQ (sent.calls, 1);
    EXPECT_EQ (sent.source, "pool");
    EXPECT_EQ (sent.format, "flac");
    EXPECT_EQ (sent.destination, "zip");
    EXPECT_EQ (sent.sampleRate, 48000);
    EXPECT_EQ (sent.bitDepth, 24);
    EXPECT_TRUE (sent.tails);
    EXPECT_TRUE (sent.gainStage);
    EXPECT_FALSE (sent.limiter);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFormat), "flac");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportPackaging), "zip");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportSampleRate), "48000");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportBitDepth), "24");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportIncludeTails), "true");
}

// What is sent and what is remembered can differ for a disabled control: the tails switch is set
// to true, sends false, and is still stored as "true" for the next source that can use it.
TEST_F (ExportDialogTest, GreyedControlsSendTheirNeutralValues)
{
    load (0, false, false);   // a whole track without tails
    auto& d = open ("full1");
    choose (*d.formatBox, 3);   // ogg
    d.effectTailsToggle->setToggleState (true, juce::dontSendNotification);

    pressExport();

    EXPECT_EQ (sent.source, "full1");
    EXPECT_EQ (sent.bitDepth, 0) << "a quality-based format sends 0";
    EXPECT_FALSE (sent.tails) << "the greyed switch sends false";
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportBitDepth), "match");
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::exportIncludeTails), "true") << "its own state is remembered";
    EXPECT_FALSE (d.destinationBox->isEnabled()) << "a whole track without stems has no destination to choose";
    EXPECT_EQ (sent.destination, "folder") << "the greyed list still sends its selection";
}

TEST_F (ExportDialogTest, TheEnablingRulesFollowTheSource)
{
    // Track index 0 is in the pool without a tail and index 3 has a tail outside it. So the switch
    // is off for the pool (1), on for track 4 (14) and off for track 1 (11).
    load (0, true, false);
    load (3, false, true);
    tracks.stemsAvailable = true;
    auto& d = open();

    struct Case { int sourceId; bool tails, destination; };
    const Case cases[] = { { 1, false, true }, { 14, true, true }, { 11, false, true } };

    for (const auto& c : cases)
    {
        choose (*d.sourceBox, c.sourceId);
        EXPECT_EQ (d.effectTailsToggle->isEnabled(), c.tails) << c.sourceId;
        EXPECT_EQ (d.destinationBox->isEnabled(), c.destination) << c.sourceId;
    }

    // Changes only the fixture's tracks, so the dialog is opened again to see it; d refers to the
    // destroyed dialog from then on.
    tracks.inPool[3] = true;
    EXPECT_TRUE (open().effectTailsToggle->isEnabled()) << "a pool track with a tail";
}

TEST_F (ExportDialogTest, CancelOnlyAsksToClose)
{
    int closes = 0;
    auto& d = open();
    d.onClose = [&closes] { ++closes; };
    // Stored after opening, so the dialog still holds its earlier format. Had Cancel saved the
    // dialog's choices, "aiff" would be overwritten.
    SettingsManager::setValue (SettingsKeys::lastExportFormat, "aiff");

    d.cancelButton->triggerClick();
    dispatchPendingMessages();

    EXPECT_EQ (closes, 1);
    EXPECT_EQ (sent.calls, 0);
    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastExportFormat), "aiff");
}

TEST_F (ExportDialogTest, TheLayoutHoldsItsSizeAndPlaces)
{
    auto& d = open();
    d.setBounds (40, 50, 800, 300);   // as a host's rescale might
    d.setVisible (true);

    // The position given by the host is kept, while the size returns from 800 by 300 to the
    // dialog's own 500 by 586.
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (40, 50, 500, 586));
    // The lists are 58 pixels apart and the switches 26. A width of 428 from x 36 leaves the same
    // 36 pixels free on the right of the 500.
    const std::pair<juce::Component*, int> tops[] = {
        { d.sourceBox.get(), 157 }, { d.formatBox.get(), 215 }, { d.sampleRateBox.get(), 273 }, { d.bitDepthBox.get(), 331 },
        { d.destinationBox.get(), 389 }, { d.gainStageToggle.get(), 451 }, { d.limiterToggle.get(), 477 }, { d.effectTailsToggle.get(), 503 },
    };

    for (const auto& [c, top] : tops)
    {
        EXPECT_EQ (c->getY(), top) << c->getName();
        EXPECT_EQ (c->getX(), 36);
        EXPECT_EQ (c->getWidth(), 428);
    }

    EXPECT_EQ (d.cancelButton->getBounds(), juce::Rectangle<int> (33, 544, 211, 26));
    EXPECT_EQ (d.exportButton->getBounds(), juce::Rectangle<int> (254, 544, 211, 26));

    d.sourceBox->setBounds (0, 0, 10, 10);
    d.setVisible (false);
    d.setVisible (true);
    EXPECT_EQ (d.sourceBox->getY(), 157) << "showing it again lays it out again";
}

TEST_F (ExportDialogTest, ReviewSheet)
{
    ReviewSheet sheet ("export-dialog", juce::Colour (0xff3a3a3a));
    // Has to precede open(), or the sheet could not show Mp3.
    installLame();
    load (0, true, true);
    load (2);
    load (5);

    sheet.add ("Export Audio: the pool, Wav", open());
    choose (*dialog->sourceBox, 13);
    choose (*dialog->formatBox, 2);
    sheet.add ("Track C, Mp3 (bit depth and destination greyed, no stems)", *dialog);
    choose (*dialog->formatBox, 4);
    // Chosen after the switch from Mp3 to Flac, since Mp3's list has no 24-bit item to select.
    choose (*dialog->bitDepthBox, 25);
    choose (*dialog->sampleRateBox, 3);
    sheet.add ("Track C, Flac, 48 kHz, 24-bit", *dialog);

    const auto file = sheet.write();
    ASSERT_TRUE (file.existsAsFile());

    // The captions stand above their lists, in the dialog's text colour.
    const auto image = paintView (*dialog);
    // The area is 14 pixels high from y 143, so it ends at 157, exactly where the source list
    // begins.
    EXPECT_TRUE (imageContainsColour (image, { 36, 143, 100, 14 }, juce::Colours::black, 80)) << "the source list's caption";
}
