#pragma once
// EngineHost: what the acquisition engine needs from the report view that hosts it. The view
// is a Qt window in the application and a plain loop window in the command-line tool; the
// engine itself never sees either.
#include <cstdint>

#include "runtime/Dialogs.h"
#include "runtime/Message.h"
#include "runtime/WindowHandle.h"

// Which part of the view a repaint request covers.
enum class RepaintArea {
    Whole,
    Buttons,  // from the start button to the progress bars
    TableAndGraph,
};

// Timer ids of the view that the engine uses.
inline constexpr int kReplyTimer = 1;
inline constexpr int kProgressTimer = 4;

class EngineHost {
public:
    virtual ~EngineHost() = default;

    // The view's own window (the requester of every measurement, the owner of a reservation).
    virtual WindowHandle ViewWindow() const = 0;
    // Posts to the switchboard thread; the message owns its request. False when the
    // switchboard is gone (the message and its request are freed).
    virtual bool PostToSwitchboard(Message message) = 0;
    // Posts to the view itself (it arrives later through the engine's HandleMessage).
    virtual bool PostToView(Message message) = 0;
    // Starts (or restarts) timer `id` with that period; its ticks reach the engine's OnTimer.
    virtual void StartTimer(int id, int64_t periodMs) = 0;
    virtual void KillTimer(int id) = 0;
    virtual void Repaint(RepaintArea area) = 0;
    // Brings the view's window to the foreground and gives it the focus (before a prompt).
    virtual void BringToFront() {}
    // Direct calls into the switchboard from the user-interface thread.
    virtual bool HasSwitchboard() const = 0;
    virtual bool IsMeterUsable(int64_t meterIndex) const = 0;
    virtual bool WaitMeterSettled(int64_t meterIndex) = 0;
    // Width of the view's window in pixels (the stabilising delay's window takes a quarter).
    virtual int ViewWidth() const { return 0; }
};
