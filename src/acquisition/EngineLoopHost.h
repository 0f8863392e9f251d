#pragma once
// EngineLoopHost: hosts an engine without a screen, on a UiLoop with a real switchboard: the
// engine gets a registered window (its messages go to the engine), loop timers for its timers
// 1 and 4, and the switchboard's direct calls. The command-line run and the engine's
// integration tests use it; repaints are counted, not drawn.
#include <map>
#include <memory>

#include "acquisition/EngineHost.h"

class AcquisitionEngine;
class CSwitchBoard;
class UiLoop;
class WindowRegistry;

class EngineLoopHost : public EngineHost {
public:
    EngineLoopHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board);
    ~EngineLoopHost() override;
    EngineLoopHost(const EngineLoopHost&) = delete;
    EngineLoopHost& operator=(const EngineLoopHost&) = delete;

    // Registers the view window and routes its messages to `engine`.
    void Attach(AcquisitionEngine& engine);
    // Stops the timers and unregisters the window.
    void Detach();

    WindowHandle ViewWindow() const override { return window_; }
    bool PostToSwitchboard(Message message) override;
    bool PostToView(Message message) override;
    void StartTimer(int id, int64_t periodMs) override;
    void KillTimer(int id) override;
    void Repaint(RepaintArea) override { ++repaints_; }
    bool HasSwitchboard() const override { return true; }
    bool IsMeterUsable(int64_t meterIndex) const override;
    bool WaitMeterSettled(int64_t meterIndex) override;

    int Repaints() const { return repaints_; }

private:
    UiLoop& loop_;
    WindowRegistry& windows_;
    CSwitchBoard& board_;
    AcquisitionEngine* engine_ = nullptr;
    WindowHandle window_;
    std::map<int, uint64_t> timers_;
    int repaints_ = 0;
};
