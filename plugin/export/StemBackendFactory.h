#pragma once

#include "shared/stems/StemSeparationBackend.h"

#include <functional>
#include <memory>

namespace StemSeparation
{
// Makes the backend a job separates with: a fresh one for every separation (a full export's, a
// stem job's) or identity query (a stem-cache load's). Null when none can be made.
using BackendFactory = std::function<std::unique_ptr<StemSeparationBackend>()>;
}
