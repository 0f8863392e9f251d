/*
 * Turns the backend's attach and detach callbacks into messages for the board thread. An arriving
 * meter is listed, opened, given a started connection and then posted with it, so ownership leaves
 * with the message. The two lists are shared through mutex_, which is held for list access only,
 * not across backend calls or posts.
 */
#include "link/UsbManager.h"

#include "link/UsbAccess.h"
#include "link/UsbConnection.h"
#include "runtime/Message.h"

#include <algorithm>
#include <utility>

CUsbManager::CUsbManager(std::shared_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

CUsbManager::~CUsbManager()
{
    // Called without mutex_, because a callback still in progress may need that mutex to finish.
    if (initialised_ && backend_)
        backend_->Unwatch();
    std::lock_guard lock(mutex_);
    devices_.clear();
    handles_.clear();
}

bool CUsbManager::Init(ThreadId boardThread)
{
    // Stored before Watch: callbacks post to this thread and may come as soon as the watch starts.
    boardThread_ = boardThread;
    if (!backend_) {
        initialised_ = false;
        return false;
    }
    // A fresh search: a refusal seen before is reported again if it still holds.
    ClearUsbAccessProblem();
    initialised_ = backend_->Watch(kVendorId, kProductId, *this) == UsbStatus::Ok;
    return initialised_;
}

std::vector<CUsbManager::DeviceEntry> CUsbManager::Devices() const
{
    std::lock_guard lock(mutex_);
    return devices_;
}

std::vector<UsbDeviceKey> CUsbManager::Handles() const
{
    std::lock_guard lock(mutex_);
    return handles_;
}

bool CUsbManager::OnDeviceArrived(const UsbDeviceDescription& device)
{
    if (device.vendorId != kVendorId || device.productId != kProductId)
        return false;
    {
        std::lock_guard lock(mutex_);
        // Listed before Open so that the count below includes this device: a second meter beside a
        // first gets 2.
        devices_.push_back(
            {device.key, device.vendorId, device.productId, device.interfaceNumber, device.alternateSetting});
    }
    const UsbStatus opened = backend_->Open(device.key);
    if (opened != UsbStatus::Ok) {
        if (opened == UsbStatus::AccessDenied)
            ReportUsbAccessProblem(device);
        Forget(device.key);
        return false;
    }
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        count = static_cast<int>(devices_.size());
    }
    auto connection = std::make_unique<CUsbConnection>(backend_);
    if (connection->Start(device.key, count) != kConnectionOk) {
        connection->Stop();
        return true;
    }
    {
        // Recorded before the post, so Handles() already names the device when the switchboard
        // takes the message.
        std::lock_guard lock(mutex_);
        handles_.push_back(device.key);
    }
    // A switchboard that has ended frees the connection with the undelivered message.
    PostThreadMessage(boardThread_, Message(SwitchboardMsg::WM_SB_USB_DEVICE, 1, static_cast<int64_t>(device.key),
                                            Payload(std::unique_ptr<IConnection>(std::move(connection)))));
    return true;
}

void CUsbManager::OnDeviceRemoved(UsbDeviceKey key)
{
    Forget(key);
    // Posted even if no connection was handed over for this key, for instance after a failed
    // Start.
    PostThreadMessage(boardThread_, Message(SwitchboardMsg::WM_SB_USB_DEVICE, 2, static_cast<int64_t>(key)));
}

void CUsbManager::Forget(UsbDeviceKey key)
{
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [key](const DeviceEntry& e) { return e.handle == key; });
    std::erase(handles_, key);
}
