#pragma once
// The multi-frequency meter's command set: the frame of each command (code, 0, payload length,
// payload), how long the device needs and how many data bytes it answers, and the decoding of
// its answers (text blocks, big-endian measure words, the RS232 setting character).
#include "core/Great.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MeasureRequest;
struct PryneConfiguration;
struct Transaction;

namespace PryneCode {
inline constexpr uint8_t kHello = 0x55;
inline constexpr uint8_t kDeviceInfo = 0x01;
inline constexpr uint8_t kStatus = 0x02;
inline constexpr uint8_t kMeasure = 0x03;
inline constexpr uint8_t kWriteConfig = 0x05;
inline constexpr uint8_t kReadUart = 0x06;
inline constexpr uint8_t kWriteUart = 0x07;
} // namespace PryneCode

struct PryneCommandEntry {
    uint8_t code;
    size_t frameLength;
    int deviceDelayMs; // -1: the measure request's period
    size_t dataLength;
};

// The table entry of a command code; null for an unknown code.
const PryneCommandEntry* FindPryneCommand(uint8_t code);

// The frames, byte for byte.
std::vector<uint8_t> PryneSimpleFrame(uint8_t code);
std::vector<uint8_t> PryneMeasureFrame(const MeasureRequest& request);
std::vector<uint8_t> PryneConfigurationFrame(const PryneConfiguration& configuration);
std::vector<uint8_t> PryneUartFrame(char16_t setting);

// Fills a transaction for `code` (frame, lengths, device delay). `request` is needed for a
// measure, `configuration` for a configuration write, `setting` for an RS232 setting write.
// False for an unknown code or a missing record.
bool BuildPryneTransaction(Transaction& t, uint8_t code, const MeasureRequest* request,
                           const PryneConfiguration* configuration, char16_t setting);

// The six texts of a device information answer, in block order.
struct PryneDeviceTexts {
    std::u16string serialNumber;
    std::u16string hardwareVersion;
    std::u16string loaderVersion;
    std::u16string technician;
    std::u16string model;
    std::u16string softwareVersion;
};
PryneDeviceTexts DecodePryneInformation(const uint8_t* data, size_t size);

// (w4 + w5 x 1E-7 + w6 x 1E-14) x 10^w3 of the seven big-endian words; invalid when fewer
// than 28 bytes came.
CGreat DecodePryneMeasure(const uint8_t* data, size_t size);

// 'A', 'B' or 'C'; '0' for any other byte.
char16_t DecodePryneUartSetting(uint8_t byte);

// A text in the device's 8-bit character set (characters above 0xFF become '?').
std::string ToDeviceText(const std::u16string& text);
