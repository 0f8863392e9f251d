/*
 * Turns bytes from the host into the timed answers of a simulated meter, with the time passed in
 * by the caller. Receive gathers bytes into a command frame or a three-byte host answer; TakeFrame
 * has Execute carry out a complete frame, then queues acknowledge and data block with due times,
 * which TakeOutput hands over once they are reached. Configured faults can drop, alter, delay or
 * cut an exchange on the way. The frame, the output queue and the wait for the host's answer are
 * shared without a lock, so calls must not overlap.
 */
#include "sim/PryneDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// No fault at a step: a plain value rather than an empty optional, whose payload the compiler
// cannot follow through the comparisons below.
constexpr auto kNoFault = static_cast<StepFaultKind>(-1);

using namespace std::chrono_literals;

// A partial frame that has not grown for this long is dropped: the host has given up on it.
// (Counted between bytes: a long frame at 1200 baud takes well over a second on the line.)
constexpr auto kFrameGap = 500ms;
constexpr auto kAcknowledgeDelay = 2ms;
// Past the program's wait for an acknowledge: 250 ms on USB, 100 + 300 ms on RS232.
constexpr auto kLateAcknowledge = 1500ms;

void PutBigEndian(std::vector<uint8_t>& out, uint32_t word)
{
    out.push_back(static_cast<uint8_t>(word >> 24));
    out.push_back(static_cast<uint8_t>(word >> 16));
    out.push_back(static_cast<uint8_t>(word >> 8));
    out.push_back(static_cast<uint8_t>(word));
}

// Reads four bytes, which must be there. They are widened to unsigned before the shifts, so a top
// byte of 0x80 or more does not overflow an int: FF FF FF FF gives -1.
int32_t LittleEndian(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// Wraps modulo 256 (0xF0 + 0x20 gives 0x10); no bytes give 0.
uint8_t Sum(const uint8_t* p, size_t n)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = static_cast<uint8_t>(sum + p[i]);
    return sum;
}

// A zero-terminated text field of at most 39 characters.
std::string Field(const uint8_t* p, size_t size)
{
    std::string text;
    // With a size of 40 the text stops at 39 characters even if the 40th byte is not zero.
    for (size_t i = 0; i < size && p[i] != 0 && text.size() < size - 1; ++i)
        text.push_back(static_cast<char>(p[i]));
    return text;
}

} // namespace

// Successive calls add up, since a fault sets its own field and leaves the others; "none" resets
// them together with the status byte. A text that is refused changes neither the faults nor
// `status`.
bool PryneFaults::Apply(const std::string& text, uint8_t& status, std::string& error)
{
    auto number = [&](const std::string& digits, int base, int64_t& out) {
        char* end = nullptr;
        // More than nine characters are refused before parsing, so the value cannot overflow. The
        // end pointer must reach the terminator: "12x" stops at the x and fails, and an empty text
        // fails through the -1.
        const long long value = digits.empty() || digits.size() > 9 ? -1 : std::strtoll(digits.c_str(), &end, base);
        if (value < 0 || end == nullptr || *end != '\0') {
            error = "fault '" + text + "' needs a whole number";
            return false;
        }
        out = value;
        return true;
    };
    if (text == "none") {
        *this = PryneFaults{};
        status = 0;
        return true;
    }
    bool* flag = text == "no-answer"      ? &noAnswer
                 : text == "garbage"      ? &garbage
                 : text == "bad-checksum" ? &badChecksum
                 : text == "no-data"      ? &noData
                                          : nullptr;
    if (flag) {
        *flag = true;
        return true;
    }
    // A match at position 0 means the text starts with the prefix; "unplug:2" leaves "2" for the
    // number.
    if (text.rfind("unplug:", 0) == 0)
        return number(text.substr(7), 10, unplugAfter);
    if (text.rfind("slow:", 0) == 0)
        return number(text.substr(5), 10, slowLineMs);
    if (text.rfind("status:", 0) == 0) {
        int64_t value = 0;
        // Both failures, a malformed number and one above FF, end in the message about a status
        // byte, which replaces the one from `number`.
        if (!number(text.substr(7), 16, value) || value > 0xFF) {
            error = "fault '" + text + "' needs a status byte in hex (00 to FF)";
            return false;
        }
        status = static_cast<uint8_t>(value);
        return true;
    }
    error = "unknown fault '" + text +
            "' (none, no-answer, garbage, bad-checksum, no-data, unplug:N, slow:MS, status:HEX)";
    return false;
}

// The signal is built from config_, not from the parameter, which has been moved from by then.
// This relies on config_ being declared before signal_.
PryneDevice::PryneDevice(PryneDeviceConfig config, Clock::time_point start)
    : config_(std::move(config)), signal_(config_.signal), start_(start), lastFrameByte_(start)
{
}

// Splits the decimal digits into integer words. 123.45 prints as 1.23450000000000e+02, so the
// words are exponent 1, whole part 12, then 3450000 and 0: 12.345 x 10^1. Zero, infinity and NaN
// become four zero words.
std::array<uint32_t, 4> PryneDevice::EncodeValue(double value)
{
    if (value == 0.0 || !std::isfinite(value))
        return {0, 0, 0, 0};
    // Fifteen significant digits, taken as text so that no binary noise reaches the words.
    char text[40];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    int64_t digits = text[0] - '0';
    for (int i = 2; i < 16; ++i)
        digits = digits * 10 + (text[i] - '0');
    // The text is one digit, a point, fourteen digits and the 'e' at index 16, so the signed
    // exponent starts at index 17.
    const int exponent = std::atoi(text + 17);
    // digits / 1E13 lies in [10, 100): in units of 1E-14 that is digits x 10.
    constexpr int64_t kUnit = 100000000000000; // 1E14
    int64_t total = digits * 10;
    if (value < 0)
        total = -total;
    int64_t whole = total / kUnit;
    int64_t rest = total % kUnit;
    // For -123.45 the division gives -12 and a negative rest; moving one unit across gives -13 and
    // 6550000, which is -13 + 0.655 = -12.345.
    if (rest < 0) { // round the whole part down, so that the fraction stays positive
        whole -= 1;
        rest += kUnit;
    }
    return {static_cast<uint32_t>(exponent - 1), static_cast<uint32_t>(static_cast<int32_t>(whole)),
            static_cast<uint32_t>(rest / 10000000), static_cast<uint32_t>(rest % 10000000)};
}

LineFormat PryneLineFormat(char rs232Setting)
{
    LineFormat format;
    format.baudRate = rs232Setting == 'A' || rs232Setting == 'B' ? 1200 : 9600;
    format.dataBits = rs232Setting == 'A' ? 7 : 8;
    format.parity = SerialParity::None;
    format.stopBits = SerialStopBits::Two;
    return format;
}

// A configured time of 0 counts as set; a negative one selects the defaults. The value for a
// measure command is a placeholder, because Measure replaces it.
int64_t PryneDevice::ProcessingMs(uint8_t code) const
{
    if (config_.processingMs >= 0)
        return config_.processingMs;
    switch (code) {
    case kDeviceInfo:
        return 400;
    case kReadRs232:
        return 450;
    default:
        return 20; // commands that answer no data
    }
}

std::vector<uint8_t> PryneDevice::InformationBlocks(const PryneDeviceConfig& config)
{
    // Short texts are padded with zeros from this fill; a text of 40 or more characters fills its
    // block and leaves no terminator. The first four blocks have the same order as the payload of
    // kWriteConfig.
    std::vector<uint8_t> data(6 * kTextBlock, 0);
    const std::string* texts[6] = {&config.serialNumber, &config.hardwareVersion, &config.loaderVersion,
                                   &config.technician,   &config.model,           &config.softwareVersion};
    for (size_t b = 0; b < 6; ++b)
        std::copy_n(texts[b]->begin(), std::min(texts[b]->size(), kTextBlock), data.begin() + b * kTextBlock);
    return data;
}

void PryneDevice::Receive(const uint8_t* data, size_t count, Clock::time_point now)
{
    for (size_t i = 0; i < count; ++i) {
        // Tested for each byte, because a frame completed earlier in the same buffer may have
        // unplugged the device.
        if (unplugging_)
            return;
        const uint8_t byte = data[i];
        // A host answer is recognised between frames by its first byte, 0xA6 (the two's complement
        // of 0x5A); its other two bytes may have any value. Any other first byte starts a new
        // command and ends the wait.
        if (awaitingAnswer_ && frame_.empty() &&
            (!hostAnswer_.empty() || byte == static_cast<uint8_t>(-kDataHeader))) {
            hostAnswer_.push_back(byte);
            if (hostAnswer_.size() == 3)
                TakeHostAnswer();
            continue;
        }
        // There is no timer: a stale partial frame is noticed when the next byte comes, which then
        // begins a new frame.
        if (!frame_.empty() && now - lastFrameByte_ > kFrameGap)
            frame_.clear();
        lastFrameByte_ = now;
        if (frame_.empty()) {
            // A new command: whatever the host did not wait for is dropped.
            output_.clear();
            awaitingAnswer_ = false;
            hostAnswer_.clear();
        }
        frame_.push_back(byte);
        // The third byte is the payload length, so it must have arrived before it is read. A
        // length of 0 completes the frame at 3 bytes, a measure payload of 21 at 24.
        if (frame_.size() >= 3 && frame_.size() == 3u + frame_[2]) {
            TakeFrame(now);
            frame_.clear();
        }
    }
}

// The names are prefixes: TakeFrame appends "-command", "-ack" or "-data" and TakeHostAnswer
// "-answer" to look up a step fault. An empty name means no step fault is looked up.
std::string PryneDevice::ExchangeStep(uint8_t code)
{
    switch (code) {
    case kHello: return "pryne-hello";
    case kDeviceInfo: return "pryne-info";
    case kStatus: return "pryne-status";
    case kMeasure: return "pryne-measure";
    case kWriteConfig: return "pryne-config";
    case kReadRs232: return "pryne-uart-read";
    case kWriteRs232: return "pryne-uart-write";
    default: return {};
    }
}

int64_t PryneDevice::LateDataMs(uint8_t code, size_t dataLength) const
{
    // The program's longest wait for a data block is on RS232: the pause before it (the
    // device's time + 70 ms, from 300 ms + 400 ms), then 10 ms a byte at 9600 baud (20 below)
    // + 100 ms, and 100 ms for every byte asked for. A USB wait is shorter.
    int64_t deviceDelay = code == kDeviceInfo ? 400 : code == kReadRs232 ? 450 : 200;
    // Uses the period of the current request, which Measure must have stored before this is
    // called.
    if (code == kMeasure)
        deviceDelay = std::max<int64_t>(lastMeasure_[1], 0);
    const int64_t pause = deviceDelay + (deviceDelay < 300 ? 70 : 400);
    const int64_t perByte = PryneLineFormat(config_.rs232Setting).baudRate >= 9600 ? 10 : 20;
    // The four extra bytes are the three-byte header and the checksum. For device information at
    // 9600 baud: 240 + 4 = 244 bytes, a pause of 800 ms, and in total 100 + 1000 + 800 + 2440 +
    // 100 + 24400 + 1000 = 29840 ms.
    const int64_t bytes = static_cast<int64_t>(dataLength) + 4;
    return 100 + 1000 + pause + perByte * bytes + 100 + 100 * bytes + 1000;
}

// Forgets just the exchange under way; configuration, counters and signal carry on as they were.
void PryneDevice::PlugBackIn()
{
    unplugging_ = false;
    comesBack_ = false;
    frame_.clear();
    output_.clear();
    hostAnswer_.clear();
    awaitingAnswer_ = false;
}

// Takes the steps in the order of the exchange: command, acknowledge, data. Once a step fault has
// struck, the later steps of this frame are not asked for theirs.
void PryneDevice::TakeFrame(Clock::time_point now)
{
    ++frames_;
    now_ = now;
    if (config_.faults.noAnswer)
        return;
    // Taken before a fault can alter the code, so the later steps keep the name of the command the
    // host sent.
    const std::string exchange = ExchangeStep(frame_[0]);
    const auto fault = [&](const char* part) {
        if (exchange.empty())
            return kNoFault;
        return config_.steps.Next(exchange + "-" + part).value_or(kNoFault);
    };
    // Sets both flags, while unplugAfter sets just the first, so ComesBack tells the two kinds of
    // unplugging apart.
    auto goAway = [this] {
        unplugging_ = true;
        comesBack_ = true;
    };
    Clock::duration late{};
    const auto commandFault = fault("command");
    if (commandFault == StepFaultKind::Drop)
        return; // never heard
    if (commandFault == StepFaultKind::Disconnect) {
        goAway();
        return;
    }
    // Flipping this bit turns each known code into an unknown one (0x01 into 0x41, 0x55 into
    // 0x15), so Execute rejects it, and the acknowledge carries the complement of the altered
    // code.
    if (commandFault == StepFaultKind::Corrupt)
        frame_[0] ^= 0x40; // a command it does not know: refused
    if (commandFault == StepFaultKind::Late)
        late = kLateAcknowledge; // taken up only after the program gave up on it
    ++exchanges_;
    // A copy, so that a rejection marks this acknowledge alone and the configured status stays.
    uint8_t status = config_.status;
    int64_t readyMs = ProcessingMs(frame_[0]);
    // Runs before the acknowledge is built, which needs the status, and before the due time is
    // set, since Measure changes readyMs. A command therefore takes effect even when its
    // acknowledge is garbled or lost.
    const std::optional<std::vector<uint8_t>> data = Execute(frame_, status, readyMs);
    if (config_.faults.garbage) {
        // The first byte is always 6 above the proper complement modulo 256: for 0x01 it is 0x05
        // instead of 0xFF.
        Queue({static_cast<uint8_t>(~frame_[0] + 7), 0x3F, 0xC0}, now + kAcknowledgeDelay);
        return;
    }
    std::vector<uint8_t> ack = {static_cast<uint8_t>(-frame_[0]), 0, status};
    const auto ackFault = commandFault != kNoFault ? kNoFault : fault("ack");
    if (ackFault == StepFaultKind::Corrupt)
        ack[0] ^= 0x5A;
    if (ackFault == StepFaultKind::Late)
        late = kLateAcknowledge;
    if (ackFault == StepFaultKind::Disconnect) {
        Queue({ack[0]}, now + kAcknowledgeDelay); // gone in the middle of the acknowledge
        goAway();
        return;
    }
    if (ackFault != StepFaultKind::Drop)
        Queue(ack, now + late + kAcknowledgeDelay);
    // The current exchange is already counted: with unplugAfter 2 the third one gets its
    // acknowledge and no data, with 0 the first.
    if (config_.faults.unplugAfter >= 0 && exchanges_ > static_cast<uint64_t>(config_.faults.unplugAfter)) {
        unplugging_ = true; // the acknowledge still goes out, the data never does
        return;
    }
    if (!data || config_.faults.noData)
        return;
    // The length goes low byte first, so 240 bytes give 5A F0 00. The checksum covers the data,
    // not this header.
    std::vector<uint8_t> block = {kDataHeader, static_cast<uint8_t>(data->size()),
                                  static_cast<uint8_t>(data->size() >> 8)};
    block.insert(block.end(), data->begin(), data->end());
    uint8_t sum = Sum(data->data(), data->size());
    if (config_.faults.badChecksum)
        sum = static_cast<uint8_t>(sum + 1);
    block.push_back(sum);
    // At least 3 ms, so that the block falls due after the acknowledge at 2 ms. A late command or
    // acknowledge moves the block by the same delay.
    auto due = now + late + std::chrono::milliseconds(std::max<int64_t>(readyMs, 3));
    const auto dataFault = commandFault != kNoFault || ackFault != kNoFault ? kNoFault : fault("data");
    if (dataFault == StepFaultKind::Drop)
        return;
    if (dataFault == StepFaultKind::Corrupt)
        block[3] ^= 0x01; // a data byte: the checksum no longer matches
    // The later of the two times wins, so a long configured processing time is not cut short.
    if (dataFault == StepFaultKind::Late)
        due = std::max(due, now + std::chrono::milliseconds(LateDataMs(frame_[0], data->size())));
    if (dataFault == StepFaultKind::Disconnect) {
        block.resize(block.size() / 2); // gone in the middle of the block
        Queue(block, due);
        goAway();
        return;
    }
    Queue(block, due);
    // Set when the block is queued, not when it has gone out. A block that was dropped or cut off
    // returns earlier, so it neither waits for an answer nor counts as sent.
    awaitingAnswer_ = true;
    answerExchange_ = exchange;
    ++dataBlocks_;
}

// Ends the wait before looking at faults, so the next byte begins a command whatever became of
// this answer. Dropped and disconnected answers are not counted.
void PryneDevice::TakeHostAnswer()
{
    awaitingAnswer_ = false;
    const std::vector<uint8_t> answer = std::move(hostAnswer_);
    hostAnswer_.clear();
    const auto fault =
        answerExchange_.empty() ? kNoFault : config_.steps.Next(answerExchange_ + "-answer").value_or(kNoFault);
    answerExchange_.clear();
    if (fault == StepFaultKind::Disconnect) {
        unplugging_ = true;
        comesBack_ = true;
        return;
    }
    if (fault == StepFaultKind::Drop)
        return; // it never arrived
    ++hostAnswers_;
    // A garbled answer reads as a complaint; a late one arrives all the same.
    if (answer[2] == kCommandRejected || fault == StepFaultKind::Corrupt)
        ++hostComplaints_;
}

// Carries out the command and changes the configuration where it says so. A `break` leads to the
// rejection at the end, with status 0x82 and no data; the other paths leave the status as passed
// in.
std::optional<std::vector<uint8_t>> PryneDevice::Execute(const std::vector<uint8_t>& frame, uint8_t& status,
                                                         int64_t& readyMs)
{
    const uint8_t* payload = frame.data() + 3;
    const size_t n = frame[2];
    // The last payload byte is the sum of those before it. Testing n first keeps n - 1 from
    // wrapping on an empty payload.
    const bool checksumOk = n > 0 && Sum(payload, n - 1) == payload[n - 1];
    switch (frame[0]) {
    case kHello:
    case kStatus:
        return std::nullopt;
    case kDeviceInfo:
        return InformationBlocks(config_);
    case kMeasure:
        // Five four-byte numbers and the checksum make 21.
        if (n != 21 || !checksumOk)
            break;
        return Measure(frame, readyMs);
    case kWriteConfig:
        // Four blocks of 40 and the checksum make 161 bytes; model and software version cannot be
        // written.
        if (n != 4 * kTextBlock + 1 || !checksumOk)
            break;
        config_.serialNumber = Field(payload, kTextBlock);
        config_.hardwareVersion = Field(payload + kTextBlock, kTextBlock);
        config_.loaderVersion = Field(payload + 2 * kTextBlock, kTextBlock);
        config_.technician = Field(payload + 3 * kTextBlock, kTextBlock);
        return std::nullopt;
    case kReadRs232:
        return std::vector<uint8_t>{static_cast<uint8_t>(config_.rs232Setting)};
    case kWriteRs232:
        // The second byte must repeat the letter, which for a single byte is the same as its
        // checksum.
        if (n != 2 || payload[0] != payload[1] || payload[0] < 'A' || payload[0] > 'C')
            break;
        config_.rs232Setting = static_cast<char>(payload[0]);
        return std::nullopt;
    default:
        break;
    }
    status = kCommandRejected;
    return std::nullopt;
}

// Stores the request's five numbers, sets readyMs and builds the 28-byte answer. The caller must
// have checked the payload length, and TakeFrame must have set now_, from which the signal's
// elapsed seconds are counted.
std::vector<uint8_t> PryneDevice::Measure(const std::vector<uint8_t>& frame, int64_t& readyMs)
{
    for (size_t i = 0; i < 5; ++i)
        lastMeasure_[i] = LittleEndian(frame.data() + 3 + 4 * i);
    const int32_t command = lastMeasure_[0];
    const int32_t periodMs = lastMeasure_[1];
    // A configured time, 0 included, beats the requested period, which is limited to 0 to 60000
    // ms: a request of -5 gives 0, which TakeFrame raises to 3.
    readyMs = config_.measureMs >= 0 ? config_.measureMs : std::clamp<int64_t>(periodMs, 0, 60000);
    ++measurements_;
    const double elapsed = std::chrono::duration<double>(now_ - start_).count();
    double value = 0.0;
    // Commands 102 and 2 report an oscillator period, the others a scaled susceptibility. With
    // airSi 2e-7, command 102 gives 0.1 x 1.0000002 = 0.10000002 ms. A blank does not draw from
    // the signal.
    if (command >= 100 && command < 200) // a blank: what the sensor sees in air
        value = command == 102 ? kBasePeriodMs * (1.0 + config_.airSi) : config_.airSi * kCountPerSi;
    else if (command == 2)
        value = kBasePeriodMs * (1.0 + signal_.Next(elapsed));
    else
        value = signal_.Next(elapsed) * kCountPerSi;
    std::vector<uint8_t> data;
    PutBigEndian(data, static_cast<uint32_t>(command));
    PutBigEndian(data, static_cast<uint32_t>(periodMs));
    // The count was raised above, so the first measurement carries 1.
    PutBigEndian(data, static_cast<uint32_t>(measurements_));
    for (uint32_t word : EncodeValue(value))
        PutBigEndian(data, word);
    return data;
}

void PryneDevice::Queue(const std::vector<uint8_t>& bytes, Clock::time_point due)
{
    // Nothing falls due before the last byte already queued, which keeps the queue in time order.
    // With a 10 ms pause the acknowledge is due at 2, 12 and 22 ms, so a block meant for 20 ms
    // starts at 22.
    if (!output_.empty())
        due = std::max(due, output_.back().due);
    const auto pause = std::chrono::milliseconds(config_.faults.slowLineMs);
    for (uint8_t byte : bytes) {
        output_.push_back({due, byte});
        due += pause;
    }
}

std::string PryneDevice::TakeOutput(Clock::time_point now)
{
    std::string out;
    // Looking at the front is enough because Queue appends in order of due time; a byte due
    // exactly at `now` goes out.
    while (!output_.empty() && output_.front().due <= now) {
        out.push_back(static_cast<char>(output_.front().byte));
        output_.pop_front();
    }
    return out;
}

std::optional<PryneDevice::Clock::time_point> PryneDevice::NextOutputTime() const
{
    if (output_.empty())
        return std::nullopt;
    return output_.front().due;
}

bool PryneDevice::Unplugged() const
{
    // Waits for the queue to empty so that the last answer bytes still reach the host, though
    // Receive already ignores input.
    return unplugging_ && output_.empty();
}
