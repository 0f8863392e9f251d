#include "acquisition/EngineLoopHost.h"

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
    Detach();
}

void EngineLoopHost::Attach(AcquisitionEngine& engine)
{
    Detach();
    engine_ = &engine;
    window_ = windows_.Register([this](Message& message) -> int64_t {
        return engine_ ? engine_->HandleMessage(message) : 0;
    });
}

void EngineLoopHost::Detach()
{
    for (auto& [id, timer] : timers_)
        loop_.StopTimer(timer);
    timers_.clear();
    if (window_)
        windows_.Unregister(window_);
    window_ = WindowHandle();
    engine_ = nullptr;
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
    KillTimer(id);
    timers_[id] = loop_.StartTimer(std::chrono::milliseconds(periodMs), true, [this, id] {
        if (engine_)
            engine_->OnTimer(id);
    });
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
