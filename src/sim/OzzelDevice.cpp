/*
 * Models the meter as a state machine on the caller's clock. Receive spots commands,
 * StartMeasurement turns one into a reading whose bytes are queued with due times, and TakeOutput
 * hands them out once those times have passed. Standing faults (config_.faults) and faults bound
 * to a step (config_.steps) both act on this path. Nothing here locks, so calls must not overlap.
 */
#include "sim/OzzelDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int ParseOzzelSimOption(const std::string& option, const std::string& value, OzzelDeviceConfig& config,
                        std::string& error)
{
    if (option == "--fault")
        return config.faults.Apply(value, error) ? 1 : -1;
    if (option == "--period") {
        if (value != "1" && value != "10") {
            error = "--period takes 1 or 10";
            return -1;
        }
        config.periodSeconds = value == "1" ? 1 : 10;
        return 1;
    }
    if (option == "--measure-ms") {
        // Six digits at most keep stoll in range before the limit of 600000 is checked. 0 is
        // accepted and makes the answer due at once.
        const bool digits =
            !value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoll(value) > 600000) {
            error = "--measure-ms takes a number of milliseconds";
            return -1;
        }
        config.measureMs = std::stoll(value);
        return 1;
    }
    return 0;
}

bool OzzelFaults::Apply(const std::string& text, std::string& error)
{
    // Writes `out` only on success. The cap of nine digits keeps stoll from overflowing.
    auto number = [&](const std::string& digits, int64_t& out) {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 9) {
            error = "fault '" + text + "' needs a whole number";
            return false;
        }
        out = std::stoll(digits);
        return true;
    };
    // Clears what earlier options set, so "garbage" followed by "none" leaves no standing fault.
    // The step faults are held elsewhere and stay.
    if (text == "none") {
        *this = OzzelFaults{};
        return true;
    }
    if (text == "no-answer") {
        noAnswer = true;
        return true;
    }
    if (text == "garbage") {
        garbage = true;
        return true;
    }
    if (text == "letter") {
        letter = true;
        return true;
    }
    if (text.rfind("letter-at:", 0) == 0)
        return number(text.substr(10), letterAt);
    if (text.rfind("unplug:", 0) == 0)
        return number(text.substr(7), unplugAfter);
    if (text.rfind("mute:", 0) == 0)
        return number(text.substr(5), muteAfter);
    if (text.rfind("slow:", 0) == 0)
        return number(text.substr(5), slowLineMs);
    error = "unknown fault '" + text + "' (none, no-answer, garbage, letter, letter-at:N, unplug:N, mute:N, slow:MS)";
    return false;
}

// signal_ is built from config_.signal because the parameter has been moved from by then; this
// needs config_ to stay declared before signal_.
OzzelDevice::OzzelDevice(OzzelDeviceConfig config, Clock::time_point start)
    : config_(std::move(config)), signal_(config_.signal), start_(start), busyUntil_(start)
{
}

std::string OzzelDevice::FormatReading(double si, int periodSeconds)
{
    // The long period shows one more digit: one count is then 1E-6 SI.
    const double count = si / (periodSeconds >= 10 ? 1e-6 : 1e-5);
    // Clamping before rounding keeps the count within four digits, and a NaN or infinite value
    // becomes 0. For 0.00123 SI the 1 s position gives 123 counts ("+0123"), the 10 s position
    // 1230 ("+1230").
    long long n = std::isfinite(count) ? std::llround(std::clamp(count, -9999.0, 9999.0)) : 0;
    char text[24];
    // The sign is printed apart from the digits so that the zero padding covers four digits: -7
    // becomes "-0007". The result has five characters in every case, and StartMeasurement relies
    // on that when it overwrites single ones.
    std::snprintf(text, sizeof text, "%c%04lld", n < 0 ? '-' : '+', n < 0 ? -n : n);
    return text;
}

void OzzelDevice::Receive(const uint8_t* data, size_t count, Clock::time_point now)
{
    for (size_t i = 0; i < count; ++i) {
        // Tested for each byte, because a command earlier in the same buffer may have started a
        // disconnect; the rest is then ignored.
        if (Unplugged() || goingAway_)
            return;
        // Keeps a window of the last three bytes, so a command is found when it is split over two
        // calls or follows other bytes, as in "xTMR". The window is cleared after a match so that
        // no byte counts towards two commands.
        commandTail_.push_back(static_cast<char>(data[i]));
        if (commandTail_.size() > 3)
            commandTail_.erase(0, commandTail_.size() - 3);
        if (commandTail_.size() == 3 && commandTail_ == "TMR") {
            commandTail_.clear();
            OnMeasureCommand(now);
        } else if (commandTail_.size() >= 2 && commandTail_.compare(commandTail_.size() - 2, 2, "ZR") == 0) {
            commandTail_.clear();
            OnZeroCommand();
        }
    }
}

void OzzelDevice::OnZeroCommand()
{
    const auto fault = config_.steps.Next("ozzel-zero");
    if (fault == StepFaultKind::Disconnect) {
        goingAway_ = true;
        return;
    }
    // A lost or garbled "ZR" is not taken; a late one is, only later.
    if (!fault || *fault == StepFaultKind::Late)
        ++zeros_;
}

void OzzelDevice::OnMeasureCommand(Clock::time_point now)
{
    // The first "TMR" after power-on counts only as "ozzel-identify". "ozzel-tmr:drop:1" therefore
    // hits the second "TMR".
    if (!identified_) {
        identified_ = true;
        StartMeasurement(now, config_.steps.Next("ozzel-identify"), true);
        return;
    }
    const auto command = config_.steps.Next("ozzel-tmr");
    if (command == StepFaultKind::Drop || command == StepFaultKind::Corrupt)
        return; // it heard no "TMR"
    if (command == StepFaultKind::Disconnect) {
        goingAway_ = true;
        return;
    }
    // Only Late can be left in `command` here. It is passed on as the fault of the answer, and
    // "ozzel-reading" is then not counted for this exchange.
    StartMeasurement(now, command ? command : config_.steps.Next("ozzel-reading"), false);
}

void OzzelDevice::PlugBackIn(Clock::time_point now)
{
    // The step counts, readingsSent_ and start_ are kept across a replug. As identified_ is
    // cleared, the next "TMR" identifies again: "ozzel-identify:drop:2" hits the first one after a
    // replug.
    goingAway_ = false;
    identified_ = false;
    output_.clear();
    commandTail_.clear();
    busyUntil_ = now;
}

void OzzelDevice::StartMeasurement(Clock::time_point now, std::optional<StepFaultKind> fault, bool identifying)
{
    if (config_.faults.noAnswer)
        return;
    // Needed while the last reading's bytes are still queued: Unplugged is false until they are
    // out, yet no further reading may start.
    if (config_.faults.unplugAfter >= 0 && static_cast<int64_t>(readingsSent_) >= config_.faults.unplugAfter)
        return;
    if (config_.faults.muteAfter >= 0 && static_cast<int64_t>(readingsSent_) >= config_.faults.muteAfter)
        return;
    const int64_t measureMs = config_.measureMs >= 0 ? config_.measureMs : config_.periodSeconds * 1000LL;
    // A command while measuring is answered after the running measurement.
    const Clock::time_point begin = std::max(now, busyUntil_);
    // With a 1 s period, commands at 0 s and 0.4 s are answered at 1 s and 2 s.
    const Clock::time_point done = begin + std::chrono::milliseconds(measureMs);
    const double elapsed = std::chrono::duration<double>(done - start_).count();
    std::string answer = FormatReading(signal_.Next(elapsed), config_.periodSeconds);
    // garbage takes precedence over a letter. letter-at:3 matches when two readings have been
    // sent, and turns "+0123" into "+0a23".
    if (config_.faults.garbage)
        answer = "?~#*!";
    else if (config_.faults.letter || (config_.faults.letterAt > 0 &&
                                       static_cast<int64_t>(readingsSent_) + 1 == config_.faults.letterAt))
        answer[2] = 'a';
    Clock::time_point due = done;
    // The meter stays busy for the measuring time, but readingsSent_ does not move, so the lost
    // reading does not count for unplug, mute or letter-at.
    if (fault == StepFaultKind::Drop) {
        busyUntil_ = done;
        return; // measured, but nothing reaches the line
    }
    if (fault == StepFaultKind::Corrupt)
        answer[1] = '?'; // among the four characters the program checks
    if (fault == StepFaultKind::Late) {
        // After the program's read time-out: at identification 1500 ms, at a measurement
        // 1.2 x the period + 500 ms, each with 100 ms for every byte asked for.
        const int64_t timeoutMs = identifying ? 1500 + 500 : config_.periodSeconds * 1200LL + 500 + 500;
        // At a 1 s period the time-out is 1200 + 500 + 500 = 2200 ms, so the answer comes 3700 ms
        // after the command, or when the measurement ends if that is later.
        due = std::max(due, now + std::chrono::milliseconds(timeoutMs + 1500));
    }
    if (fault == StepFaultKind::Disconnect) {
        // Leaves "+0" of "+0123". Unplugged turns true only once these two bytes have been taken.
        answer.resize(2); // gone in the middle of the reading
        goingAway_ = true;
    }
    // With slow:50 the bytes fall due at 0, 50, 100, 150 and 200 ms after the first, and the meter
    // is busy until 250 ms. With 0 they all fall due together.
    for (char c : answer) {
        output_.push_back({due, c});
        due += std::chrono::milliseconds(config_.faults.slowLineMs);
    }
    busyUntil_ = due;
    ++readingsSent_;
}

std::string OzzelDevice::TakeOutput(Clock::time_point now)
{
    std::string bytes;
    // Looking at the front is enough: a measurement starts no earlier than busyUntil_, so the
    // queue is in order of due time.
    while (!output_.empty() && output_.front().due <= now) {
        bytes.push_back(output_.front().byte);
        output_.pop_front();
    }
    return bytes;
}

std::optional<OzzelDevice::Clock::time_point> OzzelDevice::NextOutputTime() const
{
    if (output_.empty())
        return std::nullopt;
    return output_.front().due;
}

bool OzzelDevice::Unplugged() const
{
    if (goingAway_)
        return output_.empty();
    return config_.faults.unplugAfter >= 0 &&
           static_cast<int64_t>(readingsSent_) >= config_.faults.unplugAfter && output_.empty();
}
