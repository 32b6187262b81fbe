#pragma once

#include "stem_helper/StemHelperRequests.h"

namespace StemSeparation
{
// Reads the plug-in's lines from inputFd and signals requests on "map" and "run"; every other
// line, also one ending in a carriage return, is ignored, and a long one costs no more than reading
// it. Returns when the input ends or fails: the plug-in has let the job go.
//
// Runs on the helper's standard-input reader thread.
void readPluginRequests (int inputFd, StemHelperRequests& requests);
}
