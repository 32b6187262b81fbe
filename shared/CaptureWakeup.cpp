/*
 * Keeps a wake-up as an eventfd count: notify adds one and drain resets it to zero, so several
 * notifies before a drain merge into one; neither call blocks.
 */
#include "CaptureWakeup.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CaptureWakeup::CaptureWakeup()
    : handle (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CaptureWakeup::~CaptureWakeup()
{
    if (handle >= 0)
        ::close (handle);
}

void CaptureWakeup::notify() noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (handle, &one, sizeof (one));
}

void CaptureWakeup::drain() noexcept
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto got = ::read (handle, &count, sizeof (count));
}
