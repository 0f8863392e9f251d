/*
 * Runs an OzzelDevice on its own thread against a pseudo-terminal: bytes read from the pty go into
 * the model and the bytes it releases go back out. Once started, that thread alone uses the model;
 * others see its counts through atomics. pty_ is shared under ptyMutex_, because a replug replaces
 * it. An unplugged device first lets its output drain, then hangs up, and gets a new pty later if
 * the model says it comes back.
 */
#include "sim/OzzelPtyDevice.h"

#include "sim/PtyTransport.h"

#include <algorithm>
#include <chrono>

std::unique_ptr<OzzelPtyDevice> OzzelPtyDevice::Create(OzzelDeviceConfig config, std::string* error,
                                                       bool paced)
{
    auto pty = PtyTransport::Create(error);
    if (!pty)
        return nullptr;
    // Done before the thread exists, and while `config` still holds the line format: the next
    // statement moves it away.
    if (paced)
        pty->StartPacing(config.line);
    return std::make_unique<OzzelPtyDevice>(Key(), std::move(pty), std::move(config), paced);
}

OzzelPtyDevice::OzzelPtyDevice(Key, std::unique_ptr<PtyTransport> pty, OzzelDeviceConfig config, bool paced)
    : pty_(std::move(pty)), paced_(paced), device_(std::move(config), OzzelDevice::Clock::now())
{
    // Started in the body, when every member is initialised, because Run uses them at once.
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

OzzelPtyDevice::~OzzelPtyDevice()
{
    // Must come before the lock is taken: request_stop can run Run's stop callback on this thread,
    // and that callback locks ptyMutex_ itself.
    thread_.request_stop();
    {
        std::lock_guard lock(ptyMutex_);
        pty_->Interrupt();
    }
    if (thread_.joinable())
        thread_.join();
}

const std::string& OzzelPtyDevice::DevicePath() const
{
    // The reference outlives the lock. After a replug it still names the earlier pty, so ask again
    // for the present path.
    std::lock_guard lock(ptyMutex_);
    return pty_->DevicePath();
}

PtyTransport& OzzelPtyDevice::Transport()
{
    std::lock_guard lock(ptyMutex_);
    return *pty_;
}

bool OzzelPtyDevice::LinkAs(const std::string& directory, unsigned comNumber, std::string* error)
{
    std::lock_guard lock(ptyMutex_);
    // Remembered whether or not linking succeeds, so that PlugBackIn can give the new pty the same
    // entry.
    linkDirectory_ = directory;
    linkNumber_ = comNumber;
    return pty_->LinkAs(directory, comNumber, error);
}

void OzzelPtyDevice::PlugBackIn()
{
    auto pty = PtyTransport::Create();
    if (!pty)
        return; // tried again at the next turn
    if (paced_)
        pty->StartPacing(device_.Config().line);
    std::string directory;
    unsigned number = 0;
    {
        std::lock_guard lock(ptyMutex_);
        directory = linkDirectory_;
        number = linkNumber_;
    }
    // If the entry cannot be made, the new pty is given up and the old one stays in place.
    // replugAt_ is still set, so Run tries again.
    if (!directory.empty() && !pty->LinkAs(directory, number))
        return;
    {
        std::lock_guard lock(ptyMutex_);
        retired_.push_back(std::move(pty_));
        pty_ = std::move(pty);
    }
    device_.PlugBackIn(OzzelDevice::Clock::now());
    replugAt_.reset();
    // Left set, it would make the next unplugging skip its 200 ms of grace.
    unplugAt_.reset();
    ++replugs_;
    // Cleared last, so that a thread which sees the device plugged in also finds the new pty and
    // the raised count.
    unplugged_.store(false);
}

void OzzelPtyDevice::Run(std::stop_token stop)
{
    using Clock = OzzelDevice::Clock;
    std::stop_callback wake(stop, [this] {
        std::lock_guard lock(ptyMutex_);
        pty_->Interrupt();
    });
    while (!stop.stop_requested()) {
        if (unplugged_.load()) {
            // A device that does not come back has no replugAt_, so the loop just sleeps in 20 ms
            // steps until it is stopped.
            if (replugAt_ && Clock::now() >= *replugAt_)
                PlugBackIn();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Waits 50 ms at most, or less when an answer byte is due sooner, so that answers leave on
        // time even if the program sends nothing.
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(50);
        if (const auto due = device_.NextOutputTime())
            deadline = std::min(deadline, *due);
        const std::vector<uint8_t> in = pty_->ReadSome(64, deadline);
        if (!in.empty())
            device_.Receive(in.data(), in.size(), Clock::now());
        const std::string out = device_.TakeOutput(Clock::now());
        if (!out.empty())
            pty_->Write(reinterpret_cast<const uint8_t*>(out.data()), out.size());
        readings_.store(device_.ReadingsSent());
        zeros_.store(device_.ZerosReceived());
        if (device_.Unplugged()) {
            // Let the last answer reach the program before the line goes: a hang-up throws
            // away what the other end has not read yet.
            if (!unplugAt_)
                unplugAt_ = Clock::now() + std::chrono::milliseconds(200);
            // Both conditions are needed: on a slow paced line, bytes may still be crossing when
            // the 200 ms are over.
            if (Clock::now() >= *unplugAt_ && pty_->TransmitIdle()) {
                pty_->HangUp();
                pty_->Unlink();
                if (device_.ComesBack())
                    replugAt_ = Clock::now() + kStepFaultReplugDelay;
                unplugged_.store(true);
            }
        }
    }
}
