#pragma once

// Wakes a thread that waits in poll: any thread calls notify, the waiting thread polls getHandle
// for reading and drains it when it is readable. An eventfd: one descriptor, never full.
class CaptureWakeup
{
public:
    CaptureWakeup();
    ~CaptureWakeup();

    CaptureWakeup (const CaptureWakeup&) = delete;
    CaptureWakeup& operator= (const CaptureWakeup&) = delete;

    bool isValid() const noexcept   { return handle >= 0; }
    int getHandle() const noexcept  { return handle; }

    void notify() noexcept;
    void drain() noexcept;

private:
    int handle = -1;
};
