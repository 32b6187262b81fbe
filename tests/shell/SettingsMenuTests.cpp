/*
 * Tests the settings menu as data, without opening a window. Most tests build a juce::PopupMenu
 * from the host's present state, then either flatten it to text lines and compare those, or find
 * one item by its path and run its action. A menu is a snapshot: labels, ticks and disabled marks
 * are fixed when it is built, so a test builds a new one after each change. The effects of an
 * action are read from the fake host's recorded calls, its flags, its undo history or the settings
 * kept in the temporary home.
 */
#include "FakeShellHost.h"

#include "support/ScopedTestEnvironment.h"
#include "support/StandInOpener.h"
#include "support/ReviewSheet.h"
#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "ui/shell/SettingsMenu.h"

#include <gtest/gtest.h>

namespace
{
// The menu as lines: separators "---", sub-menus indented, disabled and ticked items marked.
juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
        {
            lines.add (indent + "---");
            continue;
        }

        // The marks are added in a fixed order, [off] before [ticked], and the expected lists
        // depend on this exact text.
        lines.add (indent + item.text + (item.isEnabled ? "" : " [off]") + (item.isTicked ? " [ticked]" : ""));

        // Each level adds two spaces of indent; section() relies on them to tell where a sub-menu
        // ends.
        if (item.subMenu != nullptr)
            lines.addArray (describe (*item.subMenu, indent + "  "));
    }

    return lines;
}

// The item at a path of texts such as "Plugin Scale/170%"; null when there is none.
const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& path)
{
    // The path is used up one level at a time: "Plugin Scale/170%" looks for "Plugin Scale" here
    // and passes "170%" on to its sub-menu. Without a slash the whole text is the name.
    const auto first = path.upToFirstOccurrenceOf ("/", false, false);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.text != first)
            continue;

        // The pointer leads into the menu itself, so it is valid only as long as that menu lives.
        if (! path.containsChar ('/'))
            return &item;

        // The first item with a matching text decides; a later one with the same text is not
        // tried.
        return item.subMenu != nullptr ? find (*item.subMenu, path.fromFirstOccurrenceOf ("/", false, false)) : nullptr;
    }

    return nullptr;
}

// Adds the indent that describe() gives to sub-menu lines, so a test can list bare item texts. It
// serves the other sub-menus as well as the scales.
juce::StringArray scaleLines (std::initializer_list<const char*> lines)
{
    juce::StringArray result;

    for (const auto* line : lines)
        result.add (juce::String ("  ") + line);

    return result;
}

class SettingsMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsManager manager;
        // Set explicitly because the labels depend on these two flags; DefaultMenuTree expects
        // "Enable HD" and "Enable Always Prompt" from them.
        host.status->fastResampleOnImport = true;
        host.status->alwaysPromptOriginalTempo = false;
    }

    void choose (const juce::String& path)
    {
        // The menu is built anew for each choice, so the item reflects the current state, and it
        // is kept in a local because item points into it until the action has returned.
        const auto menu = settingsMenu->buildPopupMenu();
        const auto* item = find (menu, path);
        // A failed ASSERT leaves only this helper, not the calling test. It still keeps a null
        // item from being used below.
        ASSERT_NE (item, nullptr) << path;
        ASSERT_TRUE (item->isEnabled) << path;
        item->action();
    }

    juce::File writeFile (const juce::File& file, int bytes)
    {
        file.getParentDirectory().createDirectory();
        // The content is all zeros; only the length matters, as the stem cache test adds up file
        // sizes.
        file.replaceWithData (juce::HeapBlock<char> ((size_t) bytes, true).get(), (size_t) bytes);
        return file;
    }

    // The lines of the menu from the first line starting with `from` to the end of its sub-menu.
    juce::StringArray section (const juce::String& from)
    {
        const auto lines = describe (settingsMenu->buildPopupMenu());
        juce::StringArray result;

        for (int i = 0; i < lines.size(); ++i)
        {
            // Sub-menu lines begin with spaces, so a plain name matches only top-level lines.
            // Matching the start also accepts a marked one: "Recent Imports" finds "Recent Imports
            // [off]".
            if (! lines[i].startsWith (from))
                continue;

            for (int j = i + 1; j < lines.size() && lines[j].startsWith ("  "); ++j)
                result.add (lines[j]);
        }

        return result;
    }

    // The order matters: the temporary home must exist before the host and the menu are built, and
    // it goes away last.
    ScopedTemporaryHome home;
    FakeShellHost host;
    // Held by pointer so that a test can destroy the menu's owner while a built menu lives on.
    std::unique_ptr<SettingsMenu> settingsMenu = std::make_unique<SettingsMenu> (host.context);
};
}

TEST_F (SettingsMenuTest, DefaultMenuTree)
{
    // In a fresh home there are no recent imports, session folder or stems, so the items that need
    // them are disabled. The scales go up in tens to 150% and then in fifties to 400%.
    const juce::StringArray expected {
        "View Licence Agreement",
        "View Manual",
        "---",
        "Recent Imports [off]",
        "  Clear Recent Imports [off]",
        "Show Current Import In Folder [off]",
        "Open Session Audio Folder [off]",
        "Clear Stem Cache [off]",
        "---",
        "Enable HD Resample on Import",
        "Enable Always Prompt Original Tempo",
        "---",
        "Choose Stopping Key",
        "  Spacebar [ticked]",
        "  Shift+Spacebar",
        "---",
        "Plugin Scale",
        "  Auto (100%) [ticked]",
        "  ---",
        "  50%", "  60%", "  70%", "  80%", "  90%", "  100%", "  110%", "  120%", "  130%", "  140%", "  150%",
        "  200%", "  250%", "  300%", "  350%", "  400%",
    };

    EXPECT_EQ (describe (settingsMenu->buildPopupMenu()), expected);
}

TEST_F (SettingsMenuTest, PreferenceLabelsFollowTheirFlags)
{
    // A label names what a click will switch to, not the current state: with fast resampling off
    // it offers "Enable Fast Resample", and with the prompt on it offers "Disable".
    host.status->fastResampleOnImport = false;
    host.status->alwaysPromptOriginalTempo = true;
    host.session->stopKey.key = Model::StopKey::shiftSpacebar;

    const auto lines = describe (settingsMenu->buildPopupMenu());
    EXPECT_TRUE (lines.contains ("Enable Fast Resample on Import"));
    EXPECT_TRUE (lines.contains ("Disable Always Prompt Original Tempo"));
    EXPECT_EQ (section ("Choose Stopping Key"), scaleLines ({ "Spacebar", "Shift+Spacebar [ticked]" }));
}

TEST_F (SettingsMenuTest, ScaleListFollowsTheDisplay)
{
    struct Case { const char* name; int stored, fitsUpTo; juce::StringArray expected; };
    // A stored 200 on a display that fits 170 is cut down to 170, which is not in the regular list
    // and so gets a ticked line of its own. With Auto stored as 0 nothing needs that line, and the
    // list goes from 150% straight to the disabled 200%. At a limit of 55 only 50% stays enabled.
    const Case cases[] = {
        { "stored 200 on a 170 display", 200, 170,
          scaleLines ({ "Auto (100%)", "---", "50%", "60%", "70%", "80%", "90%", "100%", "110%", "120%", "130%", "140%", "150%",
                        "170% [ticked]", "200% [off]", "250% [off]", "300% [off]", "350% [off]", "400% [off]" }) },
        { "auto on a 170 display", 0, 170,
          scaleLines ({ "Auto (100%) [ticked]", "---", "50%", "60%", "70%", "80%", "90%", "100%", "110%", "120%", "130%", "140%",
                        "150%", "200% [off]", "250% [off]", "300% [off]", "350% [off]", "400% [off]" }) },
        { "a display too small for 60", 0, 55,
          scaleLines ({ "Auto (100%) [ticked]", "---", "50%", "60% [off]", "70% [off]", "80% [off]", "90% [off]", "100% [off]",
                        "110% [off]", "120% [off]", "130% [off]", "140% [off]", "150% [off]", "200% [off]", "250% [off]",
                        "300% [off]", "350% [off]", "400% [off]" }) },
    };

    for (const auto& c : cases)
    {
        host.storedScale = c.stored;
        host.fitsUpTo = c.fitsUpTo;
        EXPECT_EQ (section ("Plugin Scale"), c.expected) << c.name;
    }
}

TEST_F (SettingsMenuTest, ItemsDoWhatTheySay)
{
    // What the editor window does is recorded as a call; the edits show in the model and its status.
    auto& status = *host.status;
    // calls holds what the editor window should have been asked to do, and done checks the effects
    // that leave no call. An empty calls list also proves that the item asked nothing of the
    // window.
    struct Case { const char* path; std::vector<juce::String> calls; std::function<bool()> done; };
    const Case cases[] = {
        { "View Licence Agreement", { "licence" }, [] { return true; } },
        { "Enable HD Resample on Import", {}, [&status] { return ! status.fastResampleOnImport.load(); } },
        { "Enable Always Prompt Original Tempo", {}, [&status] { return status.alwaysPromptOriginalTempo.load(); } },
        { "Choose Stopping Key/Shift+Spacebar", {}, [this] { return host.undo.getUndoDescription() == "Stopping Key"; } },
        { "Plugin Scale/120%", { "scale 120" }, [] { return true; } },
        { "Plugin Scale/Auto (100%)", { "scale auto" }, [] { return true; } },
    };

    for (const auto& c : cases)
    {
        // The cases share one host, so earlier calls must be dropped before each choice.
        host.calls.clear();
        choose (c.path);
        EXPECT_EQ (host.calls, c.calls) << c.path;
        EXPECT_TRUE (c.done()) << c.path;
    }

    // The actions have added up over the loop, so the edits made by its cases are still in place
    // here.
    EXPECT_EQ (host.session->stopKey.key.load(), (int) Model::StopKey::shiftSpacebar);
    // The menu is a temporary that dies with this statement, so the pointer found in it may be
    // compared with null but not kept.
    EXPECT_NE (find (settingsMenu->buildPopupMenu(), "Enable Fast Resample on Import"), nullptr) << "the label follows the toggle";
}

TEST_F (SettingsMenuTest, RecentImportsReimportOntoTheShownTrack)
{
    const auto kick = writeFile (home.getHome().getChildFile ("loops/Kick Loop.wav"), 10);
    // This file is only named and never written, so the list holds one path that exists and one
    // that does not.
    const auto gone = home.getHome().getChildFile ("loops/Gone.aiff");
    // The setting keeps one path per line; the newline at the end produces the empty entry checked
    // below.
    SettingsManager::setValue (SettingsKeys::recentImports, kick.getFullPathName() + "\n" + gone.getFullPathName() + "\n");

    EXPECT_EQ (section ("Recent Imports"), scaleLines ({ "Kick Loop.wav", "Gone.aiff", "---", "Clear Recent Imports" }))
        << "a trailing empty entry gets no item";

    using Imports = std::vector<std::pair<juce::String, int>>;
    struct Case { const char* name; int page; const char* item; Imports imports; juce::String hint; };
    // Pages count tracks from 1 and imports record them from 0, so page 4 gives track 3. Page 0
    // shows no single track and falls back to index 0, which the hint calls Audio Track 1.
    const Case cases[] = {
        { "performance page", 0, "Kick Loop.wav", { { "Kick Loop.wav", 0 } }, "Imported into Audio Track 1 (open a track page to target it)" },
        { "track page", 4, "Kick Loop.wav", { { "Kick Loop.wav", 3 } }, {} },
        { "a vanished file", 0, "Gone.aiff", {}, "Cannot import Gone.aiff: the file was not found" },
    };

    for (const auto& c : cases)
    {
        host.commandHost.imports.clear();
        // The track page case expects no hint, which proves something only if the one from the
        // case before is gone.
        host.hint.set ({});
        host.session->activePage = c.page;
        choose (juce::String ("Recent Imports/") + c.item);
        EXPECT_EQ (host.commandHost.imports, c.imports) << c.name;
        EXPECT_EQ (host.hint.get(), c.hint) << c.name;
    }

    choose ("Recent Imports/Clear Recent Imports");
    EXPECT_TRUE (SettingsManager::getValue (SettingsKeys::recentImports).isEmpty());
    EXPECT_EQ (section ("Recent Imports"), scaleLines ({ "Clear Recent Imports [off]" }));
}

TEST_F (SettingsMenuTest, FolderItemsNeedTheirFolders)
{
    // The sizes are chosen so that the total shows which files were counted. Session 10001 is the
    // current one, and Elsewhere is not a session folder, so the sum must be 50 + 25 = 75;
    // counting either of the others would add 100 or 1000.
    const auto root = ApplicationPaths::getDataRootFolder();
    writeFile (root.getChildFile ("Session 10001/Stems.nosync/a/vocals.wav"), 100);
    writeFile (root.getChildFile ("Session 10002/Stems.nosync/drums.wav"), 50);
    writeFile (root.getChildFile ("Session 10002/Stems.nosync/bass.wav"), 25);
    writeFile (root.getChildFile ("Elsewhere/Stems.nosync/other.wav"), 1000);
    const auto loop = writeFile (home.getHome().getChildFile ("loops/Loop.wav"), 10);

    host.session->sessionNumber = 10001;
    host.session->activePage = 0;
    host.session->tracks[0].lastImportPath.set (loop.getFullPathName());

    auto lines = describe (settingsMenu->buildPopupMenu());
    EXPECT_TRUE (lines.contains ("Show Current Import In Folder")) << "page 0 refers to track 1";
    EXPECT_TRUE (lines.contains ("Open Session Audio Folder"));
    EXPECT_TRUE (lines.contains ("Clear Stem Cache"));

    choose ("Clear Stem Cache");
    EXPECT_EQ (host.calls, std::vector<juce::String> { "clear stems 75" }) << "only the other session's cache counts";

    // The desktop opens what the items name.
    StandInOpener opener (home.getHome());
    choose ("Show Current Import In Folder");
    // The folder around the file is opened, not the audio file itself. Arguments are read after
    // each choice, so each check belongs to one item.
    EXPECT_EQ (opener.takeArguments(), juce::StringArray (loop.getParentDirectory().getFullPathName()));
    choose ("Open Session Audio Folder");
    EXPECT_EQ (opener.takeArguments(), juce::StringArray (root.getChildFile ("Session 10001").getFullPathName()));
    choose ("View Manual");
    EXPECT_EQ (opener.takeArguments(), juce::StringArray (SettingsMenu::manualLink.toString (true)));

    // With Session 10002 and the loop gone from disk, a newly built menu must disable both items,
    // although the import path is still set in the model.
    root.getChildFile ("Session 10002").deleteRecursively();
    loop.deleteFile();
    lines = describe (settingsMenu->buildPopupMenu());
    EXPECT_TRUE (lines.contains ("Clear Stem Cache [off]")) << "only this session has a cache";
    EXPECT_TRUE (lines.contains ("Show Current Import In Folder [off]"));
}

TEST_F (SettingsMenuTest, ActionsOfAMenuWhoseOwnerIsGoneDoNothing)
{
    // The menu is built while its owner exists and its actions run after the owner is destroyed.
    // Each action has to notice this and return without touching the host, which is still alive
    // and would show any effect.
    const auto menu = settingsMenu->buildPopupMenu();
    settingsMenu.reset();

    for (const auto* path : { "View Licence Agreement", "Enable HD Resample on Import", "Choose Stopping Key/Shift+Spacebar", "Plugin Scale/200%" })
        find (menu, path)->action();

    EXPECT_TRUE (host.calls.empty());
    EXPECT_TRUE (host.status->fastResampleOnImport.load()) << "HD resampling stays off";
    EXPECT_FALSE (host.undo.canUndo()) << "the stopping key stays";
}

TEST_F (SettingsMenuTest, ReviewSheet)
{
    // The menu's items drawn by its look-and-feel the way the popup window draws them.
    const auto paintMenu = [] (const juce::PopupMenu& menu, juce::LookAndFeel& lookAndFeel, int highlighted)
    {
        // These pointers lead into the menu, so it must outlive the painter returned below.
        std::vector<const juce::PopupMenu::Item*> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back (&it.getItem());

        const auto height = [] (const juce::PopupMenu::Item* item) { return item->isSeparator ? 8 : 24; };
        // Four pixels above and four below the items; the painter starts at y = 4 to match. The
        // two stopping keys give 8 + 2 * 24 = 56.
        int total = 8;

        for (const auto* item : items)
            total += height (item);

        // The height is returned with the painter because the sheet needs it before anything is
        // drawn. The painter copies the item list but only refers to the look-and-feel, which must
        // still exist when it runs.
        return std::make_tuple (total, [items, height, &lookAndFeel, highlighted] (juce::Graphics& g)
        {
            // Must equal the width passed to sheet.add below, or the items would not fill the
            // picture.
            const auto width = 340;
            lookAndFeel.drawPopupMenuBackground (g, width, g.getClipBounds().getHeight());
            int y = 4, index = 0;

            for (const auto* item : items)
            {
                const juce::Rectangle<int> area { 0, y, width, height (item) };
                // The index counts separators too, so 3 is Recent Imports: two items and a
                // separator come before it. It starts at 0, so -1 highlights nothing.
                lookAndFeel.drawPopupMenuItem (g, area, item->isSeparator, item->isEnabled, index++ == highlighted, item->isTicked,
                                               item->subMenu != nullptr, item->text, {}, nullptr, nullptr);
                y += area.getHeight();
            }
        });
    };

    SettingsMenuLookAndFeel lookAndFeel;
    host.storedScale = 200;
    host.fitsUpTo = 170;
    // These files need not exist: an import that has vanished is still listed.
    SettingsManager::setValue (SettingsKeys::recentImports, "/loops/Kick Loop.wav\n/loops/Break.aiff");

    ReviewSheet sheet ("settings-menu");
    // Kept in a local for the whole test, since all the painters, those of the sub-menus included,
    // point into it.
    const auto menu = settingsMenu->buildPopupMenu();
    const auto [mainHeight, mainPainter] = paintMenu (menu, lookAndFeel, 3);
    sheet.add ("menu, Recent Imports highlighted", 340, mainHeight, mainPainter);

    for (const auto* path : { "Recent Imports", "Choose Stopping Key", "Plugin Scale" })
    {
        const auto [height, painter] = paintMenu (*find (menu, path)->subMenu, lookAndFeel, -1);
        sheet.add (juce::String (path) + " (stored 200 % on a display that fits 170 %)", 340, height, painter);
    }

    EXPECT_TRUE (sheet.write().existsAsFile());
}
