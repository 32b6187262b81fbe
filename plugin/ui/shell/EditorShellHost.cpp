/*
 * Maps the session's active page to the track it shows.
 */
#include "EditorShellHost.h"

int EditorShellHost::activePageTrack()
{
    return SessionModel::trackShownOnPage (getSession().activePage.load());
}
