#pragma once

#include <atomic>

// The projects card. Written on the message thread by the project commands and the projects card;
// read there and by the views' timers. The new/open confirmation is a DialogRequest.
struct ProjectRequests
{
    std::atomic<int> listRevision { 0 };            // advanced after every save, new project and open
    std::atomic<bool> cardRequested { false };      // the projects card shows while set
};
