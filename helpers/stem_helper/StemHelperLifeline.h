#pragma once

#include "stem_helper/StemHelperRequests.h"

namespace StemSeparation
{
// Reads the plug-in's lines from inputFd one byte at a time (so nothing is read ahead of a line)
// and signals requests on "map" and "run"; every other line, also one ending in a carriage
// return, is ignored. Returns when the input ends or fails: the plug-in has let the job go.
//
// Runs on the helper's standard-input reader thread.
void readPluginRequests (int inputFd, StemHelperRequests& requests);
}
