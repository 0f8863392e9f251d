#pragma once
// A byte-level device for tests: on its own thread it works through a script against a pty
// (expect these bytes, answer those, stay silent, answer slowly, go away) and records what it
// received and where the script went wrong.
#include "sim/PtyTransport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedPeer {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr std::chrono::milliseconds kDefaultExpectTimeout{3000};

    explicit ScriptedPeer(PtyTransport& transport);
    ~ScriptedPeer(); // stops the script and joins
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Script steps, run in order once Start is called.
    // Reads exactly these bytes; anything else (or nothing in time) fails the script.
    ScriptedPeer& Expect(Bytes bytes, std::chrono::milliseconds timeout = kDefaultExpectTimeout);
    // Reads `count` bytes whatever they are.
    ScriptedPeer& ExpectCount(size_t count, std::chrono::milliseconds timeout = kDefaultExpectTimeout);
    ScriptedPeer& Answer(Bytes bytes);
    // Answers paced as a line at `baudRate` carries bytes (0 = the rate the program set).
    ScriptedPeer& AnswerPaced(Bytes bytes, uint32_t baudRate);
    // Stays silent (reading and recording whatever comes) for `duration`.
    ScriptedPeer& Silence(std::chrono::milliseconds duration);
    // The device goes away: the program's port fails from now on.
    ScriptedPeer& HangUp();

    void Start();
    // Waits for the script to end; true when it did within `timeout`.
    bool WaitDone(std::chrono::milliseconds timeout);
    // True when every step went as scripted (after WaitDone).
    bool Ok() const;
    std::string Failure() const;
    // Every byte the peer read, in order.
    Bytes Received() const;

private:
    struct Step {
        enum class Kind { Expect, ExpectCount, Answer, AnswerPaced, Silence, HangUp } kind;
        Bytes bytes;
        size_t count = 0;
        std::chrono::milliseconds duration{0};
        uint32_t baudRate = 0;
    };
    void Run(std::stop_token stop);
    bool RunStep(const Step& step, std::stop_token stop);
    void Fail(std::string text);

    PtyTransport& transport_;
    std::vector<Step> steps_;
    mutable std::mutex mutex_;
    std::condition_variable doneCv_;
    bool done_ = false;
    std::string failure_;
    Bytes received_;
    std::jthread thread_;
};
