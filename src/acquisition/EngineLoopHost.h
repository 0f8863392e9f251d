#pragma once
// EngineLoopHost: hosts an engine without a screen, on a UiLoop with a real switchboard: the
// engine gets a registered window (its messages go to the engine), loop timers for its timers
// 1 and 4, and the switchboard's direct calls. The command-line run and the engine's
// integration tests use it; repaints are counted, not drawn.
//
// Engine calls nest when a modal dialog runs a nested loop inside one: a message or timer tick
// that reaches the view then waits until the outermost call returns, so the engine never
// handles a message in the middle of a prompt.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "acquisition/EngineHost.h"

class AcquisitionEngine;
class CSwitchBoard;
class UiLoop;
class WindowRegistry;

class EngineLoopHost : public EngineHost
{
public:
    EngineLoopHost(UiLoop& loop, WindowRegistry& windows, CSwitchBoard& board);
    ~EngineLoopHost() override;
    EngineLoopHost(const EngineLoopHost&) = delete;
    EngineLoopHost& operator=(const EngineLoopHost&) = delete;

    // Registers the view window and routes its messages to `engine`.
    void Attach(AcquisitionEngine& engine);
    // Stops the timers and unregisters the window; held messages are dropped.
    void Detach();

    // Runs a call into the engine (a button, a menu command) so that messages arriving meanwhile
    // are held; after the outermost call the held ones are delivered and `after` runs.
    void Call(const std::function<void()>& call);
    // Runs after every outermost engine call (a view renders its buttons from the engine here).
    void SetAfterCall(std::function<void()> after) { afterCall_ = std::move(after); }
    bool InsideEngine() const { return depth_ > 0; }
    size_t HeldMessages() const { return heldMessages_.size(); }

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
    int64_t Deliver(Message& message);
    void Tick(int id);
    void DeliverHeld();

    UiLoop& loop_;
    WindowRegistry& windows_;
    CSwitchBoard& board_;
    AcquisitionEngine* engine_ = nullptr;
    WindowHandle window_;
    std::map<int, uint64_t> timers_;
    int repaints_ = 0;
    int depth_ = 0;
    std::deque<Message> heldMessages_;
    std::vector<int> heldTicks_;
    std::function<void()> afterCall_;
};
