#include "PlatformCapabilities.h"

namespace PlatformCapabilities
{
bool systemSupportsStemSeparation()       { return false; }
bool systemSupportsProcessCapture()       { return false; }
const char* inferenceRuntimeLibraryName() { return "libopenvino_c.so.2460"; }
const char* captureHelperProgramName()    { return "Tavik Audio Capture"; }
}
