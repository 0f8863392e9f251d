/*
 * Plays a fixed list of steps against a transport on a thread of its own, as the far end of a
 * conversation. The builder methods append steps, Start runs them in order, and the first step
 * that fails ends the run. Add every step before Start, because the thread reads the list without
 * a lock. The outcome and the bytes received are shared under mutex_, and WaitDone waits for the
 * end of the run, good or bad.
 */
#include "sim/ScriptedPeer.h"

#include <cstdio>

namespace {
using Clock = std::chrono::steady_clock;

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        // Two digits, a space and the terminating zero. The trailing space is why the messages
        // below put "got" straight after the bytes.
        char part[4];
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    return text.empty() ? "(nothing)" : text;
}
} // namespace

ScriptedPeer::ScriptedPeer(PtyTransport& transport) : transport_(transport) {}

ScriptedPeer::~ScriptedPeer()
{
    if (thread_.joinable()) {
        thread_.request_stop();
        // Follows request_stop, so a script woken from a wait already sees the stop. The transport
        // is held by reference and has to outlive this object.
        transport_.Interrupt();
        thread_.join();
        transport_.ClearInterrupt(); // unheard when the script had already ended
    }
}

ScriptedPeer& ScriptedPeer::Expect(Bytes bytes, std::chrono::milliseconds timeout)
{
    steps_.push_back({Step::Kind::Expect, std::move(bytes), 0, timeout, 0});
    return *this;
}

ScriptedPeer& ScriptedPeer::ExpectCount(size_t count, std::chrono::milliseconds timeout)
{
    steps_.push_back({Step::Kind::ExpectCount, {}, count, timeout, 0});
    return *this;
}

ScriptedPeer& ScriptedPeer::Answer(Bytes bytes)
{
    steps_.push_back({Step::Kind::Answer, std::move(bytes), 0, {}, 0});
    return *this;
}

ScriptedPeer& ScriptedPeer::AnswerPaced(Bytes bytes, uint32_t baudRate)
{
    steps_.push_back({Step::Kind::AnswerPaced, std::move(bytes), 0, {}, baudRate});
    return *this;
}

ScriptedPeer& ScriptedPeer::Silence(std::chrono::milliseconds duration)
{
    steps_.push_back({Step::Kind::Silence, {}, 0, duration, 0});
    return *this;
}

ScriptedPeer& ScriptedPeer::HangUp()
{
    steps_.push_back({Step::Kind::HangUp, {}, 0, {}, 0});
    return *this;
}

void ScriptedPeer::Start()
{
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

bool ScriptedPeer::WaitDone(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Returns at once if the script has already ended. True says only that it ended; Ok tells
    // whether it succeeded.
    return doneCv_.wait_for(lock, timeout, [this] { return done_; });
}

bool ScriptedPeer::Ok() const
{
    std::lock_guard lock(mutex_);
    // False while the script is still running, even if nothing has failed yet.
    return done_ && failure_.empty();
}

std::string ScriptedPeer::Failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}

ScriptedPeer::Bytes ScriptedPeer::Received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void ScriptedPeer::Fail(std::string text)
{
    std::lock_guard lock(mutex_);
    // Keeps the first failure, the one that explains the rest.
    if (failure_.empty())
        failure_ = std::move(text);
}

void ScriptedPeer::Run(std::stop_token stop)
{
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (stop.stop_requested()) {
            // Steps are numbered from 1 in messages, so a stop at i = 0 reads "stopped before step
            // 1".
            Fail("stopped before step " + std::to_string(i + 1));
            break;
        }
        if (!RunStep(steps_[i], stop))
            break;
    }
    {
        std::lock_guard lock(mutex_);
        // Set after a failure or a stop too, so a waiter is not left until its timeout.
        done_ = true;
    }
    doneCv_.notify_all();
}

bool ScriptedPeer::RunStep(const Step& step, std::stop_token stop)
{
    switch (step.kind) {
    case Step::Kind::Expect:
    case Step::Kind::ExpectCount: {
        const size_t count = step.kind == Step::Kind::Expect ? step.bytes.size() : step.count;
        const Bytes got = transport_.ReadExactly(count, Clock::now() + step.duration);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the comparison, so Received also shows the bytes that did not match.
            received_.insert(received_.end(), got.begin(), got.end());
        }
        // Covers timeouts as well: 2 of 3 expected bytes already differ from the full text. The
        // length check below therefore matters only for ExpectCount.
        if (step.kind == Step::Kind::Expect && got != step.bytes) {
            Fail("expected " + Hex(step.bytes) + "got " + Hex(got));
            return false;
        }
        if (got.size() != count) {
            Fail("expected " + std::to_string(count) + " bytes, got " + Hex(got));
            return false;
        }
        return true;
    }
    case Step::Kind::Answer:
        if (!transport_.Write(step.bytes)) {
            Fail("could not answer " + Hex(step.bytes));
            return false;
        }
        return true;
    case Step::Kind::AnswerPaced:
        if (!transport_.WritePaced(step.bytes, step.baudRate)) {
            Fail("could not answer " + Hex(step.bytes));
            return false;
        }
        return true;
    // Bytes that arrive meanwhile are collected without failing the step; only answering is
    // withheld. A stop ends the wait early and still returns true, and Run reports it if another
    // step follows.
    case Step::Kind::Silence: {
        const auto until = Clock::now() + step.duration;
        while (Clock::now() < until && !stop.stop_requested()) {
            const Bytes got = transport_.ReadSome(64, until);
            // Locked only after the read, so Received and Ok are not held up while this step
            // waits.
            std::lock_guard lock(mutex_);
            received_.insert(received_.end(), got.begin(), got.end());
        }
        return true;
    }
    case Step::Kind::HangUp:
        transport_.HangUp();
        return true;
    }
    return false;
}
