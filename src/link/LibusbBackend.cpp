/*
 * Tracks USB devices and runs blocking bulk transfers on top of libusb's asynchronous ones.
 * Arrivals and departures, queued by the hotplug callback or found by polling, pass through
 * HandleArrival and HandleDeparture on the watcher thread, which keep the key-to-device map and
 * tell the listener. Open, Close and BulkTransfer look a key up in that map and then work under
 * the device's own mutex. A transfer is submitted by the caller, completed by the event thread and
 * awaited by the caller, so the event thread has to outlive each open handle.
 */
#include "link/LibusbBackend.h"

#include "link/LibusbPipes.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

UsbStatus StatusOf(int libusbError)
{
    switch (libusbError) {
    case LIBUSB_SUCCESS: return UsbStatus::Ok;
    case LIBUSB_ERROR_ACCESS: return UsbStatus::AccessDenied;
    case LIBUSB_ERROR_NO_DEVICE: return UsbStatus::NoDevice;
    case LIBUSB_ERROR_BUSY: return UsbStatus::Busy;
    case LIBUSB_ERROR_NOT_FOUND: return UsbStatus::NotFound;
    case LIBUSB_ERROR_NOT_SUPPORTED: return UsbStatus::NotSupported;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::Timeout;
    // The remaining libusb errors, such as a stalled pipe, an overflow or lack of memory, are
    // reported as Io.
    default: return UsbStatus::Io;
    }
}

// An id of 0 is a wildcard: 0 and 0 match every device, while a vendor id with product id 0
// matches all products of that vendor.
bool Matches(const libusb_device_descriptor& d, uint16_t vendorId, uint16_t productId)
{
    return (vendorId == 0 || d.idVendor == vendorId) && (productId == 0 || d.idProduct == productId);
}

// Bus 1 with port numbers 2 and 4 gives "bus 1 port 2.4". A root hub has no port numbers, and an
// error gives a negative count; in both cases the loop is skipped and the text is just "bus 1".
std::string LocationOf(libusb_device* device)
{
    std::string text = "bus " + std::to_string(libusb_get_bus_number(device));
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? " port " : ".") + std::to_string(ports[i]);
    return text;
}

// The pipes of the device's active configuration (libusb reads them from cached descriptors,
// no bus traffic).
UsbStatus ActivePipes(libusb_device* device, BulkPipesFound& found)
{
    libusb_config_descriptor* config = nullptr;
    // Fails with LIBUSB_ERROR_NOT_FOUND when the device is in the unconfigured state; `found` then
    // keeps what the caller put in it.
    const int r = libusb_get_active_config_descriptor(device, &config);
    if (r != LIBUSB_SUCCESS)
        return StatusOf(r);
    found = FindBulkPipesIn(*config);
    libusb_free_config_descriptor(config);
    return UsbStatus::Ok;
}

// The description of a device that is not open yet: ids, location and the interface that
// carries its bulk pipes (the first interface when it has none).
UsbDeviceDescription Describe(libusb_device* device, const libusb_device_descriptor& d)
{
    // The key is not set here; HandleArrival and Enumerate fill it in for the devices they track.
    UsbDeviceDescription description;
    description.vendorId = d.idVendor;
    description.productId = d.idProduct;
    description.location = LocationOf(device);
    BulkPipesFound pipes;
    if (ActivePipes(device, pipes) == UsbStatus::Ok && !pipes.interfaces.empty()) {
        description.interfaceNumber = pipes.interfaces.front();
    } else {
        // ActivePipes has already freed its descriptor, so the configuration is read again for
        // this fallback. If that fails too, or there is no interface, interfaceNumber keeps its
        // default.
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(device, &config) == LIBUSB_SUCCESS && config) {
            if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0)
                description.interfaceNumber = config->interface[0].altsetting[0].bInterfaceNumber;
            libusb_free_config_descriptor(config);
        }
    }
    return description;
}

// The rendezvous of one asynchronous transfer: the event thread marks it done.
struct TransferSync {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// Runs on a thread that handles libusb events. It notifies with the mutex held because the
// TransferSync lives on the stack of BulkTransfer: the waiter cannot leave and destroy it before
// notify_all has returned.
void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer)
{
    auto* sync = static_cast<TransferSync*>(transfer->user_data);
    std::lock_guard lock(sync->mutex);
    sync->done = true;
    sync->cv.notify_all();
}

// One reported device. The libusb_device stays referenced while the entry lives.
struct LibusbDevice {
    libusb_device* device = nullptr;
    UsbDeviceDescription description;

    std::mutex mutex; // handle and inFlight
    std::condition_variable idle;
    libusb_device_handle* handle = nullptr;
    // Filled by Open and emptied by CloseHandle, or by Open itself when one of its claims fails.
    std::vector<uint8_t> claimed; // the interfaces held while the handle is open
    // Set while CloseHandle waits with the mutex released; BulkTransfer then refuses new
    // transfers, so inFlight can only shrink.
    bool closing = false;
    std::vector<libusb_transfer*> inFlight;

    // Takes over one reference to `d`, which the destructor gives back after the handle is closed.
    LibusbDevice(libusb_device* d, UsbDeviceDescription desc) : device(d), description(std::move(desc)) {}
    ~LibusbDevice()
    {
        CloseHandle();
        libusb_unref_device(device);
    }

    // Ends the transfers that still run, then releases the interface and closes the handle.
    void CloseHandle()
    {
        // The wait below releases this lock, which lets each BulkTransfer remove its transfer from
        // inFlight and signal `idle`. The handle must stay open until then, since the transfers
        // still refer to it.
        std::unique_lock lock(mutex);
        if (!handle)
            return;
        closing = true;
        for (libusb_transfer* t : inFlight)
            libusb_cancel_transfer(t);
        // Cancelled transfers complete on the event thread within milliseconds.
        idle.wait_for(lock, 3s, [this] { return inFlight.empty(); });
        // Interfaces are released before the close, as libusb asks; with auto-detach on, this is
        // also the moment a kernel driver gets its interface back.
        for (uint8_t number : claimed)
            libusb_release_interface(handle, number);
        claimed.clear();
        libusb_close(handle);
        handle = nullptr;
        closing = false;
    }
};

} // namespace

struct LibusbBackend::Impl {
    libusb_context* context = nullptr;
    UsbStatus initStatus = UsbStatus::NotSupported;
    bool hotplug = false;

    std::atomic<bool> eventsRunning{false};
    std::thread eventThread;

    std::mutex mutex; // devices, declined, queue
    std::map<UsbDeviceKey, std::shared_ptr<LibusbDevice>> devices;
    std::vector<libusb_device*> declined; // referenced; not offered again until they go
    std::deque<std::pair<bool, libusb_device*>> queue; // (arrived, referenced device)
    std::condition_variable_any queueChanged;

    std::mutex watchMutex; // serialises Watch and Unwatch
    // Borrowed, so it must outlive the watch. The listener and the two ids are set before the
    // watcher thread starts, and the listener is cleared after that thread is joined, so the
    // thread reads them without a lock.
    UsbDeviceListener* listener = nullptr;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    libusb_hotplug_callback_handle hotplugHandle = 0;
    bool hotplugRegistered = false;
    std::jthread watcher;

    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event,
                                     void* user)
    {
        // Only queue here: libusb forbids most device calls inside its callbacks.
        auto* self = static_cast<Impl*>(user);
        // libusb guarantees the pointer just for the duration of the callback; this reference
        // keeps the device alive in the queue and passes to whoever takes the entry out.
        libusb_ref_device(device);
        {
            std::lock_guard lock(self->mutex);
            self->queue.emplace_back(event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED, device);
        }
        self->queueChanged.notify_all();
        return 0;
    }

    // Returns shared ownership, so a device erased from the map during an operation lives on until
    // that operation lets go of it. An unknown key gives null.
    std::shared_ptr<LibusbDevice> Find(UsbDeviceKey key)
    {
        std::lock_guard lock(mutex);
        auto it = devices.find(key);
        return it == devices.end() ? nullptr : it->second;
    }

    // The caller holds `mutex`. Devices are compared by address, which works because each known
    // entry holds a reference and its address cannot be reused meanwhile.
    bool IsKnown(libusb_device* device)
    {
        for (const auto& [key, entry] : devices)
            if (entry->device == device)
                return true;
        return std::find(declined.begin(), declined.end(), device) != declined.end();
    }

    // Takes over the caller's reference to `device`.
    void HandleArrival(libusb_device* device)
    {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(device, &d) != LIBUSB_SUCCESS || !Matches(d, vendorId, productId)) {
            libusb_unref_device(device);
            return;
        }
        std::shared_ptr<LibusbDevice> entry;
        {
            std::lock_guard lock(mutex);
            // Duplicates are normal: Poll offers every present device each time, and hotplug
            // enumeration can report a device that also sends an arrival event.
            if (IsKnown(device)) {
                libusb_unref_device(device);
                return;
            }
            UsbDeviceDescription description = Describe(device, d);
            description.key = NextUsbDeviceKey();
            entry = std::make_shared<LibusbDevice>(device, description);
            // The entry is in the map before the listener hears of it, and the mutex is free
            // during the call, so the listener can open the device by its key from inside
            // OnDeviceArrived.
            devices.emplace(description.key, entry);
        }
        if (listener->OnDeviceArrived(entry->description))
            return;
        // The listener declined. The entry gives up its own reference when it is destroyed, so the
        // declined list takes a new one; `entry` still keeps the device alive at this point.
        std::lock_guard lock(mutex);
        devices.erase(entry->description.key);
        declined.push_back(libusb_ref_device(device));
    }

    // Takes over the caller's reference to `device`.
    void HandleDeparture(libusb_device* device)
    {
        std::shared_ptr<LibusbDevice> entry;
        {
            std::lock_guard lock(mutex);
            for (const auto& [key, known] : devices)
                if (known->device == device)
                    entry = known;
            // A declined device leaves without a word to the listener, which never accepted it.
            // Once forgotten here, it is offered again if it comes back.
            auto it = std::find(declined.begin(), declined.end(), device);
            if (it != declined.end()) {
                libusb_unref_device(*it);
                declined.erase(it);
            }
        }
        // From here on `device` is no longer used; a tracked entry has its own reference.
        libusb_unref_device(device);
        if (!entry)
            return;
        // The key still resolves during this call. The handle is closed next, which ends running
        // transfers, and the map entry goes last.
        listener->OnDeviceRemoved(entry->description.key);
        entry->CloseHandle();
        std::lock_guard lock(mutex);
        devices.erase(entry->description.key);
    }

    // Without hotplug: compare the bus with what is known.
    void Poll()
    {
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context, &list);
        if (count < 0)
            return;
        // The list holds a reference to each device until it is freed at the end, so these
        // pointers stay valid throughout.
        std::vector<libusb_device*> present(list, list + count);
        std::vector<libusb_device*> gone;
        {
            std::lock_guard lock(mutex);
            // Departures are collected under the lock but handled after it, because
            // HandleDeparture locks the same mutex and changes both containers. The extra
            // reference is the one HandleDeparture consumes.
            for (const auto& [key, entry] : devices)
                if (std::find(present.begin(), present.end(), entry->device) == present.end())
                    gone.push_back(libusb_ref_device(entry->device));
            for (libusb_device* device : declined)
                if (std::find(present.begin(), present.end(), device) == present.end())
                    gone.push_back(libusb_ref_device(device));
        }
        for (libusb_device* device : gone)
            HandleDeparture(device);
        for (libusb_device* device : present)
            HandleArrival(libusb_ref_device(device));
        libusb_free_device_list(list, 1);
    }

    void WatchLoop(std::stop_token stop)
    {
        while (!stop.stop_requested()) {
            if (!hotplug) {
                Poll();
                std::unique_lock lock(mutex);
                // The predicate is constantly false, so notifications do not shorten the pause; a
                // stop request does, and Unwatch need not sit out the second.
                queueChanged.wait_for(lock, stop, 1s, [] { return false; });
                continue;
            }
            std::pair<bool, libusb_device*> event;
            {
                std::unique_lock lock(mutex);
                // On a stop request this returns whether the queue holds anything: if empty, the
                // loop ends here; otherwise one more event is handled and the loop condition ends
                // it. Unwatch releases what remains.
                if (!queueChanged.wait(lock, stop, [this] { return !queue.empty(); }))
                    return;
                event = queue.front();
                queue.pop_front();
            }
            if (event.first)
                HandleArrival(event.second);
            else
                HandleDeparture(event.second);
        }
    }

    // Joins the watcher, so a listener call in progress finishes first and none follows. For the
    // same reason it must not be called from a listener callback, where the thread would join
    // itself. The listener gets no OnDeviceRemoved for devices dropped here.
    void Unwatch()
    {
        std::lock_guard watchLock(watchMutex);
        // Deregister first so that no callback queues behind the watcher's back.
        if (hotplugRegistered) {
            libusb_hotplug_deregister_callback(context, hotplugHandle);
            hotplugRegistered = false;
        }
        if (watcher.joinable()) {
            watcher.request_stop();
            watcher.join();
        }
        std::map<UsbDeviceKey, std::shared_ptr<LibusbDevice>> closing;
        {
            std::lock_guard lock(mutex);
            for (auto& [arrived, device] : queue)
                libusb_unref_device(device);
            queue.clear();
            for (libusb_device* device : declined)
                libusb_unref_device(device);
            declined.clear();
            // Swapped out so that the closing, which may wait for transfers, happens without the
            // backend mutex; from now on the old keys give NoDevice.
            closing.swap(devices);
        }
        for (auto& [key, entry] : closing)
            entry->CloseHandle();
        listener = nullptr;
    }
};

LibusbBackend::LibusbBackend(Discovery discovery) : impl_(std::make_unique<Impl>())
{
    const int r = libusb_init(&impl_->context);
    if (r != LIBUSB_SUCCESS) {
        // A null context marks the failed start: no event thread exists, and the destructor,
        // Unwatch and Enumerate return early.
        impl_->context = nullptr;
        impl_->initStatus = StatusOf(r);
        return;
    }
    impl_->initStatus = UsbStatus::Ok;
    impl_->hotplug = discovery == Discovery::Automatic && libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0;
    impl_->eventsRunning = true;
    Impl* impl = impl_.get();
    impl_->eventThread = std::thread([impl] {
        while (impl->eventsRunning) {
            // Each round lasts at most 100,000 microseconds, or 0.1 s, which bounds how long a
            // cleared eventsRunning can go unnoticed.
            timeval tv{0, 100000};
            libusb_handle_events_timeout_completed(impl->context, &tv, nullptr);
        }
    });
}

LibusbBackend::~LibusbBackend()
{
    if (!impl_->context)
        return;
    // The order matters: closing devices relies on the event thread to complete cancelled
    // transfers, so that thread stops afterwards, and the context goes last. The interrupt wakes
    // the thread early from its current round.
    impl_->Unwatch();
    impl_->eventsRunning = false;
    libusb_interrupt_event_handler(impl_->context);
    impl_->eventThread.join();
    // A hotplug callback that ran while the watch ended may have queued a device since.
    for (auto& [arrived, device] : impl_->queue)
        libusb_unref_device(device);
    impl_->queue.clear();
    libusb_exit(impl_->context);
}

UsbStatus LibusbBackend::InitStatus() const { return impl_->initStatus; }
bool LibusbBackend::UsesHotplug() const { return impl_->hotplug; }
std::string LibusbBackend::Name() const { return "libusb"; }

UsbStatus LibusbBackend::Watch(uint16_t vendorId, uint16_t productId, UsbDeviceListener& listener)
{
    if (impl_->initStatus != UsbStatus::Ok)
        return impl_->initStatus;
    // A new watch replaces the previous one: its devices are closed and their keys become invalid.
    impl_->Unwatch();
    std::lock_guard watchLock(impl_->watchMutex);
    impl_->listener = &listener;
    impl_->vendorId = vendorId;
    impl_->productId = productId;
    Impl* impl = impl_.get();
    impl_->watcher = std::jthread([impl](std::stop_token stop) { impl->WatchLoop(stop); });
    if (!impl_->hotplug)
        return UsbStatus::Ok;
    // LIBUSB_HOTPLUG_ENUMERATE makes libusb run the callback for devices already plugged in, so
    // they reach the listener through the same queue as later arrivals.
    const int r = libusb_hotplug_register_callback(
        impl_->context,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_ENUMERATE, vendorId ? vendorId : LIBUSB_HOTPLUG_MATCH_ANY,
        productId ? productId : LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &Impl::OnHotplug, impl,
        &impl_->hotplugHandle);
    if (r == LIBUSB_SUCCESS) {
        impl_->hotplugRegistered = true;
        return UsbStatus::Ok;
    }
    // Registration refused: fall back to polling for this watch.
    impl_->watcher.request_stop();
    impl_->watcher.join();
    // Changed while no watcher runs, since WatchLoop reads it without a lock. Nothing sets it
    // back, so later watches poll too and UsesHotplug answers false.
    impl_->hotplug = false;
    impl_->watcher = std::jthread([impl](std::stop_token stop) { impl->WatchLoop(stop); });
    return UsbStatus::Ok;
}

void LibusbBackend::Unwatch()
{
    if (impl_->context)
        impl_->Unwatch();
}

// Looks at the bus directly, with or without a watch. Only devices the watch currently tracks get
// their key; others, declined ones included, keep the default key. A failed listing gives an empty
// result.
std::vector<UsbDeviceDescription> LibusbBackend::Enumerate(uint16_t vendorId, uint16_t productId)
{
    std::vector<UsbDeviceDescription> found;
    if (!impl_->context)
        return found;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(impl_->context, &list);
    if (count < 0)
        return found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d{};
        if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS || !Matches(d, vendorId, productId))
            continue;
        UsbDeviceDescription description = Describe(list[i], d);
        std::lock_guard lock(impl_->mutex);
        for (const auto& [key, entry] : impl_->devices)
            if (entry->device == list[i])
                description.key = key;
        found.push_back(std::move(description));
    }
    libusb_free_device_list(list, 1);
    return found;
}

// Opening an open device is a success and changes nothing. The device mutex is held throughout,
// and the handle is published after the last claim, so no transfer meets a half-opened device.
UsbStatus LibusbBackend::Open(UsbDeviceKey key)
{
    auto entry = impl_->Find(key);
    if (!entry)
        return UsbStatus::NoDevice;
    std::lock_guard lock(entry->mutex);
    if (entry->handle)
        return UsbStatus::Ok;
    libusb_device_handle* handle = nullptr;
    int r = libusb_open(entry->device, &handle);
    if (r != LIBUSB_SUCCESS)
        return StatusOf(r);
    // A kernel driver bound to an interface gives it up while we hold it, and gets it back on
    // release; platforms without this report NOT_SUPPORTED, which is harmless.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    // The transfers go over the bulk pipes: whichever interfaces carry them are the ones to hold.
    BulkPipesFound pipes;
    // The interface from the description serves when no bulk pipes are found.
    std::vector<uint8_t> wanted = {entry->description.interfaceNumber};
    if (ActivePipes(entry->device, pipes) == UsbStatus::Ok && !pipes.interfaces.empty())
        wanted = pipes.interfaces;
    for (uint8_t number : wanted) {
        r = libusb_claim_interface(handle, number);
        if (r != LIBUSB_SUCCESS) {
            // All or nothing: with interfaces 1 and 2 wanted and 2 refused, 1 is released, the
            // handle is closed and the caller gets the reason 2 was refused.
            for (uint8_t held : entry->claimed)
                libusb_release_interface(handle, held);
            entry->claimed.clear();
            libusb_close(handle);
            return StatusOf(r);
        }
        entry->claimed.push_back(number);
    }
    entry->handle = handle;
    return UsbStatus::Ok;
}

// The device stays in the map, so the same key can open it again. An unknown key is ignored.
void LibusbBackend::Close(UsbDeviceKey key)
{
    if (auto entry = impl_->Find(key))
        entry->CloseHandle();
}

// Works from descriptors, so the device need not be open. If just one direction exists, the answer
// is NotFound, but the pipe that was found is still filled in.
UsbStatus LibusbBackend::FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out)
{
    in = {};
    out = {};
    auto entry = impl_->Find(key);
    if (!entry)
        return UsbStatus::NoDevice;
    BulkPipesFound pipes;
    const UsbStatus status = ActivePipes(entry->device, pipes);
    if (status != UsbStatus::Ok)
        return status;
    in = pipes.in;
    out = pipes.out;
    return pipes.Complete() ? UsbStatus::Ok : UsbStatus::NotFound;
}

UsbStatus LibusbBackend::BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size,
                                      size_t& transferred, unsigned timeoutMs, UsbCancellation* cancel)
{
    transferred = 0;
    // libusb takes the length as an int, so a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT_MAX))
        return UsbStatus::Io;
    auto entry = impl_->Find(key);
    if (!entry)
        return UsbStatus::NoDevice;
    libusb_transfer* transfer = libusb_alloc_transfer(0);
    if (!transfer)
        return UsbStatus::Io;
    // Once the submit succeeds, libusb uses `sync`, `data` and the transfer until the callback has
    // run, so no path below may return before that.
    TransferSync sync;
    {
        // Check, submit and registration form one step under the device mutex: CloseHandle either
        // finds the transfer in inFlight and cancels it, or this call finds the device closed.
        std::lock_guard lock(entry->mutex);
        if (!entry->handle || entry->closing) {
            libusb_free_transfer(transfer);
            return UsbStatus::NoDevice;
        }
        // libusb reads a time-out of 0 as "wait for ever".
        libusb_fill_bulk_transfer(transfer, entry->handle, pipe.address, data, static_cast<int>(size),
                                  &OnTransferDone, &sync, std::max(1u, timeoutMs));
        const int r = libusb_submit_transfer(transfer);
        if (r != LIBUSB_SUCCESS) {
            libusb_free_transfer(transfer);
            return StatusOf(r);
        }
        entry->inFlight.push_back(transfer);
    }
    // If Arm answers false, the transfer is cancelled right here. Cancelling is only a request, so
    // the wait below is needed either way.
    if (cancel && !cancel->Arm([transfer] { libusb_cancel_transfer(transfer); }))
        libusb_cancel_transfer(transfer);
    {
        // A time-out of 500 ms gives a bound of 2500 ms.
        std::unique_lock lock(sync.mutex);
        // libusb enforces the time-out; this bound only guards against a stalled event thread.
        const auto bound = std::chrono::milliseconds(timeoutMs) + 2s;
        if (!sync.cv.wait_for(lock, bound, [&] { return sync.done; })) {
            // The mutex is released around the cancel so that libusb is not called while holding a
            // lock its completion callback needs.
            lock.unlock();
            libusb_cancel_transfer(transfer);
            lock.lock();
            // Has no bound on purpose: returning earlier would leave libusb writing to a buffer
            // and a stack object that are gone.
            sync.cv.wait(lock, [&] { return sync.done; });
        }
    }
    // Disarmed before the transfer is freed, because the armed function holds the raw pointer.
    if (cancel)
        cancel->Disarm();
    bool closed = false;
    {
        std::lock_guard lock(entry->mutex);
        std::erase(entry->inFlight, transfer);
        // Read in the same locked step that removes the transfer, while a waiting CloseHandle
        // still has the flag set; this tells a close apart from a caller's cancellation.
        closed = entry->closing;
        entry->idle.notify_all();
    }
    // Set whatever the status: if 20 of 64 bytes arrived before the time-out, the caller gets
    // Timeout with `transferred` at 20.
    transferred = static_cast<size_t>(std::max(0, transfer->actual_length));
    UsbStatus status = UsbStatus::Io;
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED: status = UsbStatus::Ok; break;
    case LIBUSB_TRANSFER_TIMED_OUT: status = UsbStatus::Timeout; break;
    case LIBUSB_TRANSFER_CANCELLED: status = closed ? UsbStatus::NoDevice : UsbStatus::Cancelled; break;
    case LIBUSB_TRANSFER_NO_DEVICE: status = UsbStatus::NoDevice; break;
    default: status = UsbStatus::Io; break;
    }
    libusb_free_transfer(transfer);
    return status;
}
