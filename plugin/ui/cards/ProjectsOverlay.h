#pragma once

#include "ui/context/ViewContext.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TransparentHotspot.h"

#include "state/ProjectLibrary.h"

#include <memory>
#include <vector>

// The projects card of the standalone application, over the whole screen: the current project's
// name, the saved projects newest first (the one in use tinted gold), a status line, and NEW
// PROJECT, OPEN (on the selected row) and CLOSE. It polls the list revision, the session and the
// busy reason 10 times a second while shown (on the editor's tick) and reloads the list only when
// the revision moved. Clicks around the card are swallowed. Message thread only.
class ProjectsOverlay : public juce::Component
{
public:
    static constexpr int refreshHz = 10;
    static constexpr int cardWidth = 560;
    static constexpr int cardHeight = 500;
    static constexpr int rowHeight = 44;

    // The rows; the card owns it and a viewport scrolls it.
    class ProjectListContent : public juce::Component
    {
    public:
        explicit ProjectListContent (ProjectsOverlay& owner);
        ~ProjectListContent() override;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        // The row under a content y, or -1.
        int rowAt (int y) const;

    private:
        ProjectsOverlay& owner;
        int hoveredRow = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectListContent)
    };

    explicit ProjectsOverlay (const ViewContext& context);
    ~ProjectsOverlay() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Follows the list revision, the session and the busy reason: the tick calls it while shown.
    void refresh();

    // The status line under the list.
    juce::String getStatusText() const;

    const std::vector<ProjectListEntry>& getEntries() const noexcept   { return entries; }
    int getSelectedRow() const noexcept                                { return selectedRow; }
    ProjectListContent& getListContent() noexcept                      { return *listContent; }
    TextInput& getNameInput() noexcept                                 { return *nameInput; }
    TavikControlButton& getOpenButton() noexcept                       { return *openButton; }
    TavikControlButton& getNewProjectButton() noexcept                 { return *newProjectButton; }
    TavikControlButton& getCloseButton() noexcept                      { return *closeButton; }
    TransparentHotspot& getCloseHotspot() noexcept                     { return *closeHotspot; }

private:
    void createControls();
    void styleGoldButton (TavikControlButton& button);
    std::function<void (bool)> hoverHint (std::function<juce::String()> text);
    bool hasValidSelection() const noexcept   { return selectedRow >= 0 && selectedRow < (int) entries.size(); }
    void selectRow (int row);
    void placeOpenButton();
    void sizeListContent();
    void enableButtons();
    void reloadEntries();
    void openSelected();
    void close();
    juce::String getBusyReason() const;

    ViewContext context;
    ProjectCommands* commands;
    juce::Rectangle<int> cardArea, titleRow, nameLabelRow, nameRow, listLabelRow, listRow, infoRow, buttonRow, closeGlyphArea;
    juce::Font cardFont;
    std::unique_ptr<TextInput> nameInput;
    std::unique_ptr<ProjectListContent> listContent;
    juce::Viewport listViewport;
    std::unique_ptr<TransparentHotspot> closeHotspot;
    std::unique_ptr<TavikControlButton> openButton, newProjectButton, closeButton;
    std::vector<ProjectListEntry> entries;
    int selectedRow = -1;
    bool closeHovered = false;
    int shownListRevision = -1;
    int shownSessionNumber = -1;
    juce::String shownBusyReason;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectsOverlay)
};
