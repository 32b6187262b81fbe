#pragma once

#include "EngineStatusFrame.h"
#include "TripleBuffer.h"

// The engine's one published status record (see TripleBuffer for the threads).
using EngineStatusSnapshot = TripleBuffer<EngineStatusFrame>;
