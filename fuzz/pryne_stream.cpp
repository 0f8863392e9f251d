// Fuzzes the multi-frequency meter's exchanges as the USB connection frames them: a sequence
// of commands (hello, device information, status, measure, RS232 setting read and write), each
// answered by the bytes of the input, handed to the connection in pieces whose sizes the input
// chooses too (a piece may be short, empty, or missing when the input has run out), then
// decoded as the meter decodes them. One connection carries the whole sequence, so what one
// exchange leaves behind meets the next.
//
// No stream may crash or hang the framing or the decoders, and the connection must agree with
// a plain reading of the bytes it was given: an exchange succeeds only when its acknowledge
// answers the command, its data block came whole and its checksum matches; then the data, the
// reply and status bytes are those bytes, and the host's answer to a block is its negated first
// byte, 0 and 0 or 0x82 for a wrong checksum. (Where the plain reading says "answered", a
// connection on a loaded machine may still have given up waiting: that alone is no fault.)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "link/Transaction.h"
#include "link/UsbBackend.h"
#include "link/UsbConnection.h"
#include "meters/MeasureRequest.h"
#include "meters/PryneCommands.h"

namespace
{

using namespace std::chrono_literals;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr UsbDeviceKey kKey = 1;

// One device whose IN pipe answers from the input; what the host writes is kept.
class StreamBus final : public UsbBackend
{
public:
    struct Read {
        size_t requested;
        std::vector<uint8_t> delivered;
    };

    StreamBus(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::string Name() const override { return "fuzz"; }
    UsbStatus Watch(uint16_t, uint16_t, UsbDeviceListener&) override { return UsbStatus::NotSupported; }
    void Unwatch() override {}
    std::vector<UsbDeviceDescription> Enumerate(uint16_t, uint16_t) override { return {}; }
    UsbStatus Open(UsbDeviceKey) override { return UsbStatus::Ok; }
    void Close(UsbDeviceKey) override {}
    UsbStatus FindBulkPipes(UsbDeviceKey key, UsbPipe& in, UsbPipe& out) override
    {
        if (key != kKey)
            return UsbStatus::NoDevice;
        in = {0x81, 64, UsbPipe::kTypeBulk, UsbPipe::kDirectionIn, 0};
        out = {0x01, 64, UsbPipe::kTypeBulk, UsbPipe::kDirectionOut, 0};
        return UsbStatus::Ok;
    }
    UsbStatus BulkTransfer(UsbDeviceKey key, const UsbPipe& pipe, uint8_t* data, size_t size, size_t& transferred,
                           unsigned, UsbCancellation*) override
    {
        Check(key == kKey);
        std::lock_guard lock(mutex_);
        transferred = 0;
        if (pipe.direction == UsbPipe::kDirectionOut) {
            writes_.emplace_back(data, data + size);
            transferred = size;
            return UsbStatus::Ok;
        }
        Read read{size, {}};
        if (position_ < size_) {
            // The piece's size: whole when the top bit says so, else anything up to whole.
            const uint8_t control = data_[position_++];
            const size_t wanted = control & 0x80 ? size : control % (size + 1);
            const size_t piece = std::min(wanted, size_ - position_);
            std::copy_n(data_ + position_, piece, data);
            read.delivered.assign(data_ + position_, data_ + position_ + piece);
            position_ += piece;
            transferred = piece;
        }
        reads_.push_back(read);
        return transferred > 0 ? UsbStatus::Ok : UsbStatus::Timeout;
    }

    // The next byte of the input for the sequence itself; 0 once it ran out.
    bool Next(uint8_t& byte)
    {
        std::lock_guard lock(mutex_);
        if (position_ >= size_)
            return false;
        byte = data_[position_++];
        return true;
    }
    // What happened since the last call.
    void TakeLog(std::vector<Read>& reads, std::vector<std::vector<uint8_t>>& writes)
    {
        std::lock_guard lock(mutex_);
        reads = std::move(reads_);
        writes = std::move(writes_);
        reads_.clear();
        writes_.clear();
    }

private:
    std::mutex mutex_;
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    std::vector<Read> reads_;
    std::vector<std::vector<uint8_t>> writes_;
};

bool BecomesIdle(IConnection& connection)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (connection.WaitIdle(true) != 0)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    return true;
}

// What the exchange must have come to, from the bytes it was given.
void CheckExchange(const Transaction& t, const std::vector<StreamBus::Read>& reads,
                   const std::vector<std::vector<uint8_t>>& writes)
{
    const int unanswered =
        t.command[0] == CUsbConnection::kSilentCommand ? ConnectionError::kNone : ConnectionError::kDeviceNotResponding;
    Check(!writes.empty());
    Check(writes.front() == std::vector<uint8_t>(t.command.begin(), t.command.begin() + t.commandLength));
    Check(!reads.empty() && reads.size() <= 2);
    Check(reads[0].requested == 3);

    const std::vector<uint8_t>& ack = reads[0].delivered;
    int expected = unanswered;
    bool acknowledged = false;
    if (ack.empty()) {
        expected = unanswered;
    } else if (ack.size() < 3 || static_cast<uint8_t>(ack[0] + t.command[0]) != 0) {
        expected = ConnectionError::kReceivedBufferInvalid;
    } else {
        acknowledged = true;
        expected = ack[2] & 0x03 ? ConnectionError::kDeviceStatusError : ConnectionError::kNone;
    }
    const size_t n = t.dataLength;
    const StreamBus::Read* block = nullptr;
    bool match = false;
    if (acknowledged && n != 0) {
        // A data stage follows only an acknowledge; its read may be missing when the wait for
        // the acknowledge gave up first.
        if (reads.size() == 2) {
            block = &reads[1];
            Check(block->requested == n + 4);
            if (block->delivered.empty()) {
                expected = unanswered;
            } else if (block->delivered.size() < n + 4) {
                expected = ConnectionError::kReceivedBufferInvalid;
            } else {
                uint8_t sum = 0;
                for (size_t i = 0; i < n; ++i)
                    sum = static_cast<uint8_t>(sum + block->delivered[3 + i]);
                match = sum == block->delivered[n + 3];
                if (!match)
                    expected = ConnectionError::kDeviceStatusError;
            }
        }
    } else {
        Check(reads.size() == 1 && writes.size() == 1);
    }
    if (t.result != expected) {
        // Only a wait that ran out may turn an answered exchange into an unanswered one.
        Check(t.result == unanswered);
        return;
    }
    if (acknowledged)
        Check(t.replyByte == ack[1]);
    if (block && block->delivered.size() == n + 4) {
        Check(writes.size() == 2);
        const std::vector<uint8_t> answer = {static_cast<uint8_t>(-block->delivered[0]), 0,
                                             static_cast<uint8_t>(match ? 0 : 0x82)};
        Check(writes[1] == answer);
        Check(std::equal(t.data.begin(), t.data.begin() + n, block->delivered.begin() + 3));
        Check(t.statusByte == (match ? ack[2] : 0x82));
    } else {
        Check(writes.size() == 1);
    }
}

void Decode(uint8_t code, const Transaction& t)
{
    if (t.result != ConnectionError::kNone)
        return;
    switch (code) {
    case PryneCode::kDeviceInfo: {
        const PryneDeviceTexts texts = DecodePryneInformation(t.data.data(), t.dataLength);
        for (const std::u16string* text : {&texts.serialNumber, &texts.hardwareVersion, &texts.loaderVersion,
                                           &texts.technician, &texts.model, &texts.softwareVersion})
            Check(text->size() <= 40);
        break;
    }
    case PryneCode::kMeasure: {
        const CGreat value = DecodePryneMeasure(t.data.data(), t.dataLength);
        if (value.valid) {
            Check(std::isfinite(value.mantissa));
            Check(!value.FormatFull().empty());
        }
        break;
    }
    case PryneCode::kReadUart: {
        const char16_t setting = DecodePryneUartSetting(t.data[0]);
        Check(setting == u'0' || (setting >= u'A' && setting <= u'C'));
        break;
    }
    default: break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint8_t kCodes[] = {PryneCode::kHello,   PryneCode::kDeviceInfo, PryneCode::kStatus,
                                     PryneCode::kMeasure, PryneCode::kReadUart,   PryneCode::kWriteUart};
    auto bus = std::make_shared<StreamBus>(data, size);
    CUsbConnection connection(bus);
    Check(connection.Start(kKey, 1) == kConnectionOk);
    Check(connection.Open() == kConnectionOk);

    uint8_t selector = 0;
    for (int exchange = 0; exchange < 8 && bus->Next(selector); ++exchange) {
        const uint8_t code = kCodes[selector % sizeof kCodes];
        MeasureRequest request;
        request.durationMs = 1000;
        auto t = std::make_shared<Transaction>();
        Check(BuildPryneTransaction(*t, code, &request, nullptr, static_cast<char16_t>(u'A' + selector / 64 % 3)));
        Check(connection.Submit(t) == kConnectionOk);
        Check(t->completion.Wait(10s));
        Check(BecomesIdle(connection));
        std::vector<StreamBus::Read> reads;
        std::vector<std::vector<uint8_t>> writes;
        bus->TakeLog(reads, writes);
        CheckExchange(*t, reads, writes);
        Decode(code, *t);
    }
    connection.Close();
    return 0;
}
