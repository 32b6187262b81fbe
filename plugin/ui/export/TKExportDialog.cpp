/*
 * Lets the user choose what to export and how, and hands the result to a callback. The constructor
 * loads the remembered choices; the owner then fills the public fields, and createComponents
 * builds the controls from them. From there the list handlers keep dependent controls in step: the
 * format decides the bit depths, the source decides whether the destination and effect tails can
 * be changed. A click on Export turns item ids back into words and numbers, stores most of them
 * for the next opening and calls the handler last, as that may delete the dialog.
 */
#include "TKExportDialog.h"

#include "ui/dialogs/ConfirmationDialog.h"
#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/EmbeddedTypefaces.h"

#include "core/ApplicationPaths.h"
#include "core/ExportFormats.h"
#include "core/SettingsManager.h"
#include "core/SettingsValues.h"

namespace
{
    const juce::Colour black { 0xff000000 }, white { 0xffffffff };
    constexpr float fontHeight = 14.0f, faceWidth = 211.0f;
    constexpr int listHeight = 30, switchHeight = 22, inset = 35, buttonGap = 10, bottomGap = 15;
    // Item ids stay above 0 because a ComboBox reports 0 for no selection. The track at index 2
    // gets id 13, which getSelectedSource turns into "full3".
    constexpr int poolId = 1, firstTrackId = 11;
    constexpr int zipId = 1, folderId = 2;

    juce::Rectangle<float> faceBounds (const SvgButton& button)
    {
        const auto& face = *button.normalImage;
        return face.getDrawableBounds().transformedBy (face.getTransform());
    }

    // An effect counts only when it is switched on and mixed in: an enabled delay with a mix of 0
    // leaves no tail.
    bool leavesTail (const Model::EffectsRack& rack) noexcept
    {
        return (rack.DelayEnabled && rack.DelayMix > 0.0f) || (rack.ReverbEnabled && rack.ReverbMix > 0.0f);
    }
}

//==============================================================================
TKExportDialog::Tracks TKExportDialog::Tracks::read (const SessionModel& session, const ExportFacts& facts, bool stemsAvailable)
{
    Tracks t;
    t.stemsAvailable = stemsAvailable;

    for (int i = 0; i < numTracks; ++i)
    {
        const auto& record = session.getTrack (i);
        t.hasAudio[(size_t) i] = facts.tracks[(size_t) i].lengthFrames != 0;
        t.inPool[(size_t) i] = t.hasAudio[(size_t) i] && record.savedChops.get().count > 0;
        t.hasTails[(size_t) i] = leavesTail (record.effectsRack.get());
    }

    return t;
}

bool TKExportDialog::Tracks::anyInPool() const noexcept
{
    return std::find (inPool.begin(), inPool.end(), true) != inPool.end();
}

// Id 1 is row 0. An id outside the table, such as the 0 of a list without a selection, gives the
// first row, so callers always get a word from the table.
juce::String TKExportDialog::formatOfId (int id)
{
    return exportFormatTable[id >= 1 && id <= numExportFormats ? id - 1 : 0].word;
}

//==============================================================================
TKExportDialog::TKExportDialog (const juce::String& title, const juce::String& message, juce::Component* associated)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, associated),
      buttonFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont().withHeight (fontHeight)),
      exportFace (createButtonFaceDrawable (black, {}, faceWidth, 0.0f)),
      exportHoverFace (createButtonFaceDrawable (juce::Colour (0xff2a2a2a), {}, faceWidth, 0.0f)),
      cancelFace (createButtonFaceDrawable (white, black, faceWidth, 1.0f)),
      cancelHoverFace (makeCancelHoverFace())
{
    lookAndFeel.titleFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();
    lookAndFeel.messageFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).toFont();
    SettingsManager settingsFile;   // creates the file when it does not exist yet
    // Looked up before the remembered choices are read, since parsing the format depends on it.
    lameAvailable = ApplicationPaths::getLameExecutable().existsAsFile();
    readRememberedChoices();
}

TKExportDialog::~TKExportDialog()
{
    // The looks are members, so they are destroyed before the AlertWindow base; the window and its
    // lists must let go of them first. The lists are null when createComponents never ran.
    for (auto* box : { sourceBox.get(), formatBox.get(), sampleRateBox.get(), bitDepthBox.get(), destinationBox.get() })
        if (box != nullptr)
            box->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

void TKExportDialog::readRememberedChoices()
{
    // Words outside the accepted ones leave the defaults (a format the settings' rule takes).
    selectedFormat = SettingsValues::parseExportFormat (SettingsManager::getValue (SettingsKeys::lastExportFormat), lameAvailable);

    auto destination = SettingsManager::getValue (SettingsKeys::exportPackaging);

    // These five words all count as a folder export, so "onebyone" becomes "folder". Any other
    // unknown word fails the next test and leaves the default.
    if (juce::StringArray { "individual", "replace", "replace_keep", "replace_new", "onebyone" }.contains (destination))
        destination = "folder";

    if (destination == "zip" || destination == "folder")
        selectedDestination = destination;

    if (const auto rate = SettingsManager::getValue (SettingsKeys::exportSampleRate); juce::StringArray { "match", "44100", "48000" }.contains (rate))
        selectedSampleRate = rate;

    // Not checked against a list here: the depths on offer depend on the format, so
    // refreshBitDepthBox decides whether this one can be selected.
    if (const auto depth = SettingsManager::getValue (SettingsKeys::exportBitDepth); depth.isNotEmpty())
        selectedBitDepth = depth;

    includeEffectTails = SettingsManager::getValue (SettingsKeys::exportIncludeTails) == "true";
}

//==============================================================================
std::unique_ptr<juce::ComboBox> TKExportDialog::addList (const juce::String& caption)
{
    auto box = std::make_unique<juce::ComboBox> (caption);
    box->setLookAndFeel (&comboLookAndFeel);
    box->setSize (width - 2 * inset - 2, listHeight);
    // AlertWindow does not own a custom component, so the caller has to keep the returned pointer.
    // It draws the component's name above it, which makes the caption the list's heading.
    addCustomComponent (box.get());
    return box;
}

std::unique_ptr<TavikCheckbox> TKExportDialog::addSwitch (const juce::String& label, const juce::String& caption, bool on)
{
    auto toggle = std::make_unique<TavikCheckbox> (label, buttonFont);
    toggle->setName (caption);
    toggle->setTextColour (black);
    toggle->setBoxColours (white, black);
    toggle->setCheckColour (black);
    toggle->setToggleState (on, juce::dontSendNotification);
    toggle->setSize (width - 2 * inset - 2, switchHeight);
    addCustomComponent (toggle.get());
    return toggle;
}

void TKExportDialog::createComponents()
{
    // The longest list (the pool and nine tracks) fits inside the dialog below its box.
    comboLookAndFeel.listParent = this;

    // Without a saved chop the pool has nothing to export: its item is greyed and says why.
    sourceBox = addList ("Export Source");
    sourceBox->addItem (tracks.anyInPool() ? poolItemText : poolItemText + " (save a chop first)", poolId);

    // Tracks without audio get no item, but the others keep their ids: with audio only in tracks A
    // and C, the ids are 11 and 13.
    for (int t = 0; t < numTracks; ++t)
        if (tracks.hasAudio[(size_t) t])
            sourceBox->addItem ("Export Track " + juce::String::charToString ((juce::juce_wchar) ('A' + t)), firstTrackId + t);

    sourceBox->setItemEnabled (poolId, tracks.anyInPool());
    sourceBox->onChange = [this] { applyEnablingRules(); };

    formatBox = addList ("File Format");
    // The id is the table row plus 1, also when a row is left out, so formatOfId finds the same
    // row again.
    for (int id = 1; id <= numExportFormats; ++id)
        if (exportFormatTable[id - 1].isOffered (lameAvailable))
            formatBox->addItem (exportFormatTable[id - 1].shownName, id);

    formatBox->onChange = [this] { refreshBitDepthBox(); };

    sampleRateBox = addList ("Sample Rate");
    sampleRateBox->addItem ("Match Original File", 1);
    sampleRateBox->addItem ("44.1 kHz", 2);
    sampleRateBox->addItem ("48 kHz", 3);

    bitDepthBox = addList ("Bit Depth");

    destinationBox = addList ("Destination");
    destinationBox->addItem ("Zip Files", zipId);
    destinationBox->addItem ("Export All To Folder", folderId);

    gainStageToggle = addSwitch (juce::String (1.5, 1) + " dB Reduction (Gain Stage)", "Pre & Post Processing Effects", gainStageOn);
    limiterToggle = addSwitch ("Hard Limiter (Clip Prevention)", {}, limiterOn);
    effectTailsToggle = addSwitch ("Include Effect Tails (Reverb & Delay)", {}, includeEffectTails);

    // The selections notify later, so the change handlers run once more after opening; with the
    // same choices that changes nothing.
    const auto formatIndex = exportFormatIndexOf (selectedFormat);
    sourceBox->setSelectedId (preselectedSourceId(), juce::sendNotificationAsync);
    // A remembered format that is not on offer now has no item, so id 1 is selected instead.
    formatBox->setSelectedId (formatBox->indexOfItemId (formatIndex + 1) >= 0 ? formatIndex + 1 : 1, juce::sendNotificationAsync);
    sampleRateBox->setSelectedId (selectedSampleRate == "44100" ? 2 : selectedSampleRate == "48000" ? 3 : 1, juce::sendNotificationAsync);
    destinationBox->setSelectedId (selectedDestination == "zip" ? zipId : folderId, juce::sendNotificationAsync);

    // Called directly as well, so the depths and enabled states are right before the queued
    // notifications arrive. Both work on the lists and switches built above.
    refreshBitDepthBox();
    applyEnablingRules();
    createButtons();
}

// Tries the track named by selectedSource, then the pool, then the first track with audio. "full3"
// gives 3 and so id 13, provided the track at index 2 has audio. With nothing to export, the
// pool's greyed item is selected.
int TKExportDialog::preselectedSourceId() const
{
    const auto track = selectedSource.getTrailingIntValue();

    if (selectedSource.startsWith ("full") && track >= 1 && track <= numTracks && tracks.hasAudio[(size_t) track - 1])
        return firstTrackId + track - 1;

    if (tracks.anyInPool())
        return poolId;

    for (int t = 0; t < numTracks; ++t)
        if (tracks.hasAudio[(size_t) t])
            return firstTrackId + t;

    return poolId;
}

// Rebuilds the list on each format change. The selection comes from selectedBitDepth, the choice
// remembered at opening, not from the item shown before; a depth the new format lacks falls back
// to id 1.
void TKExportDialog::refreshBitDepthBox()
{
    if (bitDepthBox == nullptr)
        return;

    const auto offered = getBitDepthsForFormat (formatOfId (formatBox != nullptr ? formatBox->getSelectedId() : 0));
    bitDepthBox->clear (juce::dontSendNotification);

    // Disabling the box also matters to exportClicked, which reads a disabled box as 0.
    if (offered.qualityBased)
    {
        bitDepthBox->addItem ("N/A (Quality Based Format)", 1);
        bitDepthBox->setSelectedId (1, juce::dontSendNotification);
        bitDepthBox->setEnabled (false);
        return;
    }

    bitDepthBox->setEnabled (true);
    bitDepthBox->addItem ("Match Original File / Use Best Quality", 1);

    // Id 1 belongs to the match item, so a depth's id is the depth plus 1: 24 bits would get id
    // 25.
    for (const auto depth : offered.depths)
        bitDepthBox->addItem ("Force " + juce::String (depth) + "-bit", depth + 1);

    // Takes the leading digits: "24" gives 24, while "match" gives 0 and so selects id 1.
    const auto remembered = selectedBitDepth.initialSectionContainingOnly ("0123456789").getIntValue();
    bitDepthBox->setSelectedId (remembered > 0 && offered.depths.contains (remembered) ? remembered + 1 : 1, juce::dontSendNotification);
}

void TKExportDialog::applyEnablingRules()
{
    // The pool can always go to either destination; a whole track leaves the choice open only when
    // stems are available.
    if (destinationBox != nullptr)
        destinationBox->setEnabled (getSelectedSource().startsWith ("full") ? tracks.stemsAvailable : true);

    if (effectTailsToggle == nullptr)
        return;

    const auto id = sourceBox != nullptr ? sourceBox->getSelectedId() : poolId;
    auto tails = false;

    if (id == poolId)
    {
        // One track is enough, but it must be in the pool itself: reverb on a track without a
        // saved chop does not count.
        for (int t = 0; t < numTracks; ++t)
            tails = tails || (tracks.inPool[(size_t) t] && tracks.hasTails[(size_t) t]);
    }
    else if (id >= firstTrackId && id < firstTrackId + numTracks)
    {
        tails = tracks.hasTails[(size_t) (id - firstTrackId)];
    }

    // Only the enabled state changes. The tick stays as the user left it, and exportClicked looks
    // at both.
    effectTailsToggle->setEnabled (tails);
}

juce::String TKExportDialog::getSelectedSource() const
{
    const auto id = sourceBox != nullptr ? sourceBox->getSelectedId() : poolId;
    return id >= firstTrackId && id < firstTrackId + numTracks ? "full" + juce::String (id - 10) : juce::String ("pool");
}

//==============================================================================
void TKExportDialog::createButtons()
{
    const auto makeButton = [this] (const juce::String& caption, const juce::Drawable& face, const juce::Drawable& hover,
                                    juce::Colour textColour, std::function<void (TKExportDialog&)> action)
    {
        // A posted click may arrive after the window went: it checks first.
        auto click = [window = juce::Component::SafePointer<TKExportDialog> (this), action]
        {
            if (window != nullptr)
                action (*window);
        };

        auto button = std::make_unique<SvgButton> (juce::String(), caption, face, buttonFont, textColour, fontHeight,
                                                   0.0f, 0.0f, 0.0f, false, std::move (click));
        button->setImages (face, &hover);
        button->supersample = false;
        button->setWantsKeyboardFocus (false);
        addCustomComponent (button.get());
        return button;
    };

    cancelButton = makeButton ("Cancel", *cancelFace, *cancelHoverFace, black, [] (TKExportDialog& d)
    {
        // Runs a copy, because closing may delete the dialog, and onClose with it, during the
        // call.
        if (auto close = d.onClose)
            close();
    });
    exportButton = makeButton ("Export", *exportFace, *exportHoverFace, white, [] (TKExportDialog& d) { d.exportClicked(); });
}

// Reads the controls, stores the choices, then calls the handler. A sample rate or bit depth of 0
// means match, and the destination is read even while its box is greyed.
void TKExportDialog::exportClicked()
{
    if (onExport == nullptr)
        return;

    const auto source = getSelectedSource();
    const auto format = formatOfId (formatBox != nullptr ? formatBox->getSelectedId() : 0);
    const auto destinationId = destinationBox != nullptr ? destinationBox->getSelectedId() : 0;
    const auto destination = destinationId == zipId ? juce::String ("zip") : juce::String ("folder");
    const auto rateId = sampleRateBox != nullptr ? sampleRateBox->getSelectedId() : 0;
    const auto sampleRate = rateId == 2 ? 44100 : rateId == 3 ? 48000 : 0;
    // Undoes the offset of the list's ids: 25 gives 24, while id 1 or a disabled box gives 0,
    // stored below as "match".
    const auto depthId = bitDepthBox != nullptr && bitDepthBox->isEnabled() ? bitDepthBox->getSelectedId() : 0;
    const auto bitDepth = depthId >= 2 ? depthId - 1 : 0;
    const auto tailsOn = effectTailsToggle != nullptr && effectTailsToggle->getToggleState();
    const auto tails = tailsOn && effectTailsToggle->isEnabled();

    // The switch's own state is remembered, also while the source leaves no tail to include.
    SettingsManager::setValue (SettingsKeys::lastExportFormat, format);
    SettingsManager::setValue (SettingsKeys::exportPackaging, destination);
    SettingsManager::setValue (SettingsKeys::exportSampleRate, sampleRate > 0 ? juce::String (sampleRate) : juce::String ("match"));
    SettingsManager::setValue (SettingsKeys::exportBitDepth, bitDepth > 0 ? juce::String (bitDepth) : juce::String ("match"));
    SettingsManager::setValue (SettingsKeys::exportIncludeTails, tailsOn ? "true" : "false");

    // These two switches are passed on but not stored, and a missing one counts as on.
    const auto gainStage = gainStageToggle == nullptr || gainStageToggle->getToggleState();
    const auto hardLimiter = limiterToggle == nullptr || limiterToggle->getToggleState();

    // The dispatch may close (and so delete) the dialog: nothing here runs after it.
    auto handler = onExport;
    handler (source, format, destination, sampleRate, bitDepth, tails, gainStage, hardLimiter);
}

//==============================================================================
void TKExportDialog::visibilityChanged()
{
    // AlertWindow arranges custom components by itself as they are added, so this dialog's own
    // positions are applied again once it is shown.
    juce::AlertWindow::visibilityChanged();

    if (isVisible())
        resized();
}

float TKExportDialog::getDesktopScaleFactor() const
{
    return juce::Desktop::getInstance().getGlobalScaleFactor() * scale;
}

void TKExportDialog::resized()
{
    // Any other size is put back to the fixed one at the same position. The nested call then does
    // the layout, so this one stops.
    if (getWidth() != width || getHeight() != height)
    {
        setBounds (getX(), getY(), width, height);   // runs resized again
        return;
    }

    juce::AlertWindow::resized();

    const auto w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);

    if (cancelButton != nullptr && exportButton != nullptr)
    {
        const auto cancel = faceBounds (*cancelButton), exportSize = faceBounds (*exportButton);
        const auto cancelW = (int) cancel.getWidth(), cancelH = (int) cancel.getHeight();
        // Centres the pair with its gap: two faces 211 wide would take 432 of the 498, leaving 33
        // on the left.
        const auto x = (int) ((float) (w - (cancelW + (int) exportSize.getWidth() + buttonGap)) * 0.5f);
        const auto y = h + 1 - cancelH - bottomGap;
        cancelButton->setBounds (x, y, cancelW, cancelH);
        exportButton->setBounds (x + cancelW + buttonGap, y, (int) exportSize.getWidth(), (int) exportSize.getHeight());
    }

    if (formatBox == nullptr)
        return;

    const auto x = inset + 1, controlWidth = w - 2 * inset;
    // Each number is the distance from a control's lower edge to h + 1 = 585. The source list
    // starts at 585 - 30 - 398 = 157 and the format list at 215, which leaves 28 pixels between
    // them for a heading.
    const std::pair<juce::Component*, int> lists[] = { { sourceBox.get(), 398 }, { formatBox.get(), 340 }, { sampleRateBox.get(), 282 },
                                                       { bitDepthBox.get(), 224 }, { destinationBox.get(), 166 } };
    const std::pair<juce::Component*, int> switches[] = { { gainStageToggle.get(), 112 }, { limiterToggle.get(), 86 }, { effectTailsToggle.get(), 60 } };

    for (const auto& [c, k] : lists)
        if (c != nullptr)
            c->setBounds (x, h + 1 - listHeight - k, controlWidth, listHeight);

    for (const auto& [c, k] : switches)
        if (c != nullptr)
            c->setBounds (x, h + 1 - switchHeight - k, controlWidth, switchHeight);
}
