#pragma once
// LibusbBackend: UsbBackend on libusb-1.0. One libusb context per backend with an event thread
// that completes the asynchronous transfers (so every transfer can be cancelled at once from
// another thread). Arrivals and removals come from libusb's hotplug callbacks where the
// platform has them, else from enumerating the bus once a second; either way the listener is
// called on the backend's own watcher thread, never inside a libusb callback.
#include "link/UsbBackend.h"

#include <memory>

class LibusbBackend final : public UsbBackend {
public:
    enum class Discovery {
        Automatic, // hotplug callbacks where libusb has them, else polling
        Polling,   // enumerate the bus once a second
    };

    explicit LibusbBackend(Discovery discovery = Discovery::Automatic);
    // Unwatches, closes every device, stops the event thread and ends the libusb context.
    ~LibusbBackend() override;
    LibusbBackend(const LibusbBackend&) = delete;
    LibusbBackend& operator=(const LibusbBackend&) = delete;

    // Ok when libusb initialised; otherwise every operation reports this status.
    UsbStatus InitStatus() const;
    // True when arrivals and removals come from hotplug callbacks (false: polling).
    bool UsesHotplug() const;

    std::string Name() const override;
    UsbStatus Watch(uint16_t vendorId, uint16_t productId, UsbDeviceListener& listener) override;
    void Unwatch() override;
    std::vector<UsbDeviceDescription> Enumerate(uint16_t vendorId, uint16_t productId) override;
    UsbStatus Open(UsbDeviceKey key) override;
    void Close(UsbDeviceKey key) override;
    UsbStatus FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out) override;
    UsbStatus BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size,
                           size_t& transferred, unsigned timeoutMs, UsbCancellation* cancel) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
