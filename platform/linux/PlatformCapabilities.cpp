#include "PlatformCapabilities.h"

namespace PlatformCapabilities
{
bool systemSupportsStemSeparation()       { return true; }    // the stem helper and its runtime run here
bool systemSupportsProcessCapture()       { return true; }   // through the sound server (the capture helper)
const char* inferenceRuntimeLibraryName() { return "libopenvino_c.so.2460"; }
const char* captureHelperProgramName()    { return "Tavik Audio Capture"; }
}
