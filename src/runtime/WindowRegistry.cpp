/*
 * Maps window ids to message handlers and delivers messages to them through a UiLoop. The map sits
 * in a shared State that queued tasks hold only weakly, so a task that runs after the registry is
 * gone finds no window. A post queues its message and returns, while a send from another thread
 * shares a ticket with its queued task and waits on it. The ticket's flags, changed under its
 * mutex, settle whether sender or handler has the message. Handlers run with neither mutex held,
 * so they may call back into the registry.
 */
#include "runtime/WindowRegistry.h"

#include "runtime/MessageThread.h"
#include "runtime/UiLoop.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
// Starts above 0, which stands for no window, and serves every registry in the process, so two
// registries cannot hand out the same id.
std::atomic<uint64_t> gNextWindow{0x1000};

// One send between threads. The loop side marks `started` before calling the handler; the
// sender may take the message back only while it has not.
struct SendTicket {
    std::mutex mutex;
    // The _any kind is needed because its waits accept a stop_token and end when a stop is
    // requested.
    std::condition_variable_any cv;
    Message message;
    bool started = false;
    bool done = false;
    bool withdrawn = false;
    SendResult outcome = SendResult::NoWindow;
    int64_t result = 0;

    void Finish(SendResult how, int64_t value)
    {
        {
            std::lock_guard lock(mutex);
            done = true;
            outcome = how;
            result = value;
        }
        cv.notify_all();
    }
};

// Lives in the queued task; if the loop drops the task unrun, the sender is told at once.
struct TicketGuard {
    std::shared_ptr<SendTicket> ticket;
    ~TicketGuard()
    {
        if (!ticket)
            return;
        std::lock_guard lock(ticket->mutex);
        if (!ticket->started && !ticket->withdrawn && !ticket->done) {
            ticket->done = true;
            ticket->outcome = SendResult::NoWindow;
            ticket->cv.notify_all();
        }
    }
};
} // namespace

struct WindowRegistry::State {
    UiLoop* loop = nullptr;
    mutable std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<Handler>> windows;

    // Hands out shared ownership, so a handler can run after the lock is released and outlives its
    // own removal from the map.
    std::shared_ptr<Handler> Find(uint64_t id) const
    {
        std::lock_guard lock(mutex);
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : it->second;
    }
};

WindowRegistry::WindowRegistry(UiLoop& loop) : state_(std::make_shared<State>())
{
    state_->loop = &loop;
}

WindowRegistry::~WindowRegistry()
{
    // A task that has already locked its weak pointer keeps the State alive for a moment; with the
    // map emptied it still finds no window.
    std::lock_guard lock(state_->mutex);
    state_->windows.clear();
}

WindowHandle WindowRegistry::Register(Handler handler)
{
    const WindowHandle handle(gNextWindow.fetch_add(1));
    std::lock_guard lock(state_->mutex);
    state_->windows[handle.Id()] = std::make_shared<Handler>(std::move(handler));
    return handle;
}

void WindowRegistry::Unregister(WindowHandle window)
{
    std::shared_ptr<Handler> gone; // destroyed outside the lock, after any running call ends
    std::lock_guard lock(state_->mutex);
    auto it = state_->windows.find(window.Id());
    if (it != state_->windows.end()) {
        gone = std::move(it->second);
        state_->windows.erase(it);
    }
}

bool WindowRegistry::Exists(WindowHandle window) const
{
    return !window.IsNull() && state_->Find(window.Id()) != nullptr;
}

bool WindowRegistry::Post(WindowHandle window, Message message)
{
    if (!Exists(window))
        return false;
    auto carried = std::make_shared<Message>(std::move(message));
    std::weak_ptr<State> weak = state_;
    // True means only that the task was queued: the window is looked up again when it runs and may
    // be gone by then.
    return state_->loop->Post([weak, id = window.Id(), carried] {
        auto state = weak.lock();
        if (!state)
            return;
        if (auto handler = state->Find(id))
            (*handler)(*carried);
        // Whatever the window did not take is freed with `carried`.
    });
}

SendResult WindowRegistry::Send(WindowHandle window, Message& message, int64_t* result,
                                std::chrono::milliseconds startBound)
{
    return Send(window, message, MessageThread::CurrentStopToken(), result, startBound);
}

SendResult WindowRegistry::Send(WindowHandle window, Message& message, std::stop_token stop, int64_t* result,
                                std::chrono::milliseconds startBound)
{
    if (!Exists(window))
        return SendResult::NoWindow;
    // Waiting here would block the very thread that has to run the handler.
    if (state_->loop->IsLoopThread()) {
        auto handler = state_->Find(window.Id());
        if (!handler)
            return SendResult::NoWindow;
        const int64_t answer = (*handler)(message);
        if (result)
            *result = answer;
        return SendResult::Handled;
    }

    auto ticket = std::make_shared<SendTicket>();
    ticket->message = std::move(message);
    auto guard = std::make_shared<TicketGuard>();
    guard->ticket = ticket;
    std::weak_ptr<State> weak = state_;
    const bool queued = state_->loop->Post([weak, id = window.Id(), guard] {
        SendTicket& t = *guard->ticket;
        {
            std::lock_guard lock(t.mutex);
            if (t.withdrawn)
                return;
            // Set under the same lock that checks `withdrawn`, so either the handler starts or the
            // sender takes the message back, not both.
            t.started = true;
        }
        auto state = weak.lock();
        auto handler = state ? state->Find(id) : nullptr;
        if (!handler) {
            t.Finish(SendResult::NoWindow, 0);
            return;
        }
        const int64_t answer = (*handler)(t.message);
        t.Finish(SendResult::Handled, answer);
    });
    // The queued task must hold the last reference to the guard, or dropping that task would not
    // wake the sender.
    guard.reset();
    if (!queued) {
        message = std::move(ticket->message);
        return SendResult::NoWindow;
    }

    const auto deadline = std::chrono::steady_clock::now() + startBound;
    std::unique_lock lock(ticket->mutex);
    // The bound covers only the start. With 10 s, a handler that starts at 9 s and ends at 39 s
    // gets past this wait at 10 s, because `started` is set, and the next wait lasts until 39 s.
    ticket->cv.wait_until(lock, stop, deadline, [&] { return ticket->done || ticket->started; });
    if (!ticket->done && !ticket->started) {
        // Not begun: withdraw it, so the handler never sees a message the sender took back.
        ticket->withdrawn = true;
        message = std::move(ticket->message);
        return SendResult::GaveUp;
    }
    ticket->cv.wait(lock, stop, [&] { return ticket->done; });
    if (!ticket->done)
        return SendResult::GaveUp; // asked to stop while the window handles it: it keeps the message
    // Returns the message as the handler left it, or untouched when no handler ran.
    message = std::move(ticket->message);
    if (result)
        *result = ticket->result;
    return ticket->outcome;
}

UiLoop& WindowRegistry::Loop() const
{
    return *state_->loop;
}
