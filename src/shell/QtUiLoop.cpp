/*
 * Runs tasks and timers on the thread this object lives in, whichever thread asks. Timer calls
 * made on that thread act at once, others are queued through Post. Ids lead to their QTimers
 * through a map under a mutex, and once ended_ is set new tasks and timers are refused.
 */
#include "shell/QtUiLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

QtUiLoop::QtUiLoop(QObject* parent) : QObject(parent)
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &QtUiLoop::Shutdown);
}

QtUiLoop::~QtUiLoop()
{
    Shutdown();
}

void QtUiLoop::Shutdown()
{
    ended_ = true;
    std::lock_guard lock(mutex_);
    for (auto& [id, timer] : timers_)
        timer->stop();
}

bool QtUiLoop::Post(Task task)
{
    if (ended_)
        return false;
    // Queued to this object's thread: runs on the GUI loop whichever thread posts.
    return QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

bool QtUiLoop::IsLoopThread() const
{
    return QThread::currentThread() == thread();
}

UiLoop::TimerId QtUiLoop::StartTimer(std::chrono::milliseconds interval, bool repeat, Task onTick)
{
    if (ended_)
        return 0;
    // The id may be returned before its timer exists; a stop from the same other thread is queued
    // behind the creation. Ids start at 1, leaving 0 for no timer.
    const TimerId id = nextTimer_++;
    auto create = [this, id, interval, repeat, onTick = std::move(onTick)]() mutable {
        // Checked again, as shutdown may come while this waits in the queue.
        if (ended_)
            return;
        auto* timer = new QTimer(this);
        timer->setInterval(interval);
        timer->setSingleShot(!repeat);
        {
            std::lock_guard lock(mutex_);
            timers_[id] = timer;
        }
        connect(timer, &QTimer::timeout, this, [this, id, repeat, tick = std::move(onTick)] {
            tick();
            if (!repeat)
                StopTimer(id);
        });
        timer->start();
    };
    if (IsLoopThread())
        create();
    else
        Post(std::move(create));
    return id;
}

void QtUiLoop::StopTimer(TimerId timerId)
{
    if (timerId == 0)
        return;
    auto stop = [this, timerId] {
        QTimer* timer = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.find(timerId);
            if (it == timers_.end())
                return;
            timer = it->second;
            timers_.erase(it);
        }
        timer->stop();
        // A single-shot timer gets here from inside its own timeout signal, so its deletion waits
        // for the event loop.
        timer->deleteLater();
    };
    if (IsLoopThread())
        stop();
    else
        Post(std::move(stop));
}
