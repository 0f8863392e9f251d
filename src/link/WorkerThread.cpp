/*
 * Runs jobs on one MessageThread and tracks it in state_, which also decides whether a job is
 * accepted. StartThread brings the worker to idle; after SetJob, PostJob claims it and queues a
 * message, and RunJob executes the job on the thread and returns it to idle. A job serves for one
 * run, so it has to be set again before each post.
 */
#include "link/WorkerThread.h"

#include "runtime/StopWait.h"

namespace {
constexpr std::chrono::milliseconds kReadyBound{2000};
constexpr int kConfirmChecks = 50;
constexpr std::chrono::milliseconds kConfirmInterval{2};
} // namespace

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)) {}

WorkerThread::~WorkerThread()
{
    DestroyThread();
}

int WorkerThread::StartThread()
{
    noLoop_ = false;
    // A thread that has ended but was not destroyed still counts here; RestartThread is the way
    // past it.
    if (thread_)
        return 0;
    SetJob({});
    done_.Reset();
    queueReady_ = false;
    auto started = std::make_shared<Event>(Event::Mode::ManualReset);
    thread_ = std::make_unique<MessageThread>(name_);
    MessageThread* self = thread_.get();
    const bool running = self->Start([this](Message& message) { OnMessage(message); },
                                     [this] { state_ = kEnded; },
                                     [this, started, self] {
                                         queueReady_ = true;
                                         state_ = kStarted;
                                         // Run for its last steps, which turn the state idle;
                                         // false keeps the done event from reporting a job that
                                         // never ran.
                                         RunJob(0, false); // StartThread cleared the job: nothing runs
                                         if (noLoop_)
                                             self->PostQuit();
                                         // Ready once idle, so a job can follow StartThread at once.
                                         started->Set();
                                     });
    if (!running || !started->Wait(kReadyBound)) {
        DestroyThread();
        return 0;
    }
    return 1;
}

int WorkerThread::PostJob(int64_t argument)
{
    int idle = kIdle;
    // Check and claim are one atomic step, so of two callers that both find the worker idle only
    // one gets through.
    if (!thread_ || !state_.compare_exchange_strong(idle, kRunning))
        return 0;
    // Busy from the moment the job is handed over, not only once the thread has taken it:
    // a second job posted in between would otherwise be accepted too.
    done_.Reset();
    if (!queueReady_ || !thread_->Post(Message(WorkerMsg::WM_WORKER_RUN, argument))) {
        state_ = kIdle;
        return 0;
    }
    for (int i = 0; i < kConfirmChecks; ++i) {
        const int now = state_;
        // Idle counts as success too, since a short job may have finished before this look.
        // Otherwise the checks go on for about 50 x 2 ms = 100 ms.
        if (now == kRunning || now == kIdle)
            return 1;
        if (!SleepUnlessStopped(MessageThread::CurrentStopToken(), kConfirmInterval))
            break;
    }
    return 0;
}

bool WorkerThread::StopThread(std::chrono::milliseconds timeout)
{
    if (!thread_)
        return true;
    // Never killed: the stop ends every wait of a running job, so it ends well within bounds.
    thread_->RequestStop();
    // thread_ is kept even after a successful join, so HasThread stays true until DestroyThread.
    return thread_->Join(timeout);
}

int WorkerThread::RestartThread()
{
    DestroyThread();
    return StartThread();
}

void WorkerThread::DestroyThread()
{
    if (thread_) {
        thread_->RequestStop();
        // Unlike StopThread this join has no time limit: the caller waits until a running job
        // returns.
        thread_->Join();
        thread_.reset();
    }
    queueReady_ = false;
    // A worker that was never started stays kNone, which CUsbConnection does not count as busy,
    // unlike kEnded.
    if (state_ != kNone)
        state_ = kEnded;
}

void WorkerThread::SetJob(Job job)
{
    std::lock_guard lock(jobMutex_);
    job_ = std::move(job);
}

void WorkerThread::SetCompletionHook(Job hook, int64_t hookArgument)
{
    std::lock_guard lock(jobMutex_);
    hook_ = std::move(hook);
    hookArgument_ = hookArgument;
}

bool WorkerThread::HasThread() const
{
    return thread_ != nullptr;
}

ThreadId WorkerThread::threadId() const
{
    return thread_ && !thread_->Ended() ? thread_->Id() : 0;
}

void WorkerThread::OnMessage(Message& message)
{
    if (message.id != WorkerMsg::WM_WORKER_RUN)
        return;
    state_ = kRunning;
    RunJob(message.w, true);
}

void WorkerThread::RunJob(int64_t argument, bool signalDone)
{
    Job job;
    Job hook;
    int64_t hookArgument;
    {
        // Copied so that the job runs without the mutex and may take long without blocking SetJob.
        std::lock_guard lock(jobMutex_);
        job = job_;
        hook = hook_;
        hookArgument = hookArgument_;
    }
    if (job)
        job(argument);
    if (hook)
        hook(hookArgument);
    {
        // Cleared before the state turns idle: a caller who sees idle may set the next job at
        // once, and clearing later would wipe it.
        std::lock_guard lock(jobMutex_);
        job_ = nullptr;
        hook_ = nullptr;
    }
    // Idle comes before the done event, so whoever that event wakes can post again immediately.
    state_ = kIdle;
    if (signalDone)
        done_.Set();
}
