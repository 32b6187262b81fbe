/*
 * Turns a track's state into menu items, and a chosen id back into an action. The id is the only
 * thing that passes from one half to the other, so requestDelete and requestDuplicate read the
 * tracks afresh instead of relying on what was enabled. Each ends in a status hint, a raised
 * dialog request or, for a vacant target, a command that runs at once.
 */
#include "TrackTabMenu.h"

#include "TopBarRules.h"

namespace TrackTabMenu
{
namespace
{
    juce::String letterOf (int track)   { return TrackReplacement::trackLetter (track); }

    bool hasImportPath (const ViewContext& context, int track)
    {
        return context.session.getTrack (track).lastImportPath.get().isNotEmpty();
    }

    // What the menu's texts add to an item that cannot be chosen.
    juce::String refusal (bool allowed, bool importing, const char* otherwise)
    {
        return allowed ? juce::String() : importing ? juce::String (" (importing)") : juce::String (otherwise);
    }

    void requestDelete (const ViewContext& context, int track)
    {
        // A remembered import path counts as content, so a track without audio can still be
        // deleted to clear it.
        if (! TopBarRules::trackHasAudio (context, track) && ! hasImportPath (context, track))
        {
            context.hint().setStatus ("Audio Track " + letterOf (track) + " is already empty");
            return;
        }

        context.dialogs.deleteTrack.raise (track);
    }

    void requestDuplicate (const ViewContext& context, int source, int target)
    {
        if (! TopBarRules::trackHasAudio (context, source))
        {
            context.hint().setStatus ("Audio Track " + letterOf (source) + " has no audio to duplicate");
            return;
        }

        const auto targetHoldsSomething = TopBarRules::trackHasAudio (context, target)
                                       || TrackReplacement::holdsModelData (context.session.getTrack (target));

        if (! targetHoldsSomething)
        {
            context.commands.tracks.duplicateTrack (source, target);
            return;
        }

        context.dialogs.duplicateTrackSource = source;
        context.dialogs.duplicateTrackTarget = target;
        context.dialogs.duplicateTrack = true;
    }
}

std::vector<Item> itemsFor (const ViewContext& context, int track)
{
    const auto t = SessionModel::clampTrack (track);
    const auto hasAudio = TopBarRules::trackHasAudio (context, t);
    const auto hasPath = hasImportPath (context, t);
    // One import, on whichever track, disables the items of every track's menu; -1 means none is
    // running.
    const auto importing = context.status.jobs.importTrack.load() != -1;
    const auto deletable = (hasAudio || hasPath) && ! importing;
    const auto duplicable = hasAudio && ! importing;

    std::vector<Item> items;
    // The importing reason is passed only if the track holds something, so an empty track reads
    // "(empty)" even during an import.
    items.push_back ({ deleteItemId, "Delete Track " + letterOf (t) + refusal (deletable, importing && (hasAudio || hasPath), " (empty)"), deletable });
    items.push_back ({});

    // Ids are the target's index plus one, which keeps 0 free for separators and dismissal: index
    // 4 gets id 5, and choose takes the 1 off again.
    for (int i = 0; i < numTracks; ++i)
        if (i != track)
            items.push_back ({ i + 1, "Duplicate to Track " + letterOf (i) + refusal (duplicable, importing && hasAudio, " (no audio)"), duplicable });

    return items;
}

void choose (const ViewContext& context, int track, int id)
{
    if (track < 0 || track >= numTracks)
        return;

    if (id == deleteItemId)
        requestDelete (context, track);
    else if (id >= 1 && id <= numTracks && id - 1 != track)
        requestDuplicate (context, track, id - 1);
}

void show (juce::Component& tab, juce::LookAndFeel& look, const std::vector<Item>& items, std::function<void (int)> onChosen)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);

    for (const auto& item : items)
    {
        if (item.id == 0)
            menu.addSeparator();
        else
            menu.addItem (item.id, item.text, item.enabled);
    }

    // The call returns before anything is chosen, so onChosen has to own or outlive whatever it
    // uses. JUCE passes 0 on dismissal, which choose ignores.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tab), std::move (onChosen));
}
}
