#pragma once
// structMeterInfo: the one description of a meter that travels through the program (the
// switchboard's list, the meters' own records, the report's chosen meter, the dialogs and the
// saved per-port serial settings). A plain value: copy it freely.
#include <cstdint>
#include <string>

struct structMeterInfo {
    // Serial setting masks of the Ozzel meter: 1200 baud, 7 data bits, no parity, 2 stop bits.
    static constexpr uint32_t kDefaultBaudMask = 0x40;
    static constexpr uint16_t kDefaultDataBitsMask = 4;
    static constexpr uint16_t kDefaultParityMask = 0x100;
    static constexpr uint16_t kDefaultStopBitsMask = 4;
    // Status of a meter that did not identify itself; never listed as usable.
    static constexpr int64_t kStatusNotIdentified = 254;

    int64_t family = -1;  // 0 PC (manual entry), 1 Ozzel, 2 Pryne, -1 not set
    int64_t link = -1;    // 0 RS232, 1 USB, -1 not set
    int64_t status = 0;   // status byte (0 standby); 254 not identified; -1 in saved settings
    int64_t port = -1;    // COM port number, -1 not set
    int64_t meterId = -1; // the switchboard's id of the meter, -1 not set
    uint64_t owner = 0;   // handle of the window that has reserved the meter; 0 = free
    uintptr_t deviceKey = 0; // USB device handle of a USB meter (not owned)

    std::u16string model;
    std::u16string serialNumber;
    std::u16string hardwareVersion;
    std::u16string softwareVersion;
    std::u16string loaderVersion;
    std::u16string technician;

    uint32_t baudMask = kDefaultBaudMask;
    uint16_t dataBitsMask = kDefaultDataBitsMask;
    uint16_t parityMask = kDefaultParityMask;
    uint16_t stopBitsMask = kDefaultStopBitsMask;

    bool operator==(const structMeterInfo&) const = default;

    // A meter that answered its identification (status 254 means it did not).
    bool IsIdentified() const { return status != kStatusNotIdentified; }
};
