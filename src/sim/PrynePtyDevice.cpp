/*
 * Runs a device model behind a pseudo-terminal on its own thread. Each turn of that thread reads
 * what the program wrote, hands it to the model, then writes whatever output has fallen due.
 * mutex_ guards the model and ptyMutex_ guards the pointer to the current pty; no method here
 * holds both at once. An unplugged model leads to a hang-up, and if it is to come back, a later
 * turn swaps in a fresh pty.
 */
#include "sim/PrynePtyDevice.h"

#include "sim/PacedLine.h"
#include "sim/PtyTransport.h"

#include <algorithm>
#include <chrono>

std::unique_ptr<PrynePtyDevice> PrynePtyDevice::Create(PryneDeviceConfig config, std::string* error,
                                                       bool paced)
{
    auto pty = PtyTransport::Create(error);
    if (!pty)
        return nullptr;
    if (paced)
        pty->StartPacing(PryneLineFormat(config.rs232Setting));
    return std::unique_ptr<PrynePtyDevice>(new PrynePtyDevice(std::move(pty), std::move(config), paced));
}

PrynePtyDevice::PrynePtyDevice(std::unique_ptr<PtyTransport> pty, PryneDeviceConfig config, bool paced)
    : pty_(std::move(pty)), paced_(paced), device_(std::move(config), PryneDevice::Clock::now())
{
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

PrynePtyDevice::~PrynePtyDevice()
{
    // Do not hold ptyMutex_ around this call: request_stop runs the callback registered in Run on
    // this very thread, and that callback locks the same mutex.
    thread_.request_stop();
    {
        std::lock_guard lock(ptyMutex_);
        pty_->Interrupt();
    }
    if (thread_.joinable())
        thread_.join();
}

const std::string& PrynePtyDevice::DevicePath() const
{
    std::lock_guard lock(ptyMutex_);
    return pty_->DevicePath();
}

PtyTransport& PrynePtyDevice::Transport()
{
    std::lock_guard lock(ptyMutex_);
    return *pty_;
}

bool PrynePtyDevice::LinkAs(const std::string& directory, unsigned comNumber, std::string* error)
{
    std::lock_guard lock(ptyMutex_);
    // Remembered so that PlugBackIn can give the replacement pty the same COM entry.
    linkDirectory_ = directory;
    linkNumber_ = comNumber;
    return pty_->LinkAs(directory, comNumber, error);
}

void PrynePtyDevice::PlugBackIn()
{
    auto pty = PtyTransport::Create();
    if (!pty)
        return; // tried again at the next turn
    char setting = 'C';
    {
        std::lock_guard lock(mutex_);
        setting = device_.Config().rs232Setting;
    }
    if (paced_)
        pty->StartPacing(PryneLineFormat(setting));
    std::string directory;
    unsigned number = 0;
    {
        std::lock_guard lock(ptyMutex_);
        directory = linkDirectory_;
        number = linkNumber_;
    }
    // Linked before the swap, so a failure here drops only the new pty; replugAt_ stays set and
    // the next turn tries again. An empty directory means LinkAs was not used.
    if (!directory.empty() && !pty->LinkAs(directory, number))
        return;
    {
        std::lock_guard lock(ptyMutex_);
        // DevicePath and Transport hand out references into the old transport, so it is kept
        // rather than destroyed.
        retired_.push_back(std::move(pty_));
        pty_ = std::move(pty);
    }
    {
        std::lock_guard lock(mutex_);
        device_.PlugBackIn();
    }
    replugAt_.reset();
    // Counted before unplugged_ is cleared, so a thread that sees the meter back also sees the new
    // count.
    ++replugs_;
    unplugged_.store(false);
}

void PrynePtyDevice::WithDevice(const std::function<void(PryneDevice&)>& visit)
{
    std::lock_guard lock(mutex_);
    visit(device_);
}

void PrynePtyDevice::Run(std::stop_token stop)
{
    using Clock = PryneDevice::Clock;
    std::stop_callback wake(stop, [this] {
        std::lock_guard lock(ptyMutex_);
        pty_->Interrupt();
    });
    while (!stop.stop_requested()) {
        // Without a replugAt_ the thread just idles here until it is stopped.
        if (unplugged_.load()) {
            if (replugAt_ && Clock::now() >= *replugAt_)
                PlugBackIn();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Output due in 12 ms shortens the wait to 12 ms. With nothing due the wait ends after 50
        // ms, so changes made through WithDevice are noticed too.
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(50);
        {
            std::lock_guard lock(mutex_);
            if (const auto due = device_.NextOutputTime())
                deadline = std::min(deadline, *due);
        }
        // Only this thread replaces pty_, so it reads the pointer unlocked; holding ptyMutex_
        // through the wait would keep the stop callback from interrupting it.
        const std::vector<uint8_t> in = pty_->ReadSome(512, deadline);
        std::string out;
        bool unplugged = false;
        bool comesBack = false;
        bool answered = false;
        char setting = 'C';
        {
            std::lock_guard lock(mutex_);
            if (!in.empty())
                device_.Receive(in.data(), in.size(), Clock::now());
            out = device_.TakeOutput(Clock::now());
            unplugged = device_.Unplugged();
            comesBack = device_.ComesBack();
            answered = !device_.NextOutputTime().has_value();
            setting = device_.Config().rs232Setting;
        }
        if (!out.empty())
            pty_->Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
        // A new RS232 setting takes effect once the answer in the old one has left.
        if (PacedLine* line = pty_->Line();
            line && answered && pty_->TransmitIdle() && line->DeviceFormat() != PryneLineFormat(setting))
            line->SetDeviceFormat(PryneLineFormat(setting));
        // HangUp drops bytes still on a paced line, so the last answer has to leave first.
        if (unplugged && pty_->TransmitIdle()) {
            pty_->HangUp();
            pty_->Unlink();
            if (comesBack)
                replugAt_ = Clock::now() + kStepFaultReplugDelay;
            // Set last, so whoever sees Unplugged() true finds the line already hung up and its
            // entry removed.
            unplugged_.store(true);
        }
    }
}
