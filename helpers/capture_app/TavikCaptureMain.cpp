#include "TavikCaptureApplication.h"

// The framework's application main, written out: its start-up macro is refused in a build that
// also carries the plug-in's definitions.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new TavikCapture::TavikCaptureApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
