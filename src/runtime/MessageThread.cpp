/*
 * Runs a handler on a thread of its own, fed from a mutex-guarded queue. The queue, the flags and
 * the thread handle sit in a State shared by the MessageThread object and the running thread,
 * while a process-wide directory maps ids to weak references so that a queue can be reached by
 * number. A State first accepts posts, then refuses them for good, and last is marked ended, which
 * is what a timed Join waits for. The directory's mutex and a State's mutex are never held
 * together, so they have no lock order to keep.
 */
#include "runtime/MessageThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

struct MessageThread::State {
    std::string name;
    ThreadId id = 0;
    std::stop_source stop;

    std::mutex mutex; // guards everything below
    // Only the `_any` variant can wait with a stop token, which lets a stop request wake an idle
    // loop without a posted message.
    std::condition_variable_any cv;
    std::deque<Message> queue;
    bool started = false;
    bool accepting = true;
    bool ended = false;
    std::condition_variable endCv;

    // Guards the thread handle while it is assigned, joined or detached. It is separate from
    // `mutex` because a join holds it until the thread ends, and the ending thread still needs
    // `mutex`.
    std::mutex joinMutex;
    std::thread thread;

    bool Post(Message message);
    void Run(const Handler& handler, const std::function<void()>& onExit, const std::function<void()>& onStart);
};

namespace {

// Starts at 1 because 0 means no thread.
std::atomic<ThreadId> gNextId{1};
thread_local MessageThread::State* tCurrent = nullptr;

// Every MessageThread that has not ended, by id.
struct Directory {
    std::mutex mutex;
    // Weak, so that an entry does not keep a queue alive.
    std::map<ThreadId, std::weak_ptr<MessageThread::State>> threads;
};
Directory& TheDirectory()
{
    static Directory directory;
    return directory;
}

} // namespace

bool MessageThread::State::Post(Message message)
{
    {
        std::lock_guard lock(mutex);
        if (!accepting)
            return false;
        queue.push_back(std::move(message));
    }
    // One waiter at most, the loop itself, so waking one is enough; the mutex is already free when
    // it wakes.
    cv.notify_one();
    return true;
}

void MessageThread::State::Run(const Handler& handler, const std::function<void()>& onExit,
                               const std::function<void()>& onStart)
{
    tCurrent = this;
    const std::stop_token token = stop.get_token();
    if (onStart)
        onStart();
    for (;;) {
        Message message;
        {
            std::unique_lock lock(mutex);
            if (!cv.wait(lock, token, [this] { return !queue.empty(); }))
                break;
            message = std::move(queue.front());
            queue.pop_front();
        }
        if (message.id == ThreadMsg::WM_QUIT)
            break;
        // Called with the mutex released, so a handler can post to its own thread. A payload the
        // handler does not take is freed at the end of this pass.
        if (handler)
            handler(message);
    }
    std::deque<Message> dropped;
    {
        // Refusing posts and emptying the queue under one lock means no message can slip in after
        // the swap and stay there. The payloads are destroyed outside the lock, since a destructor
        // that posted here would otherwise block on the mutex.
        std::lock_guard lock(mutex);
        accepting = false;
        dropped.swap(queue);
    }
    dropped.clear(); // frees the payloads of messages that will never be handled
    // Posts are already refused here, but CurrentId still answers this thread's id and a timed
    // Join still waits, because `ended` is set only afterwards.
    if (onExit)
        onExit();
    {
        std::lock_guard lock(TheDirectory().mutex);
        TheDirectory().threads.erase(id);
    }
    {
        std::lock_guard lock(mutex);
        ended = true;
    }
    endCv.notify_all();
    tCurrent = nullptr;
}

MessageThread::MessageThread(std::string name) : state_(std::make_shared<State>())
{
    state_->name = std::move(name);
    state_->id = gNextId.fetch_add(1);
    std::lock_guard lock(TheDirectory().mutex);
    TheDirectory().threads[state_->id] = state_;
}

MessageThread::~MessageThread()
{
    RequestStop();
    {
        std::lock_guard lock(state_->mutex);
        // Without a loop nobody else would set these flags, and a PostThreadMessage that already
        // holds the State must be refused.
        if (!state_->started) {
            state_->accepting = false;
            state_->ended = true;
        }
    }
    {
        std::lock_guard lock(TheDirectory().mutex);
        auto it = TheDirectory().threads.find(state_->id);
        if (it != TheDirectory().threads.end() && it->second.expired())
            TheDirectory().threads.erase(it);
    }
    std::lock_guard join(state_->joinMutex);
    if (state_->thread.joinable()) {
        // A thread that destroys its own MessageThread cannot join itself; it is ending anyway.
        if (state_->thread.get_id() == std::this_thread::get_id())
            state_->thread.detach();
        else
            state_->thread.join();
    }
    // Run erases the entry of a thread that ran; this covers one that never started. Erasing an
    // absent id does nothing.
    std::lock_guard lock(TheDirectory().mutex);
    TheDirectory().threads.erase(state_->id);
}

bool MessageThread::Start(Handler handler, std::function<void()> onExit, std::function<void()> onStart)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started || !state_->accepting)
            return false;
        // Set before the thread is created, so that of two simultaneous calls only one goes on. It
        // stays set if creation fails, so Start cannot be retried.
        state_->started = true;
    }
    try {
        std::lock_guard join(state_->joinMutex);
        // The lambda owns a reference to the State, which keeps the queue and mutexes valid when
        // the thread destroys its own MessageThread and is detached.
        state_->thread = std::thread([state = state_, handler = std::move(handler), onExit = std::move(onExit),
                                      onStart = std::move(onStart)] { state->Run(handler, onExit, onStart); });
    } catch (const std::system_error&) {
        // Leaves the State as if the loop had ended: messages posted before Start are destroyed,
        // later posts answer false and a timed Join returns true at once.
        std::lock_guard lock(state_->mutex);
        state_->accepting = false;
        state_->ended = true;
        state_->queue.clear();
        return false;
    }
    return true;
}

bool MessageThread::Post(Message message)
{
    return state_->Post(std::move(message));
}

bool MessageThread::PostQuit()
{
    return state_->Post(Message(ThreadMsg::WM_QUIT));
}

void MessageThread::RequestStop()
{
    state_->stop.request_stop();
}

bool MessageThread::Join(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->started)
            return true;
        if (!state_->endCv.wait_for(lock, timeout, [this] { return state_->ended; }))
            return false;
    }
    std::lock_guard join(state_->joinMutex);
    // `joinable` is false after an earlier join, so joining repeatedly is harmless. A thread
    // calling this on itself skips the join, which could never finish.
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
        state_->thread.join();
    return true;
}

void MessageThread::Join()
{
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->started)
            return;
    }
    std::lock_guard join(state_->joinMutex);
    if (state_->thread.joinable() && state_->thread.get_id() != std::this_thread::get_id())
        state_->thread.join();
}

bool MessageThread::Started() const
{
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

bool MessageThread::Ended() const
{
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

ThreadId MessageThread::Id() const
{
    return state_->id;
}

const std::string& MessageThread::Name() const
{
    return state_->name;
}

std::stop_token MessageThread::StopToken() const
{
    return state_->stop.get_token();
}

ThreadId MessageThread::CurrentId()
{
    return tCurrent ? tCurrent->id : 0;
}

std::stop_token MessageThread::CurrentStopToken()
{
    return tCurrent ? tCurrent->stop.get_token() : std::stop_token();
}

bool PostThreadMessage(ThreadId thread, Message message)
{
    // Locked into a shared_ptr under the directory's mutex, then used after that mutex is
    // released, so the State survives the post even if its MessageThread is destroyed meanwhile.
    std::shared_ptr<MessageThread::State> state;
    {
        std::lock_guard lock(TheDirectory().mutex);
        auto it = TheDirectory().threads.find(thread);
        if (it == TheDirectory().threads.end())
            return false;
        state = it->second.lock();
    }
    return state && state->Post(std::move(message));
}

bool ThreadExists(ThreadId thread)
{
    std::shared_ptr<MessageThread::State> state;
    {
        std::lock_guard lock(TheDirectory().mutex);
        auto it = TheDirectory().threads.find(thread);
        if (it == TheDirectory().threads.end())
            return false;
        state = it->second.lock();
    }
    if (!state)
        return false;
    std::lock_guard lock(state->mutex);
    // True also for a thread not yet started, and false as soon as the queue is closed, even while
    // `onExit` still runs. The thread may end right after a true answer, so a sender should rely
    // on the result of the post.
    return state->accepting;
}
