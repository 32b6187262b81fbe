#include "EditorShellHost.h"

int EditorShellHost::largestFittingScale()
{
    for (int percent = 400; percent >= 60; percent -= 10)
        if (fitsOnDisplay ((float) percent / 100.0f))
            return percent;

    return 50;
}

int EditorShellHost::activePageTrack()
{
    return SessionModel::trackShownOnPage (getSession().activePage.load());
}
