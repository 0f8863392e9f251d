/*
 * Holds what backends share: device keys, status texts and a cancel mark that one thread sets to
 * end another's transfer.
 */
#include "link/UsbBackend.h"

#include <atomic>
#include <utility>

UsbDeviceKey NextUsbDeviceKey()
{
    // Counting starts at 1, which leaves 0 free to mean no key.
    static std::atomic<UsbDeviceKey> next{1};
    return next.fetch_add(1);
}

const char* UsbStatusText(UsbStatus status)
{
    switch (status) {
    case UsbStatus::Ok: return "ok";
    case UsbStatus::Timeout: return "timed out";
    case UsbStatus::Cancelled: return "cancelled";
    case UsbStatus::NoDevice: return "no such device";
    case UsbStatus::AccessDenied: return "access denied";
    case UsbStatus::Busy: return "device busy";
    case UsbStatus::NotFound: return "not found";
    case UsbStatus::NotSupported: return "not supported";
    case UsbStatus::Io: return "input/output error";
    }
    return "unknown error";
}

void UsbCancellation::Cancel()
{
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Run under the lock so that Disarm cannot return while the hook still runs.
    if (onCancel_)
        onCancel_();
}

// Clears the mark only; an armed hook stays until Disarm.
void UsbCancellation::Reset()
{
    std::lock_guard lock(mutex_);
    cancelled_ = false;
}

bool UsbCancellation::IsCancelled() const
{
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Test and store happen under one lock, so a Cancel either comes first and makes this fail, or
// comes later and finds the hook. The hook must not call back into this object, as the mutex is
// not recursive.
bool UsbCancellation::Arm(std::function<void()> onCancel)
{
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return false;
    onCancel_ = std::move(onCancel);
    return true;
}

void UsbCancellation::Disarm()
{
    std::lock_guard lock(mutex_);
    onCancel_ = nullptr;
}
