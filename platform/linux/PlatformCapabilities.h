#pragma once

// What this system can do for the optional components. Capture runs through the capture helper on
// the sound server; stem separation through the stem helper and its inference runtime.
namespace PlatformCapabilities
{
    // The system can run the stem-separation helper and its inference runtime.
    bool systemSupportsStemSeparation();

    // The system can capture another application's audio.
    bool systemSupportsProcessCapture();

    // File name of the inference runtime's C library inside its folder.
    const char* inferenceRuntimeLibraryName();

    // File name of the capture helper program inside the product folder.
    const char* captureHelperProgramName();
}
