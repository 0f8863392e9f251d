/*
 * Translates between the program's records and the bytes exchanged with a multi-frequency meter.
 * BuildPryneTransaction looks the code up in a fixed table, lets the matching frame function lay
 * out the bytes, and copies frame, lengths and delay into the transaction. The decoding functions
 * later turn the answer into texts, a number or a setting character. Words go out lowest byte
 * first but come back highest byte first, so the two directions need different helpers. No state
 * is kept between calls.
 */
#include "meters/PryneCommands.h"

#include "link/Transaction.h"
#include "meters/MeasureRequest.h"
#include "meters/PryneRecords.h"

#include <algorithm>
#include <array>

namespace {

constexpr size_t kTextBlock = 40;
constexpr size_t kTextLimit = kTextBlock - 1; // room for the terminating zero

// Frame lengths include the 3-byte header and, where there is one, the checksum: a measure is 3 +
// 5 x 4 + 1 = 24, a configuration 3 + 4 x 40 + 1 = 164. Answer lengths must agree with the
// decoders: 240 is six blocks of 40, 28 is seven words of 4.
constexpr std::array<PryneCommandEntry, 7> kCommands = {{
    {PryneCode::kHello, 3, 200, 0},
    {PryneCode::kDeviceInfo, 3, 400, 240},
    {PryneCode::kStatus, 3, 200, 0},
    {PryneCode::kMeasure, 24, -1, 28},
    {PryneCode::kWriteConfig, 164, 250, 0},
    {PryneCode::kReadUart, 3, 450, 1},
    {PryneCode::kWriteUart, 5, 450, 0},
}};

// Keeps only the low 32 bits: 1000 (0x3E8) goes out as E8 03 00 00, and -1 as FF FF FF FF.
void PutLittleEndian(std::vector<uint8_t>& out, int64_t value)
{
    const auto word = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

uint32_t BigEndian(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Ends the payload with the sum of its bytes (after the 3-byte header) modulo 256.
void AppendChecksum(std::vector<uint8_t>& frame)
{
    uint8_t sum = 0;
    for (size_t i = 3; i < frame.size(); ++i)
        sum = static_cast<uint8_t>(sum + frame[i]);
    frame.push_back(sum);
}

CGreat PowerOfTen(int64_t exponent)
{
    CGreat p;
    p.mantissa = 1.0;
    p.exponent = exponent;
    p.Normalise();
    return p;
}

std::u16string BlockText(const uint8_t* block)
{
    std::u16string text;
    // Only the first byte decides whether the block counts as empty; a later byte of 0x80 or more
    // is taken over as its character code.
    if (block[0] == 0 || block[0] >= 0x80)
        return text;
    for (size_t i = 0; i < kTextBlock && block[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(block[i]));
    return text;
}

} // namespace

std::u16string UartSettingText(char16_t setting)
{
    switch (setting) {
    case u'A': return u"A (1200, 7, 2)";
    case u'B': return u"B (1200, 8, 2)";
    case u'C': return u"C (9600, 8, 2)";
    default: return u"0";
    }
}

const PryneCommandEntry* FindPryneCommand(uint8_t code)
{
    for (const PryneCommandEntry& entry : kCommands)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

std::vector<uint8_t> PryneSimpleFrame(uint8_t code)
{
    return {code, 0, 0};
}

std::vector<uint8_t> PryneMeasureFrame(const MeasureRequest& request)
{
    // The length byte 21 counts the five words (20 bytes) and the checksum appended below.
    std::vector<uint8_t> frame = {PryneCode::kMeasure, 0, 21};
    for (int64_t value : {request.command, request.durationMs, request.repeatCount, request.auxA, request.auxB})
        PutLittleEndian(frame, value);
    AppendChecksum(frame);
    return frame;
}

std::string ToDeviceText(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

std::vector<uint8_t> PryneConfigurationFrame(const PryneConfiguration& configuration)
{
    std::vector<uint8_t> frame = {PryneCode::kWriteConfig, 0, 4 * kTextBlock + 1};
    for (const std::u16string* text : {&configuration.serialNumber, &configuration.hardwareVersion,
                                       &configuration.loaderVersion, &configuration.technician}) {
        // Cutting to 39 and padding to 40 leaves at least one zero at the end of each block: a
        // 50-character name loses its last 11 characters.
        std::string field = ToDeviceText(*text).substr(0, kTextLimit);
        field.resize(kTextBlock, '\0');
        frame.insert(frame.end(), field.begin(), field.end());
    }
    AppendChecksum(frame);
    return frame;
}

std::vector<uint8_t> PryneUartFrame(char16_t setting)
{
    const auto c = static_cast<uint8_t>(setting <= 0xFF ? setting : '?');
    // The setting twice, no checksum.
    return {PryneCode::kWriteUart, 0, 2, c, c};
}

// The transaction is written only after the lookup and the record checks, so false leaves it
// untouched. Its command buffer must hold the longest frame, 164 bytes.
bool BuildPryneTransaction(Transaction& t, uint8_t code, const MeasureRequest* request,
                           const PryneConfiguration* configuration, char16_t setting)
{
    const PryneCommandEntry* entry = FindPryneCommand(code);
    if (!entry)
        return false;
    std::vector<uint8_t> frame;
    int delay = entry->deviceDelayMs;
    switch (code) {
    case PryneCode::kMeasure:
        if (!request)
            return false;
        frame = PryneMeasureFrame(*request);
        // Replaces the table's -1. A negative period becomes 0, and one beyond INT32_MAX is capped
        // so that the cast keeps its value.
        delay = static_cast<int>(std::clamp<int64_t>(request->durationMs, 0, INT32_MAX));
        break;
    case PryneCode::kWriteConfig:
        if (!configuration)
            return false;
        frame = PryneConfigurationFrame(*configuration);
        break;
    case PryneCode::kWriteUart:
        frame = PryneUartFrame(setting);
        break;
    default:
        frame = PryneSimpleFrame(code);
        break;
    }
    std::copy(frame.begin(), frame.end(), t.command.begin());
    t.commandLength = frame.size();
    t.dataLength = entry->dataLength;
    t.deviceDelayMs = delay;
    return true;
}

PryneDeviceTexts DecodePryneInformation(const uint8_t* data, size_t size)
{
    PryneDeviceTexts texts;
    std::u16string* fields[6] = {&texts.serialNumber, &texts.hardwareVersion, &texts.loaderVersion,
                                 &texts.technician,   &texts.model,           &texts.softwareVersion};
    // Only blocks that arrived whole are read: 100 bytes fill the first two texts and leave the
    // other four empty.
    for (size_t b = 0; b < 6 && (b + 1) * kTextBlock <= size; ++b)
        *fields[b] = BlockText(data + b * kTextBlock);
    return texts;
}

CGreat DecodePryneMeasure(const uint8_t* data, size_t size)
{
    if (size < 28)
        return CGreat();
    // The first three words are skipped. Exponent and whole part are signed, the two fractions
    // unsigned: w3 = -3, w4 = 12, w5 = 5000000, w6 = 0 gives 12.5 x 10^-3 = 0.0125.
    const auto w3 = static_cast<int32_t>(BigEndian(data + 12));
    const auto w4 = static_cast<int32_t>(BigEndian(data + 16));
    const uint32_t w5 = BigEndian(data + 20);
    const uint32_t w6 = BigEndian(data + 24);
    CGreat value(static_cast<long>(w4));
    value = value.Add(CGreat(static_cast<unsigned long>(w5)).Multiply(PowerOfTen(-7)));
    value = value.Add(CGreat(static_cast<unsigned long>(w6)).Multiply(PowerOfTen(-14)));
    return value.Multiply(PowerOfTen(w3));
}

char16_t DecodePryneUartSetting(uint8_t byte)
{
    return byte >= 'A' && byte <= 'C' ? static_cast<char16_t>(byte) : u'0';
}
