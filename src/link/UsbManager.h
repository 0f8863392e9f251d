#pragma once
// CUsbManager: watches a UsbBackend for multi-frequency meters (vendor 0x5C3E, product 0x0701).
// For each one that arrives it opens the device, creates and starts a CUsbConnection and posts
// it to the switchboard (WM_SB_USB_DEVICE, wParam 1, lParam = device handle, payload = the
// connection as std::unique_ptr<IConnection>); for each one that goes it posts WM_SB_USB_DEVICE
// with wParam 2 and lParam = the device handle. Both happen on the backend's thread.
//
// The switchboard replaces its manager at every search that includes USB; the backend outlives
// managers and reports every present device again to the new one.
#include "link/UsbBackend.h"
#include "runtime/MessageThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CUsbManager final : public UsbDeviceListener {
public:
    static constexpr uint16_t kVendorId = 0x5C3E;
    static constexpr uint16_t kProductId = 0x0701;

    // One entry of the device list.
    struct DeviceEntry {
        UsbDeviceKey handle = 0;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint8_t interfaceNumber = 0;
        uint8_t alternateSetting = 0;
    };

    explicit CUsbManager(std::shared_ptr<UsbBackend> backend);
    // Ends the watch (no callback runs afterwards) and frees the device list.
    ~CUsbManager();
    CUsbManager(const CUsbManager&) = delete;
    CUsbManager& operator=(const CUsbManager&) = delete;

    // Starts watching for meters on behalf of `boardThread`; true when the backend accepted.
    // A false answer is no error shown anywhere: the search then finds no USB meter.
    bool Init(ThreadId boardThread);
    bool Initialised() const { return initialised_; }
    ThreadId BoardThread() const { return boardThread_; }
    const std::shared_ptr<UsbBackend>& Backend() const { return backend_; }

    std::vector<DeviceEntry> Devices() const;
    // The devices whose connection was handed to the switchboard.
    std::vector<UsbDeviceKey> Handles() const;

    // The backend's callbacks (attach and detach).
    bool OnDeviceArrived(const UsbDeviceDescription& device) override;
    void OnDeviceRemoved(UsbDeviceKey key) override;

private:
    void Forget(UsbDeviceKey key);

    std::shared_ptr<UsbBackend> backend_;
    std::atomic<ThreadId> boardThread_{0};
    std::atomic<bool> initialised_{false};
    mutable std::mutex mutex_; // devices_ and handles_
    std::vector<DeviceEntry> devices_;
    std::vector<UsbDeviceKey> handles_;
};
