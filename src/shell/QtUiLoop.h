#pragma once
// Binds the runtime's user-interface loop to Qt's event queue, so the switchboard, meters and
// engines post to windows exactly as they do on the headless loop.
#include <QObject>

#include <atomic>
#include <map>
#include <mutex>

#include "runtime/UiLoop.h"

class QTimer;

class QtUiLoop : public QObject, public UiLoop {
    Q_OBJECT
public:
    // Must be created on the GUI thread.
    explicit QtUiLoop(QObject* parent = nullptr);
    ~QtUiLoop() override;

    bool Post(Task task) override;
    bool IsLoopThread() const override;
    TimerId StartTimer(std::chrono::milliseconds interval, bool repeat, Task onTick) override;
    void StopTimer(TimerId timer) override;

    // After this, Post answers false (the application is quitting).
    void Shutdown();

private:
    std::atomic<bool> ended_{false};
    std::atomic<TimerId> nextTimer_{1};
    std::mutex mutex_;
    std::map<TimerId, QTimer*> timers_; // owned by this object (Qt parent); GUI thread only
};
