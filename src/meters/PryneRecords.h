#pragma once
// The records a multi-frequency meter exchanges with its window and the main frame: the device
// configuration to write, and the device's own RS232 setting.
#include "runtime/WindowHandle.h"

#include <string>

// A configuration to write to the device (and, after a device information read, what it holds).
// Travels as an owned message payload; `window` receives WM_CONFIG_WRITTEN with it.
struct PryneConfiguration {
    WindowHandle window;
    std::u16string model;
    std::u16string serialNumber;
    std::u16string hardwareVersion;
    std::u16string softwareVersion;
    std::u16string technician;
    std::u16string loaderVersion;
};

// The device's RS232 setting: 'A', 'B' or 'C' for its three presets, '0' when unknown, and the
// window that asked. The meter keeps one; messages carry copies.
struct PryneUartSetting {
    WindowHandle window;
    char16_t setting = u'0';
};

// "A (1200, 7, 2)", "B (1200, 8, 2)", "C (9600, 8, 2)"; "0" for anything else.
std::u16string UartSettingText(char16_t setting);
