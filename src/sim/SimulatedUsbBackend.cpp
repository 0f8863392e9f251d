/*
 * Simulates a USB bus with a map of plugged devices, a queue of arrivals and removals, and two
 * threads. Plug and Unplug change the map and queue an event, which the dispatcher thread, running
 * from Watch to Unwatch, passes to the listener. BulkTransfer hands bytes to a device model or
 * waits for its answer, and passes a model that unplugged itself to RemoveUnplugged, which may
 * leave a new Plug to the replugger thread. The bus mutex guards the map, queue and listener, and
 * each device's mutex guards its model and flags; the backend takes them one after the other, not
 * nested.
 */
#include "sim/SimulatedUsbBackend.h"

#include <algorithm>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

constexpr uint8_t kInAddress = 0x81;
constexpr uint8_t kOutAddress = 0x02;
constexpr uint16_t kPacketSize = 64;

// An id of 0 in the filter matches any device.
bool Matches(const UsbDeviceDescription& d, uint16_t vendorId, uint16_t productId)
{
    return (vendorId == 0 || d.vendorId == vendorId) && (productId == 0 || d.productId == productId);
}

} // namespace

// Held by shared_ptr, so a transfer or a queued event can go on using a device that Unplug has
// already taken out of the map. The const members are read without the lock.
struct SimulatedUsbBackend::Device {
    Device(UsbDeviceDescription d, bool deny, PryneDeviceConfig config)
        : description(std::move(d)), denyAccess(deny), model(std::move(config), PryneDevice::Clock::now())
    {
    }

    const UsbDeviceDescription description;
    const bool denyAccess;

    std::mutex mutex; // everything below
    std::condition_variable changed;
    PryneDevice model;
    std::string inbox; // answer bytes that fell due and were not read yet
    bool plugged = true;
    // Handles open on it: closing a stale handle (a connection that let go late) leaves a newer
    // one working, as with a real bus.
    int open = 0;
    bool taken = false; // the current listener took it
};

struct SimulatedUsbBackend::Bus {
    struct Event {
        bool arrived;
        std::shared_ptr<Device> device;
        std::chrono::steady_clock::time_point due; // when it is reported
    };

    mutable std::mutex mutex; // devices, queue, listener, filter
    std::condition_variable_any queueChanged;
    std::map<UsbDeviceKey, std::shared_ptr<Device>> devices;
    std::deque<Event> queue;
    UsbDeviceListener* listener = nullptr;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::chrono::milliseconds arrivalDelay{0};
    std::jthread dispatcher;

    // Devices a step fault disconnected, to plug in again when due.
    struct Replug {
        std::chrono::steady_clock::time_point due;
        PryneDeviceConfig config;
        PlugOptions options;
    };
    std::mutex replugMutex; // replugs
    std::condition_variable_any replugChanged;
    std::vector<Replug> replugs;
    std::jthread replugger; // ends before the rest goes (reset first by the backend)

    void Enqueue(bool arrived, std::shared_ptr<Device> device)
    {
        {
            std::lock_guard lock(mutex);
            // Without a listener the event is dropped. Nothing is lost, since Watch queues an
            // arrival for each device already present.
            if (!listener)
                return;
            const auto now = std::chrono::steady_clock::now();
            queue.push_back({arrived, std::move(device), arrived ? now + arrivalDelay : now});
        }
        queueChanged.notify_all();
    }

    // Takes one event at a time and calls the listener with no lock held, so the listener may open
    // the device from its callback. It must not call Watch or Unwatch there, as they would join
    // the thread they run on.
    void Dispatch(std::stop_token stop)
    {
        for (;;) {
            Event event;
            UsbDeviceListener* target = nullptr;
            {
                std::unique_lock lock(mutex);
                if (!queueChanged.wait(lock, stop, [this] { return !queue.empty(); }))
                    return;
                // Events keep their order: a removal waits behind an arrival still due.
                const auto due = queue.front().due;
                // The predicate stays false so that newly queued events do not end the wait early;
                // only the due time or a stop does. With a delay of 300 ms, a device plugged in at
                // 0 and pulled out at 100 has its removal held until 300. The arrival is then
                // skipped as no longer plugged, and the removal finds it not taken, so the
                // listener hears of neither.
                queueChanged.wait_until(lock, stop, due, [] { return false; });
                if (stop.stop_requested())
                    return;
                event = std::move(queue.front());
                queue.pop_front();
                // Stays valid outside the lock, because Unwatch joins this thread before it clears
                // the listener.
                target = listener;
                if (!Matches(event.device->description, vendorId, productId))
                    continue;
            }
            Device& device = *event.device;
            if (event.arrived) {
                {
                    std::lock_guard lock(device.mutex);
                    // A device plugged in just as Watch collects the present ones can be queued
                    // twice; `taken` stops a second report once the listener took it.
                    if (!device.plugged || device.taken)
                        continue;
                }
                const bool taken = target->OnDeviceArrived(device.description);
                std::lock_guard lock(device.mutex);
                device.taken = taken;
            } else {
                bool wasTaken = false;
                {
                    std::lock_guard lock(device.mutex);
                    wasTaken = device.taken;
                    device.taken = false;
                }
                // A listener hears only of the removal of devices it took.
                if (wasTaken)
                    target->OnDeviceRemoved(device.description.key);
            }
        }
    }
};

SimulatedUsbBackend::SimulatedUsbBackend() : bus_(std::make_unique<Bus>()) {}

SimulatedUsbBackend::~SimulatedUsbBackend()
{
    // The replugger calls Plug, so it has to end before the bus is torn down.
    if (bus_->replugger.joinable()) {
        bus_->replugger.request_stop();
        bus_->replugger.join();
    }
    Unwatch();
}

// Takes the device's lock itself, so callers must have released it.
void SimulatedUsbBackend::RemoveUnplugged(UsbDeviceKey key, const std::shared_ptr<Device>& device)
{
    bool comesBack = false;
    PryneDeviceConfig config;
    {
        std::lock_guard lock(device->mutex);
        comesBack = device->model.ComesBack();
        if (comesBack)
            config = device->model.Config(); // its step fault counts go with it
    }
    // Two transfers may both notice that the model is gone. Unplug succeeds for only one of them,
    // so the device is scheduled to return once.
    if (!Unplug(key) || !comesBack)
        return;
    PlugOptions options;
    options.vendorId = device->description.vendorId;
    options.productId = device->description.productId;
    options.denyAccess = device->denyAccess;
    std::lock_guard start(bus_->replugMutex);
    bus_->replugs.push_back({std::chrono::steady_clock::now() + kStepFaultReplugDelay, std::move(config), options});
    bus_->replugChanged.notify_all();
    if (bus_->replugger.joinable())
        return;
    // Started under the lock: it takes the list only once this call let go of it.
    bus_->replugger = std::jthread([this](std::stop_token stop) {
        std::unique_lock lock(bus_->replugMutex);
        while (!stop.stop_requested()) {
            if (bus_->replugs.empty()) {
                bus_->replugChanged.wait(lock, stop, [this] { return !bus_->replugs.empty(); });
                continue;
            }
            auto first = std::min_element(bus_->replugs.begin(), bus_->replugs.end(),
                                          [](const Bus::Replug& a, const Bus::Replug& b) { return a.due < b.due; });
            if (std::chrono::steady_clock::now() < first->due) {
                // Copied because the wait releases the lock, and a push_back meanwhile may move
                // the list's elements.
                const auto due = first->due;
                // A new entry need not end this wait: each is due the same delay after it was
                // added, so it cannot be due before this one.
                bus_->replugChanged.wait_until(lock, stop, due, [] { return false; });
                continue;
            }
            Bus::Replug replug = std::move(*first);
            bus_->replugs.erase(first);
            // Plug runs without the list's lock, so other devices can be scheduled meanwhile. The
            // entry was moved out and erased first, as the iterator may not outlive the lock.
            lock.unlock();
            Plug(std::move(replug.config), replug.options);
            lock.lock();
        }
    });
}

std::string SimulatedUsbBackend::Name() const { return "simulated"; }

std::shared_ptr<SimulatedUsbBackend::Device> SimulatedUsbBackend::Find(UsbDeviceKey key) const
{
    std::lock_guard lock(bus_->mutex);
    auto it = bus_->devices.find(key);
    return it == bus_->devices.end() ? nullptr : it->second;
}

UsbDeviceKey SimulatedUsbBackend::Plug(PryneDeviceConfig config, PlugOptions options)
{
    UsbDeviceDescription description;
    description.key = NextUsbDeviceKey();
    description.vendorId = options.vendorId;
    description.productId = options.productId;
    description.location = "simulated bus port " + std::to_string(description.key);
    auto device = std::make_shared<Device>(description, options.denyAccess, std::move(config));
    {
        // The device enters the map before its arrival is queued, so a listener that opens it at
        // once finds it. Its key is newly drawn, also for a device that comes back.
        std::lock_guard lock(bus_->mutex);
        bus_->devices.emplace(description.key, device);
    }
    bus_->Enqueue(true, device);
    return description.key;
}

bool SimulatedUsbBackend::Unplug(UsbDeviceKey key)
{
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(bus_->mutex);
        auto it = bus_->devices.find(key);
        if (it == bus_->devices.end())
            return false;
        device = it->second;
        bus_->devices.erase(it);
    }
    {
        std::lock_guard lock(device->mutex);
        device->plugged = false;
        // Clearing the flags and waking the waiters makes a blocked read return NoDevice; that
        // read holds its own reference to the device.
        device->open = 0;
    }
    device->changed.notify_all();
    bus_->Enqueue(false, device);
    return true;
}

bool SimulatedUsbBackend::WithDevice(UsbDeviceKey key, const std::function<void(PryneDevice&)>& visit)
{
    auto device = Find(key);
    if (!device)
        return false;
    {
        // The device's mutex is not recursive, so `visit` must not call backend methods that lock
        // this same device.
        std::lock_guard lock(device->mutex);
        visit(device->model);
    }
    device->changed.notify_all();
    return true;
}

void SimulatedUsbBackend::SetArrivalDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(bus_->mutex);
    // Applies to events queued from now on; those already in the queue keep their due time.
    bus_->arrivalDelay = delay;
}

std::vector<UsbDeviceKey> SimulatedUsbBackend::Plugged() const
{
    std::vector<UsbDeviceKey> keys;
    std::lock_guard lock(bus_->mutex);
    for (const auto& [key, device] : bus_->devices)
        keys.push_back(key);
    return keys;
}

UsbStatus SimulatedUsbBackend::Watch(uint16_t vendorId, uint16_t productId, UsbDeviceListener& listener)
{
    Unwatch();
    std::vector<std::shared_ptr<Device>> present;
    {
        // The listener is set and the present devices are collected under one lock, so a device
        // plugged in around this moment is either collected here or finds the listener set. The
        // arrivals are queued afterwards, since Enqueue drops events while there is no listener.
        std::lock_guard lock(bus_->mutex);
        bus_->listener = &listener;
        bus_->vendorId = vendorId;
        bus_->productId = productId;
        for (const auto& [key, device] : bus_->devices)
            present.push_back(device);
    }
    Bus* bus = bus_.get();
    bus_->dispatcher = std::jthread([bus](std::stop_token stop) { bus->Dispatch(stop); });
    for (auto& device : present)
        bus_->Enqueue(true, device);
    return UsbStatus::Ok;
}

void SimulatedUsbBackend::Unwatch()
{
    // Joining first guarantees that no callback is running or can follow once this returns.
    if (bus_->dispatcher.joinable()) {
        bus_->dispatcher.request_stop();
        bus_->dispatcher.join();
    }
    std::vector<std::shared_ptr<Device>> devices;
    {
        std::lock_guard lock(bus_->mutex);
        bus_->listener = nullptr;
        bus_->queue.clear();
        for (const auto& [key, device] : bus_->devices)
            devices.push_back(device);
    }
    for (auto& device : devices) {
        {
            std::lock_guard lock(device->mutex);
            device->taken = false;
            // Counts as closing every handle: reads still waiting wake up and return NoDevice.
            device->open = 0;
        }
        device->changed.notify_all();
    }
}

std::vector<UsbDeviceDescription> SimulatedUsbBackend::Enumerate(uint16_t vendorId, uint16_t productId)
{
    std::vector<UsbDeviceDescription> found;
    std::lock_guard lock(bus_->mutex);
    for (const auto& [key, device] : bus_->devices)
        if (Matches(device->description, vendorId, productId))
            found.push_back(device->description);
    return found;
}

UsbStatus SimulatedUsbBackend::Open(UsbDeviceKey key)
{
    auto device = Find(key);
    if (!device)
        return UsbStatus::NoDevice;
    if (device->denyAccess)
        return UsbStatus::AccessDenied;
    std::lock_guard lock(device->mutex);
    ++device->open;
    return UsbStatus::Ok;
}

void SimulatedUsbBackend::Close(UsbDeviceKey key)
{
    if (auto device = Find(key)) {
        {
            std::lock_guard lock(device->mutex);
            // The count may already be 0, because Unwatch resets it while handles are still held.
            // With two handles open, closing the stale one leaves 1 and transfers go on; closing
            // the last ends a waiting read.
            if (device->open > 0)
                --device->open;
        }
        device->changed.notify_all();
    }
}

// Both pipes are reset first, so a caller that gets NoDevice is not left with old addresses.
UsbStatus SimulatedUsbBackend::FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out)
{
    in = {};
    out = {};
    if (!Find(key))
        return UsbStatus::NoDevice;
    in = {kInAddress, kPacketSize, UsbPipe::kTypeBulk, UsbPipe::kDirectionIn, 0};
    out = {kOutAddress, kPacketSize, UsbPipe::kTypeBulk, UsbPipe::kDirectionOut, 0};
    return UsbStatus::Ok;
}

// The pipe's address picks the direction. A write hands the model all its bytes at once, so the
// time-out and the cancellation matter only to reads. `transferred` is kept up to date also when a
// read ends early.
UsbStatus SimulatedUsbBackend::BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size,
                                            size_t& transferred, unsigned timeoutMs, UsbCancellation* cancel)
{
    using Clock = PryneDevice::Clock;
    transferred = 0;
    auto device = Find(key);
    if (!device)
        return UsbStatus::NoDevice;
    if (pipe.address == kOutAddress) {
        bool gone = false;
        {
            std::lock_guard lock(device->mutex);
            if (!device->plugged || device->open == 0)
                return UsbStatus::NoDevice;
            // As the model drops what the host did not wait for when a command comes, the bus
            // drops the bytes of that answer it already carried and nobody read.
            device->inbox.clear();
            device->model.Receive(data, size, Clock::now());
            transferred = size;
            // Noted under the lock but acted on after it, since RemoveUnplugged locks the same
            // mutex. The write still reports Ok, because its bytes were taken.
            gone = device->model.Unplugged();
        }
        device->changed.notify_all(); // a waiting read has an answer to look forward to
        if (gone)
            RemoveUnplugged(key, device); // pulled out as the bytes went in
        return UsbStatus::Ok;
    }
    if (pipe.address != kInAddress)
        return UsbStatus::NotFound;

    bool cancelled = false;
    // Armed before the device is locked, because the callback takes that lock. It sets the flag
    // under the lock, so the read loop cannot miss it between its check and its wait.
    if (cancel && !cancel->Arm([&device, &cancelled] {
            std::lock_guard lock(device->mutex);
            cancelled = true;
            device->changed.notify_all();
        }))
        return UsbStatus::Cancelled;
    UsbStatus status = UsbStatus::Timeout;
    bool unpluggedItself = false;
    {
        std::unique_lock lock(device->mutex);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto now = Clock::now();
            // Bytes that are due are moved before any reason to stop is checked, so they reach the
            // caller even when the device is gone or the read was cancelled. If 20 of 64 bytes
            // have come by the deadline, the result is Timeout with `transferred` at 20. A
            // time-out of 0 makes a single pass.
            device->inbox += device->model.TakeOutput(now);
            const size_t take = std::min(size - transferred, device->inbox.size());
            std::copy_n(device->inbox.begin(), take, data + transferred);
            // What does not fit stays for the next read: of 100 bytes in the inbox, a 64-byte read
            // leaves 36.
            device->inbox.erase(0, take);
            transferred += take;
            if (transferred == size) {
                status = UsbStatus::Ok;
                break;
            }
            if (device->model.Unplugged()) {
                unpluggedItself = true;
                status = UsbStatus::NoDevice;
                break;
            }
            if (!device->plugged || device->open == 0) {
                status = UsbStatus::NoDevice;
                break;
            }
            if (cancelled) {
                status = UsbStatus::Cancelled;
                break;
            }
            if (now >= deadline)
                break;
            // Sleeps until the next answer byte falls due or the deadline, whichever is earlier:
            // with 500 ms left and output due in 20, it wakes after 20. Other changes come through
            // `changed`, and a needless wake only repeats the checks.
            auto wake = deadline;
            if (auto next = device->model.NextOutputTime())
                wake = std::min(wake, *next);
            device->changed.wait_until(lock, wake);
        }
    }
    // The callback refers to locals of this call, so it is disarmed before they go out of scope,
    // and with the device's lock released.
    if (cancel)
        cancel->Disarm();
    if (unpluggedItself)
        RemoveUnplugged(key, device);
    return status;
}
