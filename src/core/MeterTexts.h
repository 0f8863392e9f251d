#pragma once
// How a meter is named in menus, lists, the status bar and the meter windows.
#include <cstdint>
#include <string>

struct structMeterInfo;

// "%s Via %s %s": device family, link and PortText, e.g. "Ozzel Meter Via RS232 - COM:3".
std::u16string MeterLabel(const structMeterInfo& meter);
std::u16string MeterLabel(int64_t family, int64_t link, int64_t port, int64_t meterId);

// The port or identity part of the label: "- COM:3", " ID: 1207", " ID: 12 - COM:4",
// " ID: unknown!" (id 9999), or "Port:?" for a family without ports.
std::u16string PortText(int64_t family, int64_t port, int64_t meterId);

// Text of a meter's status byte: " Standby", " Sensor (hardware) error", "software warning",
// or empty when the low nibble is no known kind.
std::u16string MeterStatusText(int64_t status);

// The COM number after the first "COM" in a port text (leading decimal digits, truncated to
// 16 bits); 0 when there is none.
uint16_t ParseComNumber(const std::u16string& text);

// Name of an existing COM port in the search lists: "COM3...".
std::u16string PortScanText(unsigned port);
