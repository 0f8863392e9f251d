#pragma once
// A thread that runs one job at a time for a connection. A job is handed over with PostJob
// (WM_WORKER_RUN, wParam = the job's argument) while the worker is idle; the done event is
// signalled after every job. The thread is never killed: stopping it signals its stop token,
// which ends every wait of a running job within about 50 ms, and then joins it.
#include "runtime/Event.h"
#include "runtime/MessageThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class WorkerThread {
public:
    enum State : int { kNone = 0, kStarted = 2, kRunning = 3, kIdle = 4, kEnded = 5 };
    using Job = std::function<void(int64_t argument)>;

    explicit WorkerThread(std::string name);
    ~WorkerThread(); // DestroyThread
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // 1 when a new thread runs and reported ready within 2000 ms; 0 when a thread already
    // exists or it failed.
    int StartThread();
    // 1 when the job was handed over. Set the job (and hook) first.
    int PostJob(int64_t argument);
    // Ends the thread (stop and join) and starts a new one; the StartThread answer.
    int RestartThread();
    // Ends the thread (stop and join) and forgets it.
    void DestroyThread();
    // Asks the thread to end and waits up to `timeout`; true when it has ended.
    bool StopThread(std::chrono::milliseconds timeout);

    void SetJob(Job job);
    void SetCompletionHook(Job hook, int64_t hookArgument);

    State state() const { return static_cast<State>(state_.load()); }
    bool HasThread() const;
    ThreadId threadId() const;
    bool noLoop() const { return noLoop_.load(); }
    bool queueReady() const { return queueReady_.load(); }
    const std::string& name() const { return name_; }
    Event& doneEvent() { return done_; }

private:
    void OnMessage(Message& message);
    void RunJob(int64_t argument, bool signalDone);

    std::string name_;
    std::unique_ptr<MessageThread> thread_;
    std::atomic<int> state_{kNone};
    std::atomic<bool> noLoop_{true};
    std::atomic<bool> queueReady_{false};
    Event done_{Event::Mode::AutoReset};

    std::mutex jobMutex_;
    Job job_;
    Job hook_;
    int64_t hookArgument_ = 0;
};
