// TavikStemSeparation: the plug-in starts it once for every stem separation; it separates with the
// Demucs model in-process and ends after the one job.
#include "stem_helper/DemucsOpenVinoBackend.h"
#include "stem_helper/StemHelperProgram.h"

#include "StemHelperBuildIdentifier.h"

int main (int argc, char* argv[])
{
    using namespace StemSeparation;

    runStemHelper (argc, argv, stemHelperBuildIdentifier, [] (const DemucsBackendConfig& config)
    {
        auto backend = std::make_unique<DemucsOpenVinoBackend> (config);
        auto* demucs = backend.get();
        return StemJobBackend { std::move (backend), [demucs] { return demucs->lastError; } };
    });
}
