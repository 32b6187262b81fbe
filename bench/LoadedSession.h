#pragma once

#include "core/SessionModel.h"

// The largest session a producer builds: nine tracks, each with every ranking (full mix, four
// stems, four stem sets), 20 saved chops with four 16-point lanes, 128 chop frames and a rack
// with every value moved off its default. Fills a session (or the processor) from its defaults.
void fillLoadedSession (SessionModel& session);
