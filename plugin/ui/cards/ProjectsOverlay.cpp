/*
 * Lists the saved projects on a card over the dimmed screen, where the user can rename the current
 * project, open another or start a new one. A tick calls refresh, which compares the list
 * revision, the session number and the busy reason with the values last shown and updates what
 * changed. The rows are painted and hit-tested by ProjectListContent, which reads entries and
 * selectedRow from the card and reports clicks back to it. Opening and creating go through the
 * project commands, which may be null, and closing just lowers a request flag.
 */
#include "ProjectsOverlay.h"

#include "state/ProjectCommands.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

namespace
{
    const juce::String closeHint { "Close the projects card and keep working on the current project" };
    const juce::String rowHint { "Click to select this project, then press OPEN or double-click to open it" };
}

ProjectsOverlay::ProjectsOverlay (const ViewContext& viewContext)
    : context (viewContext),
      commands (viewContext.editor.getProjectCommands()),
      cardFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont())
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);
    createControls();
    // Subscribed last, since refresh uses the buttons and the list that createControls makes.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

ProjectsOverlay::~ProjectsOverlay()
{
    // The ticks stop first so that no refresh meets a half-destroyed card. The viewport then lets
    // go of the list content, which it does not own.
    ticks.reset();
    listViewport.setViewedComponent (nullptr, false);
}

// Builds a hover callback that shows a hint on entry and clears it on exit. The text is a function
// and is called on entry, so it reflects the state at that moment, not the one when the button was
// made.
std::function<void (bool)> ProjectsOverlay::hoverHint (std::function<juce::String()> text)
{
    return [safe = juce::Component::SafePointer<ProjectsOverlay> (this), text = std::move (text)] (bool isOver)
    {
        if (safe != nullptr)
            safe->context.hint().set (isOver ? text() : juce::String());
    };
}

void ProjectsOverlay::styleGoldButton (TavikControlButton& button)
{
    button.customFill = UiPalette::gold;
    button.customDownFill = UiPalette::gold.brighter (0.4f);
    button.customText = juce::Colours::black;
    button.customDownText = juce::Colours::black;
    button.useCustomColours = true;
    button.cornerRadius = 6.0f;
    button.customHighlight = UiPalette::gold.brighter (0.2f);
    button.useCustomHighlight = true;
}

void ProjectsOverlay::createControls()
{
    const juce::Component::SafePointer<ProjectsOverlay> safe (this);

    listContent = std::make_unique<ProjectListContent> (*this);
    // The false leaves ownership with listContent's unique_ptr; otherwise the viewport would
    // delete the content as well.
    listViewport.setViewedComponent (listContent.get(), false);
    listViewport.setScrollBarsShown (true, false);
    listViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, UiPalette::gold);
    addAndMakeVisible (listViewport);

    // The cross itself is drawn by paint; this component lies over it and takes the clicks and the
    // hover. Its callbacks repaint just the glyph, widened by 2 pixels because the 1.6 pixel
    // strokes reach past the corners.
    closeHotspot = std::make_unique<TransparentHotspot>();
    closeHotspot->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeHotspot->onMouseEnter = [safe]
    {
        if (safe == nullptr)
            return;

        safe->closeHovered = true;
        safe->repaint (safe->closeGlyphArea.expanded (2));
        safe->context.hint().set (closeHint);
    };
    closeHotspot->onMouseExit = [safe]
    {
        if (safe == nullptr)
            return;

        safe->closeHovered = false;
        safe->repaint (safe->closeGlyphArea.expanded (2));
        safe->context.hint().set ({});
    };
    addAndMakeVisible (*closeHotspot);

    nameInput = std::make_unique<TextInput> ("Untitled Project", cardFont, nullptr, 560.0f, 30.0f, 13.0f);
    nameInput->maxTextLength = ProjectCommands::maxNameLength;
    nameInput->cornerSize = 6.0f;
    nameInput->backgroundColour = juce::Colour (0x0fffffff);
    nameInput->outlineColour = UiPalette::cardOutline;
    nameInput->textColour = juce::Colours::white;
    nameInput->setColour (juce::Label::textColourId, juce::Colours::white);
    nameInput->setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameInput->inputLookAndFeel.textColour = juce::Colours::white;
    nameInput->inputLookAndFeel.setColour (juce::Label::textColourId, juce::Colours::white);
    nameInput->inputLookAndFeel.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameInput->hoverOutlineColour = UiPalette::gold;
    nameInput->onChange = [safe] (const juce::String& text)
    {
        // A reported change goes straight into the commands, with no separate confirmation, cut to
        // the longest allowed name.
        if (safe != nullptr && safe->commands != nullptr)
            safe->commands->currentProjectName = text.substring (0, ProjectCommands::maxNameLength);
    };
    addAndMakeVisible (*nameInput);

    // Makes a hint text that gives the busy reason while there is one and the idle text otherwise,
    // so a hovered button can tell why it is disabled.
    const auto busyOr = [safe] (juce::String idle)
    {
        return [safe, idle]
        {
            const auto reason = safe != nullptr ? safe->getBusyReason() : juce::String();
            return reason.isNotEmpty() ? reason : idle;
        };
    };

    openButton = std::make_unique<TavikControlButton> ("OPEN", UiPalette::gold);
    styleGoldButton (*openButton);
    openButton->onClick = [safe] { if (safe != nullptr) safe->openSelected(); };
    openButton->onHighlightChanged = hoverHint (busyOr ("Open this project. The current project is replaced and any unsaved changes are lost"));
    // A child of the list content, not of the card, so it scrolls with the row it belongs to. It
    // stays hidden until placeOpenButton finds a selection.
    listContent->addChildComponent (*openButton);

    newProjectButton = std::make_unique<TavikControlButton> ("NEW PROJECT", UiPalette::gold);
    styleGoldButton (*newProjectButton);
    newProjectButton->onClick = [safe]
    {
        // The commands refuse while busy and ask for confirmation when there are unsaved changes.
        if (safe != nullptr && safe->commands != nullptr && safe->context.status.isStandalone.load())
            safe->commands->requestNewProject();
    };
    newProjectButton->onHighlightChanged = hoverHint (busyOr ("Start an empty project. Every track is cleared and any unsaved changes are lost"));
    addAndMakeVisible (*newProjectButton);

    closeButton = std::make_unique<TavikControlButton> ("CLOSE", juce::Colours::white);
    closeButton->customFill = juce::Colour (0x1affffff);
    closeButton->customDownFill = juce::Colour (0x52ffffff);
    closeButton->customText = juce::Colour (0xbfffffff);
    closeButton->customDownText = juce::Colours::white;
    closeButton->useCustomColours = true;
    closeButton->cornerRadius = 6.0f;
    closeButton->customHighlight = juce::Colour (0x33ffffff);
    closeButton->useCustomHighlight = true;
    closeButton->onClick = [safe] { if (safe != nullptr) safe->close(); };
    closeButton->onHighlightChanged = hoverHint ([] { return closeHint; });
    addAndMakeVisible (*closeButton);
}

juce::String ProjectsOverlay::getBusyReason() const
{
    // Without commands the reason is empty, which the callers read as idle.
    return commands != nullptr ? commands->getBusyReason() : juce::String();
}

void ProjectsOverlay::close()
{
    // Just withdraws the request; the card's own visibility is not changed here.
    context.status.projects.cardRequested = false;
}

void ProjectsOverlay::openSelected()
{
    // The selection is checked before it is used as an index, because selectedRow is -1 when
    // nothing is selected.
    if (hasValidSelection() && commands != nullptr)
        commands->requestOpenProject (entries[(size_t) selectedRow].sessionNumber);
}

// Takes -1 as well, which a click below the last row passes: the selection is dropped, and the
// open button is hidden and disabled.
void ProjectsOverlay::selectRow (int row)
{
    selectedRow = row;
    placeOpenButton();
    enableButtons();
    listContent->repaint();
}

void ProjectsOverlay::enableButtons()
{
    const auto idle = getBusyReason().isEmpty();
    newProjectButton->setEnabled (idle);
    openButton->setEnabled (idle && hasValidSelection());
}

void ProjectsOverlay::placeOpenButton()
{
    if (! hasValidSelection())
    {
        openButton->setVisible (false);
        return;
    }

    // Placed in content coordinates: 74 from the right edge less the 64 of its width leaves a 10
    // pixel margin, and it starts 10 pixels below the top of its row.
    openButton->setBounds (listContent->getWidth() - 74, rowHeight * selectedRow + 10, 64, 24);
    openButton->setVisible (true);
    openButton->toFront (false);
}

// Sizes the content to its rows, but not below the visible area, so the space under a short list
// still gets the background and takes clicks that deselect. When the rows overflow, the width
// gives up the scroll bar's thickness: with a bar 8 wide, 528 becomes 520.
void ProjectsOverlay::sizeListContent()
{
    const auto rowsHeight = rowHeight * (int) entries.size();
    const auto scrolls = rowsHeight > listRow.getHeight();
    const auto w = juce::jmax (80, listRow.getWidth() - (scrolls ? listViewport.getScrollBarThickness() : 0));
    const auto h = juce::jmax (rowsHeight, listRow.getHeight());

    if (listContent->getWidth() != w || listContent->getHeight() != h)
        listContent->setSize (w, h);
}

void ProjectsOverlay::reloadEntries()
{
    // Read before entries is replaced, since the row index means nothing in the new list. Session
    // number 0 stands for no selection, so the search below does not match on it.
    const auto selectedSession = hasValidSelection() ? entries[(size_t) selectedRow].sessionNumber : 0;
    const auto* library = commands != nullptr ? commands->getLibrary() : nullptr;
    entries = library != nullptr ? library->listProjects() : std::vector<ProjectListEntry>();

    // The selection follows its project, wherever the reload put it.
    selectedRow = -1;

    for (size_t i = 0; i < entries.size(); ++i)
        if (selectedSession != 0 && entries[i].sessionNumber == selectedSession)
        {
            selectedRow = (int) i;
            break;
        }

    // The content gets its size before the open button is placed, because the button's position is
    // taken from the content's width.
    sizeListContent();
    listContent->repaint();
    placeOpenButton();
}

// Called by the tick. A hidden card does no work, and a visible one returns early when none of the
// three watched values changed, so the projects are not listed again on each tick.
void ProjectsOverlay::refresh()
{
    if (! isVisible())
        return;

    const auto revision = context.status.projects.listRevision.load();
    const auto sessionNumber = context.session.sessionNumber.load();
    const auto busy = getBusyReason();

    if (revision == shownListRevision && sessionNumber == shownSessionNumber && busy == shownBusyReason)
        return;

    const auto revisionChanged = revision != shownListRevision;
    const auto sessionChanged = sessionNumber != shownSessionNumber;
    // The new values are stored before the updates, so the next tick compares against what is now
    // shown.
    shownListRevision = revision;
    shownSessionNumber = sessionNumber;
    shownBusyReason = busy;

    // A new revision means reading the list again; a new session number merely moves the gold
    // marking, for which a repaint is enough.
    if (revisionChanged)
        reloadEntries();

    if (sessionChanged)
        listContent->repaint();

    // After the reload, because the selected project may have gone from the list and the open
    // button depends on it.
    enableButtons();
    // The status line and its colour depend on the list and the busy reason, so the card is
    // repainted, without the dimmed area around it.
    repaint (cardArea.getIntersection (getLocalBounds()));
}

void ProjectsOverlay::visibilityChanged()
{
    if (isVisible())
    {
        const auto name = commands != nullptr ? commands->currentProjectName : juce::String();
        // The field's last reported text is set along with its content, and the content is set
        // without a notification, so that filling in the name does not count as an edit.
        nameInput->lastReportedText = name;
        nameInput->setText (name, juce::dontSendNotification);
        // With -1 as the shown revision, the next refresh sees a change against any revision from
        // 0 up and reads the list again.
        shownListRevision = -1;
        shownSessionNumber = -1;
        shownBusyReason = {};
    }
    else
    {
        // The card can go while the pointer is still over one of its controls, so a hint left by
        // that control is cleared here.
        context.hint().set ({});
    }
}

void ProjectsOverlay::mouseDown (const juce::MouseEvent&)
{
    // Clicks on the card or the dimmed screen are swallowed; only the close controls close it.
}

void ProjectsOverlay::resized()
{
    // Centres the card and lays its rows out from the top left corner. With y0 at 100 the list
    // runs from 228 to 492, the status text from 500 to 534 and the buttons from 542 to 576, so
    // changing one height means shifting the rows below it.
    const auto x0 = (getWidth() - cardWidth) / 2;
    const auto y0 = (getHeight() - cardHeight) / 2;

    cardArea = { x0, y0, cardWidth, cardHeight };
    titleRow = { x0 + 16, y0 + 16, 528, 26 };
    nameLabelRow = { x0 + 16, y0 + 50, 528, 14 };
    nameRow = { x0 + 16, y0 + 68, 528, 30 };
    listLabelRow = { x0 + 16, y0 + 110, 528, 14 };
    listRow = { x0 + 16, y0 + 128, 528, 264 };
    infoRow = { x0 + 16, y0 + 400, 528, 34 };
    buttonRow = { x0 + 16, y0 + 442, 528, 34 };
    // The 12 pixel cross ends at the right edge of the title row (516 + 12 = 528) and is centred
    // in its height (7 + 12 + 7 = 26).
    closeGlyphArea = { titleRow.getX() + 516, titleRow.getY() + 7, 12, 12 };

    nameInput->setBounds (nameRow);
    listViewport.setBounds (listRow);
    // Runs after listRow and the viewport are set, and before the open button is placed from the
    // content's width.
    sizeListContent();
    placeOpenButton();
    newProjectButton->setBounds (buttonRow.getX(), buttonRow.getY(), 140, buttonRow.getHeight());
    closeButton->setBounds (buttonRow.getRight() - 140, buttonRow.getY(), 140, buttonRow.getHeight());
    // The clickable area reaches 8 pixels past the cross on all sides, 28 by 28 in total, and is
    // brought to the front so that no sibling covers it.
    closeHotspot->setBounds (closeGlyphArea.expanded (8));
    closeHotspot->toFront (false);
}

juce::String ProjectsOverlay::getStatusText() const
{
    // Being busy outranks the other texts, because it explains why the buttons are disabled.
    if (const auto busy = getBusyReason(); busy.isNotEmpty())
        return busy + ". New and open wait until it is done.";

    if (entries.empty())
        return "No saved projects yet. Save the current project with the disk icon in the top bar.";

    return juce::String ((int) entries.size()) + (entries.size() == 1 ? " saved project." : " saved projects.")
         + " The gold row is the project you are working in.";
}

void ProjectsOverlay::paint (juce::Graphics& g)
{
    // The dimming comes first, over the entire component, then the card, then its texts. Child
    // components such as the name field and the list are drawn by JUCE afterwards, on top.
    g.fillAll (juce::Colour (0xd9000000));

    const auto card = cardArea.toFloat();
    g.setColour (UiPalette::cardBackground);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (UiPalette::cardOutline);
    g.drawRoundedRectangle (card, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (cardFont.withHeight (18.0f).withExtraKerningFactor (0.04f));
    g.drawText ("Projects", titleRow, juce::Justification::centredLeft, true);

    const auto cross = closeGlyphArea.toFloat();
    g.setColour (closeHovered ? UiPalette::gold : juce::Colour (0xa6ffffff));
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.6f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.6f);

    g.setColour (juce::Colour (0x73ffffff));
    g.setFont (cardFont.withHeight (11.0f).withExtraKerningFactor (0.1f));
    g.drawText ("PROJECT NAME", nameLabelRow, juce::Justification::centredLeft, true);
    g.drawText ("SAVED PROJECTS", listLabelRow, juce::Justification::centredLeft, true);

    // Uses the same condition as getStatusText, so the red colour goes with the busy message.
    g.setColour (getBusyReason().isNotEmpty() ? UiPalette::chopRed : juce::Colour (0xb2ffffff));
    g.setFont (cardFont.withHeight (13.0f));
    g.drawFittedText (getStatusText(), infoRow, juce::Justification::topLeft, 2, 0.0f);
}

ProjectsOverlay::ProjectListContent::ProjectListContent (ProjectsOverlay& ownerCard)
    : owner (ownerCard)
{
    setInterceptsMouseClicks (true, true);
}

ProjectsOverlay::ProjectListContent::~ProjectListContent() = default;

int ProjectsOverlay::ProjectListContent::rowAt (int y) const
{
    // Negative positions are caught before the division, which rounds towards zero and would turn
    // a small negative y into row 0. Positions below the last row give -1 too.
    const auto row = y >= 0 ? y / rowHeight : -1;
    return row < (int) owner.entries.size() ? row : -1;
}

void ProjectsOverlay::ProjectListContent::mouseMove (const juce::MouseEvent& e)
{
    const auto row = rowAt (e.y);

    // Moving within one row changes neither the hint nor the picture, so nothing is repainted.
    if (row == hoveredRow)
        return;

    hoveredRow = row;
    owner.context.hint().set (row >= 0 ? rowHint : juce::String());
    repaint();
}

void ProjectsOverlay::ProjectListContent::mouseExit (const juce::MouseEvent&)
{
    if (hoveredRow < 0)
        return;

    hoveredRow = -1;
    owner.context.hint().set ({});
    repaint();
}

void ProjectsOverlay::ProjectListContent::mouseDown (const juce::MouseEvent& e)
{
    // A press on the empty space gives -1 and so clears the selection.
    owner.selectRow (rowAt (e.y));
}

void ProjectsOverlay::ProjectListContent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Opens the row under the pointer. The row is set directly, without selectRow, as openSelected
    // needs nothing but the index.
    if (const auto row = rowAt (e.y); row >= 0)
    {
        owner.selectedRow = row;
        owner.openSelected();
    }
}

void ProjectsOverlay::ProjectListContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x4c000000));

    const auto sessionInUse = owner.context.session.sessionNumber.load();
    const auto width = getWidth();
    // Leaves room for the open button: at a width of 520 the text runs from 10 to 438 and the
    // button starts at 446. The jmax keeps the width from going negative in a narrow list.
    const auto textWidth = juce::jmax (width, 92) - 92;
    const auto nameFont = owner.cardFont.withHeight (13.0f);
    const auto detailFont = owner.cardFont.withHeight (11.0f);

    for (int i = 0; i < (int) owner.entries.size(); ++i)
    {
        const juce::Rectangle<int> row { 0, rowHeight * i, width, rowHeight };

        // Rows scrolled out of view are skipped, which keeps a long list cheap to paint.
        if (! g.clipRegionIntersects (row))
            continue;

        const auto& entry = owner.entries[(size_t) i];

        // A session number of 0 or less marks no row, even if an entry has the same number.
        if (sessionInUse > 0 && sessionInUse == entry.sessionNumber)
        {
            g.setColour (UiPalette::gold.withAlpha ((juce::uint8) 0x1f));
            g.fillRect (row);
            g.setColour (UiPalette::gold);
            g.fillRect (row.withWidth (3));
        }

        // Drawn over the gold tint, so the current project can be seen as selected as well.
        // Selection wins over hover, so the two highlights do not add up.
        if (i == owner.selectedRow)
        {
            g.setColour (juce::Colour (0x1affffff));
            g.fillRect (row);
        }
        else if (i == hoveredRow)
        {
            g.setColour (juce::Colour (0x0fffffff));
            g.fillRect (row);
        }

        g.setColour (juce::Colours::white.withAlpha (i == owner.selectedRow ? 1.0f : 0.85f));
        g.setFont (nameFont);
        // The name's box covers 3 to 25 in the row and the detail's 19 to 41. They overlap by 6
        // pixels, but the text is centred in its box, so the lines sit around 14 and 30.
        g.drawText (entry.projectName, 10, row.getY() + 3, textWidth, 22, juce::Justification::centredLeft, true);

        // The saved time is in milliseconds since 1970, as juce::Time expects, and is shown in
        // local time.
        auto detail = "Session " + juce::String (entry.sessionNumber) + "    " + juce::Time (entry.savedAtMs).formatted ("%d %b %Y %H:%M");

        if (entry.projectTracks.isNotEmpty())
            detail << "    " << entry.projectTracks;

        g.setColour (juce::Colour (0x80ffffff));
        g.setFont (detailFont);
        g.drawText (detail, 10, row.getY() + 19, textWidth, 22, juce::Justification::centredLeft, true);
    }
}
