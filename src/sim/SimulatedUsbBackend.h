#pragma once
// SimulatedUsbBackend: a USB bus in the process with multi-frequency device models plugged into
// it, behind the same UsbBackend interface as libusb. Devices are plugged and unplugged at run
// time; arrivals and removals reach the listener on the backend's own thread, as hotplug events
// do. Bulk reads wait for the model's answer bytes as they fall due, end early on a cancel, and
// report what moved on a time-out. A model that unplugs itself (its unplug fault) is removed
// like a device pulled out of its socket; one that a step fault disconnected is plugged in
// again (as a new device, its fault counts kept) kStepFaultReplugDelay later.
#include "link/UsbBackend.h"
#include "sim/PryneDevice.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class SimulatedUsbBackend final : public UsbBackend {
public:
    struct PlugOptions {
        uint16_t vendorId = 0x5C3E;
        uint16_t productId = 0x0701;
        bool denyAccess = false; // Open answers AccessDenied, as without a udev rule
    };

    SimulatedUsbBackend();
    ~SimulatedUsbBackend() override;
    SimulatedUsbBackend(const SimulatedUsbBackend&) = delete;
    SimulatedUsbBackend& operator=(const SimulatedUsbBackend&) = delete;

    // Plugs in a new device; its key.
    UsbDeviceKey Plug(PryneDeviceConfig config, PlugOptions options);
    UsbDeviceKey Plug(PryneDeviceConfig config) { return Plug(std::move(config), PlugOptions{}); }
    // Pulls a device out; false when no such device is plugged in.
    bool Unplug(UsbDeviceKey key);
    // Runs `visit` on the device model under its lock; false when no such device is plugged in.
    bool WithDevice(UsbDeviceKey key, const std::function<void(PryneDevice&)>& visit);
    std::vector<UsbDeviceKey> Plugged() const;
    // How long the bus takes to report a device after it is plugged in or a watch starts (a
    // real device needs a few hundred milliseconds to enumerate, more on a loaded machine).
    // 0 by default: reported at once.
    void SetArrivalDelay(std::chrono::milliseconds delay);

    std::string Name() const override;
    UsbStatus Watch(uint16_t vendorId, uint16_t productId, UsbDeviceListener& listener) override;
    void Unwatch() override;
    std::vector<UsbDeviceDescription> Enumerate(uint16_t vendorId, uint16_t productId) override;
    UsbStatus Open(UsbDeviceKey key) override;
    void Close(UsbDeviceKey key) override;
    UsbStatus FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out) override;
    UsbStatus BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size,
                           size_t& transferred, unsigned timeoutMs, UsbCancellation* cancel) override;

    struct Device;
    struct Bus;

private:
    std::shared_ptr<Device> Find(UsbDeviceKey key) const;
    // Pulls out a device whose model unplugged itself; plugs it in again later when a step
    // fault did it.
    void RemoveUnplugged(UsbDeviceKey key, const std::shared_ptr<Device>& device);

    std::unique_ptr<Bus> bus_;
};
