#include "CaptureIpcVocabulary.h"

namespace TavikCaptureIpc
{
int captureAuthorizationWireValue (int permission) noexcept
{
    return permission >= 0 && permission <= 4 ? permission + 1 : 2;
}
}
