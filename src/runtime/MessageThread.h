#pragma once
// A thread with a message queue: messages are posted from any thread and handled one at a
// time, in order, on the thread. The quit message (or RequestStop) ends the loop; messages
// still queued then are destroyed with their payloads. Every thread gets a process-wide id
// (0 = none) so that a thread can be named in a message word, as the protocol does.
#include "runtime/Message.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

using ThreadId = uint32_t;

class MessageThread {
public:
    using Handler = std::function<void(Message&)>;

    explicit MessageThread(std::string name = {});
    // Asks the thread to end and joins it (every wait of a thread ends promptly on a stop).
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    // Starts the loop; `onStart` runs on the thread before the first message, `onExit` after
    // the loop ended. False when already started or the thread could not be created.
    bool Start(Handler handler, std::function<void()> onExit = {}, std::function<void()> onStart = {});

    // Queues a message. Messages posted before Start wait for the loop. False once the thread
    // has ended (the message and its payload are destroyed).
    bool Post(Message message);
    // Posts the quit message: the loop ends after the messages queued before it.
    bool PostQuit();
    // Signals the thread's stop token (ending its waits) and ends the loop at once.
    void RequestStop();

    // Waits up to `timeout` for the thread to end; true when it has ended (or never started).
    bool Join(std::chrono::milliseconds timeout);
    // Waits for the thread to end.
    void Join();

    bool Started() const;
    bool Ended() const;
    ThreadId Id() const;
    const std::string& Name() const;
    std::stop_token StopToken() const;

    // The calling thread's MessageThread id (0 on any other thread) and stop token (one that
    // never stops on any other thread).
    static ThreadId CurrentId();
    static std::stop_token CurrentStopToken();

    struct State; // the queue and the thread, shared with the process-wide directory

private:
    std::shared_ptr<State> state_;
};

// Posts to the thread with that id; false when no such thread runs (the message is destroyed).
bool PostThreadMessage(ThreadId thread, Message message);
// True while a MessageThread with that id exists and has not ended.
bool ThreadExists(ThreadId thread);
