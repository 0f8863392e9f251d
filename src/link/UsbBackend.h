#pragma once
// UsbBackend: what the program needs from a USB library. It reports the devices of one vendor
// and product as they arrive and go, opens (claims) one, finds the first bulk IN and the first
// bulk OUT pipe of its active configuration, and moves bytes over them with a time-out that a
// second thread can cut short. LibusbBackend talks to real hardware; the simulator's
// SimulatedUsbBackend runs device models in-process behind the same interface.
//
// Device keys are unique within the process (every backend takes them from NextUsbDeviceKey),
// are never 0 and are never reused, so a key names one device between its arrival and its
// removal even when several backends run side by side.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using UsbDeviceKey = uintptr_t;

// A fresh device key (thread-safe).
UsbDeviceKey NextUsbDeviceKey();

enum class UsbStatus : int {
    Ok = 0,
    Timeout,      // the time-out passed (the bytes moved until then are still reported)
    Cancelled,    // ended early through a UsbCancellation
    NoDevice,     // the device is gone (or its key is unknown)
    AccessDenied, // the system refused to open the device: no permission
    Busy,         // another program or driver holds the interface
    NotFound,     // no such pipe, interface or configuration
    NotSupported,
    Io,           // any other failure of the library or the bus
};

// A short English text for diagnostics ("timed out", "access denied", ...).
const char* UsbStatusText(UsbStatus status);

struct UsbDeviceDescription {
    UsbDeviceKey key = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    std::string location; // bus and port path for messages, e.g. "bus 1 port 1.4"
};

struct UsbPipe {
    static constexpr uint8_t kDirectionIn = 1;
    static constexpr uint8_t kDirectionOut = 2;
    static constexpr uint8_t kTypeBulk = 2;

    uint8_t address = 0;        // endpoint address; bit 7 set for IN
    uint16_t maxPacketSize = 0;
    uint8_t type = 0;           // endpoint transfer type (2 = bulk)
    uint8_t direction = 0;      // 1 IN, 2 OUT, 0 none
    uint32_t interval = 0;

    bool IsValid() const { return direction != 0; }
};

// Lets another thread end a transfer at once. The waiting side arms it with what ends its
// transfer; Cancel runs that (or, when nothing is armed yet, makes the next Arm fail) and stays
// in force until Reset.
class UsbCancellation {
public:
    UsbCancellation() = default;
    UsbCancellation(const UsbCancellation&) = delete;
    UsbCancellation& operator=(const UsbCancellation&) = delete;

    void Cancel();
    void Reset();
    bool IsCancelled() const;

    // For backends: `onCancel` runs (on the cancelling thread) if Cancel comes before Disarm.
    // False, and nothing armed, when Cancel came first.
    bool Arm(std::function<void()> onCancel);
    // After Disarm returns, `onCancel` is not running and will not run.
    void Disarm();

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> onCancel_;
};

// Told of devices by a backend's own thread. Calls for one backend never overlap.
class UsbDeviceListener {
public:
    // A matching device is present: answer true to take it (then it stays known until it is
    // removed or Unwatch), false to decline it.
    virtual bool OnDeviceArrived(const UsbDeviceDescription& device) = 0;
    // A device reported by OnDeviceArrived and taken is gone.
    virtual void OnDeviceRemoved(UsbDeviceKey key) = 0;

protected:
    ~UsbDeviceListener() = default;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;

    // A short name for messages ("libusb", "simulated").
    virtual std::string Name() const = 0;

    // Starts reporting devices with these ids (0 = any) to `listener`: first every one present,
    // then arrivals and removals, until Unwatch. A second Watch replaces the first (devices are
    // then reported again). Anything but Ok means nothing will be reported.
    virtual UsbStatus Watch(uint16_t vendorId, uint16_t productId, UsbDeviceListener& listener) = 0;
    // Stops reporting and closes every device opened since Watch. When it returns, no listener
    // call runs or will run. Transfers still running end with NoDevice.
    virtual void Unwatch() = 0;

    // The devices with these ids (0 = any) present now, without opening them. Keys are those
    // of reported devices, 0 for others.
    virtual std::vector<UsbDeviceDescription> Enumerate(uint16_t vendorId, uint16_t productId) = 0;

    // Opens a reported device and claims the interface(s) carrying the pipes FindBulkPipes
    // answers (a kernel driver bound to one is detached while it is claimed). AccessDenied
    // when the system refuses for want of permission.
    virtual UsbStatus Open(UsbDeviceKey key) = 0;
    // Releases the interface and closes the device; transfers still running end first.
    virtual void Close(UsbDeviceKey key) = 0;

    // The first bulk IN and the first bulk OUT pipe of the device's active configuration
    // (interfaces in order, each with its active alternate setting).
    virtual UsbStatus FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out) = 0;

    // One bulk transfer on `pipe` (its direction decides read or write) of at most `size`
    // bytes, waiting up to `timeoutMs`, or until `cancel` (may be null) is cancelled.
    // `transferred` always reports the bytes that moved, also on a time-out or a cancel.
    virtual UsbStatus BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size,
                                   size_t& transferred, unsigned timeoutMs,
                                   UsbCancellation* cancel) = 0;
};
