#pragma once
// The windows that exist, each with its message handler, living on one UiLoop. Posting
// delivers on the loop while the window exists and answers false otherwise; sending waits
// until the window has handled the message. A send never deadlocks: it gives up when the
// window does not start handling within its bound, or when the sending thread is asked to
// stop, and then takes its message (and payload) back.
#include "runtime/Message.h"
#include "runtime/WindowHandle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

class UiLoop;

enum class SendResult {
    Handled,  // the handler ran; its answer is in `result`
    NoWindow, // the window does not exist (or went away before handling)
    GaveUp,   // bound passed or the sender was asked to stop
};

class WindowRegistry {
public:
    // A window's handler runs on the loop's thread; posted messages are handed over to it (an
    // untaken payload is freed afterwards); for a sent message the payload the handler leaves
    // goes back to the sender.
    using Handler = std::function<int64_t(Message&)>;
    static constexpr std::chrono::milliseconds kDefaultSendBound{10000};

    explicit WindowRegistry(UiLoop& loop);
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Any thread; handles are unique in the process and never reused.
    WindowHandle Register(Handler handler);
    // The window stops existing: messages still on their way to it are freed. Safe inside the
    // window's own handler.
    void Unregister(WindowHandle window);
    bool Exists(WindowHandle window) const;

    bool Post(WindowHandle window, Message message);

    // On the loop's thread the handler runs at once. From any other thread the message is
    // queued and the caller waits: until handled, or up to `startBound` for the handling to
    // begin, or until `stop` is requested (by default the calling MessageThread's own stop).
    // Unless handled, `message` is given back to the caller intact, except when the sender
    // stops while the handler is already running: the handler then keeps the message.
    SendResult Send(WindowHandle window, Message& message, int64_t* result = nullptr,
                    std::chrono::milliseconds startBound = kDefaultSendBound);
    SendResult Send(WindowHandle window, Message& message, std::stop_token stop, int64_t* result,
                    std::chrono::milliseconds startBound);

    UiLoop& Loop() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
