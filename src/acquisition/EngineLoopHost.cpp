/*
 * Bridges one engine to a loop, a window registry and a switchboard, and keeps calls into the
 * engine from overlapping. Window messages enter through Deliver and timer ticks through Tick;
 * both run the engine by way of Call, or park the input in the held queues while depth_ is above
 * zero. When the outermost call returns, DeliverHeld empties the queues and then runs the
 * after-call hook. Attach has to come first, since it sets the window and the engine pointer.
 */
#include "acquisition/EngineLoopHost.h"

#include <algorithm>
#include <chrono>

#include "acquisition/AcquisitionEngine.h"
#include "meters/SwitchBoard.h"
#include "runtime/UiLoop.h"
#include "runtime/WindowRegistry.h"

EngineLoopHost::EngineLoopHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board)
    : loop_(loop), windows_(windows), board_(board)
{
}

EngineLoopHost::~EngineLoopHost()
{
    // The window handler and the timer callbacks capture this, so both must be gone before the
    // object is.
    Detach();
}

void EngineLoopHost::Attach(AcquisitionEngine& engine)
{
    Detach();
    engine_ = &engine;
    window_ = windows_.Register([this](Message& message) -> int64_t { return Deliver(message); });
}

void EngineLoopHost::Detach()
{
    for (auto& [id, timer] : timers_)
        loop_.StopTimer(timer);
    timers_.clear();
    if (window_)
        windows_.Unregister(window_);
    window_ = WindowHandle();
    // A null engine_ also ends the loop in DeliverHeld when an engine call detaches the host.
    engine_ = nullptr;
    heldMessages_.clear();
    heldTicks_.clear();
}

void EngineLoopHost::Call(const std::function<void()>& call)
{
    ++depth_;
    call();
    --depth_;
    if (depth_ == 0)
        DeliverHeld();
}

int64_t EngineLoopHost::Deliver(Message& message)
{
    if (!engine_)
        return 0;
    if (depth_ > 0) {
        // The sender gets 0 at once; the engine's own result is dropped when the message is
        // delivered later.
        heldMessages_.push_back(std::move(message));
        return 0;
    }
    int64_t result = 0;
    Call([&] { result = engine_->HandleMessage(message); });
    return result;
}

void EngineLoopHost::Tick(int id)
{
    if (!engine_)
        return;
    if (depth_ > 0) {
        // One tick of a kind is enough once the engine is free again.
        if (std::find(heldTicks_.begin(), heldTicks_.end(), id) == heldTicks_.end())
            heldTicks_.push_back(id);
        return;
    }
    Call([&] { engine_->OnTimer(id); });
}

void EngineLoopHost::DeliverHeld()
{
    // Each held message is an outermost call of its own: what arrives while it runs waits in
    // turn, in arrival order.
    while (engine_ && (!heldMessages_.empty() || !heldTicks_.empty())) {
        // Raised by hand because Call would start another DeliverHeld on its way out and recurse
        // once per held item.
        ++depth_;
        if (!heldMessages_.empty()) {
            Message message = std::move(heldMessages_.front());
            heldMessages_.pop_front();
            engine_->HandleMessage(message);
        } else {
            const int id = heldTicks_.front();
            heldTicks_.erase(heldTicks_.begin());
            // A timer stopped meanwhile no longer ticks.
            if (timers_.count(id))
                engine_->OnTimer(id);
        }
        --depth_;
    }
    if (engine_ && afterCall_)
        afterCall_();
}

bool EngineLoopHost::PostToSwitchboard(Message message)
{
    return board_.Post(std::move(message));
}

bool EngineLoopHost::PostToView(Message message)
{
    return windows_.Post(window_, std::move(message));
}

void EngineLoopHost::StartTimer(int id, int64_t periodMs)
{
    // Without this, the new handle would overwrite the old one and leave a loop timer that nothing
    // can stop.
    KillTimer(id);
    timers_[id] = loop_.StartTimer(std::chrono::milliseconds(periodMs), true, [this, id] { Tick(id); });
}

void EngineLoopHost::KillTimer(int id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    loop_.StopTimer(it->second);
    timers_.erase(it);
}

bool EngineLoopHost::IsMeterUsable(int64_t meterIndex) const
{
    return board_.IsMeterUsable(meterIndex);
}

bool EngineLoopHost::WaitMeterSettled(int64_t meterIndex)
{
    return board_.WaitMeterSettled(meterIndex);
}
