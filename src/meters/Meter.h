#pragma once
// CMeter: one physical meter, living on a thread of its own with a message queue. The
// switchboard creates it, starts its thread and talks to it by thread messages; report views
// and the meter's own window reach it through the switchboard. The base handles the messages
// every meter handles alike (start, measure, delay, delay end, attach, detach, disconnect) and
// posts the window messages of a job; the families fill in identification and measuring.
#include "core/MeterInfo.h"
#include "runtime/Message.h"
#include "runtime/MessageThread.h"
#include "runtime/WindowHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class WindowRegistry;
struct MeasureRequest;

class CMeter {
public:
    CMeter(WindowRegistry& windows, std::string threadName);
    // Ends the thread (a stop ends every wait of the meter promptly) before the object goes.
    virtual ~CMeter();
    CMeter(const CMeter&) = delete;
    CMeter& operator=(const CMeter&) = delete;

    // Starts the meter's thread; false when it could not be started.
    bool StartThread();
    // Posts a thread message to the meter; false once its thread has ended.
    bool Post(Message message);
    ThreadId Thread() const { return thread_.Id(); }

    // Virtual operations, in the order the families override them.
    virtual int Shutdown();                        // base: answers 1
    virtual structMeterInfo GetInfo() const;       // a copy of `info`
    virtual void SetInfo(const structMeterInfo& info); // base: nothing
    virtual bool IsConnected() const;              // base: the `connected` flag
    virtual int ReadStatus();                      // base: 0
    virtual int Connect();                         // base: 0
    virtual int Disconnect();                      // base: 0

    // State the switchboard reads from its own thread.
    int64_t MeterId() const { return meterId_.load(); }
    void SetMeterId(int64_t id); // also into `info`
    bool Ready() const { return ready_.load(); }
    int LastError() const { return lastError_.load(); }
    bool ThreadEnded() const { return threadEnded_.load(); }
    WindowHandle MeterWindow() const { return WindowHandle::FromWord(meterWindow_.load()); }
    void SetMeterWindow(WindowHandle window) { meterWindow_.store(window.Word()); }
    int64_t Family() const;
    int64_t Status() const;
    int64_t Owner() const;
    // Changes `owner` at once (not when the meter's thread gets to a message): to `owner` when
    // it is `expected` (false otherwise), resp. unconditionally. Whoever changes it this way
    // then posts WM_METER_ATTACH or WM_METER_DETACH with wParam kOwnerAlreadySet, which only
    // tells the meter window.
    bool ChangeOwnerIf(int64_t expected, int64_t owner);
    void SetOwner(int64_t owner);
    static constexpr int64_t kOwnerAlreadySet = 1;
    // Marks a status poll from the switchboard as queued; false when one is queued or running
    // already (a silent meter takes seconds per poll, the switchboard ticks every 300 ms).
    bool QueueBoardPoll() { return !boardPollQueued_.exchange(true); }
    void BoardPollNotQueued() { boardPollQueued_.store(false); }
    int64_t Port() const;
    uintptr_t DeviceKey() const;
    // Serial setting masks (from the saved port settings, before the thread starts).
    void SetSerialMasks(uint32_t baud, uint16_t dataBits, uint16_t parity, uint16_t stopBits);

    // Code of a meter thread whose loop ended abnormally.
    static constexpr int kThreadFailed = 56;

protected:
    // WM_METER_START: identify the meter, then report to the switchboard (family specific).
    virtual void OnStart(const Message& message) = 0;
    // WM_METER_MEASURE with its request (never null).
    virtual void RunJob(std::unique_ptr<MeasureRequest> request) = 0;
    // Messages the base does not handle (polls, configuration, transactions of a family).
    virtual void OnOtherMessage(Message& message);

    // Posts to the meter window if it exists.
    bool PostToMeterWindow(Msg id, int64_t w, int64_t l, Payload payload = {});
    // Sends to the meter window (waits until it has handled the message); false when there is
    // no window or the send gave up (the message then still holds its payload).
    bool SendToMeterWindow(Message& message);
    bool PostToWindow(WindowHandle window, Message message);
    // Posts WM_METER_REPLY with (meterId << 16) | (code & 0xFFFF) and the request.
    void Reply(std::unique_ptr<MeasureRequest> request, int64_t code);
    // Posts WM_SB_METER_STARTED to the switchboard thread.
    void ReportStarted(bool identified);

    void SetReady(bool ready) { ready_.store(ready); }
    void SetLastError(int code) { lastError_.store(code); }
    void SetConnected(bool connected) { connected_.store(connected); }
    ThreadId BoardThread() const { return boardThread_.load(); }
    void SetBoardThread(ThreadId thread) { boardThread_.store(thread); }
    std::stop_token StopToken() const { return thread_.StopToken(); }
    // Ends the loop and joins the thread (from any other thread).
    void StopThread();

    // Guarded access to `info` for the families.
    template <class F>
    void UpdateInfo(F&& change)
    {
        std::lock_guard guard(infoMutex_);
        change(info_);
    }

    WindowRegistry& windows_;

private:
    void Handle(Message& message);
    void OnDelay(std::unique_ptr<MeasureRequest> request);
    void OnDelayEnd();
    void OnAttach(const Message& message, int64_t owner);
    void OnExit();

    mutable std::mutex infoMutex_;
    structMeterInfo info_;
    std::atomic<int64_t> meterId_{-1};
    std::atomic<bool> ready_{false};
    std::atomic<bool> connected_{false};
    std::atomic<int> lastError_{-1};
    std::atomic<bool> threadEnded_{true};
    std::atomic<int64_t> meterWindow_{0};
    std::atomic<ThreadId> boardThread_{0};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> boardPollQueued_{false};
    std::unique_ptr<MeasureRequest> pendingDelay_; // the running delay's request (meter thread only)
    MessageThread thread_;
};
