#pragma once
// The description of a multi-frequency meter as lines of text: its six device texts with the
// labels of the meter window's Device Info page, then its status text. For corvane-cli
// meters info and any other screenless listing.
#include <string>
#include <vector>

struct structMeterInfo;

struct MeterInfoLine {
    std::u16string label; // e.g. "Device Serial Number: "
    std::u16string text;  // the value as the meter reported it
};

// Model, serial number, software version, hardware version, loader version, technician, status
// (MeterStatusText of `status`, e.g. " Standby"; "Not identified" for status 254).
std::vector<MeterInfoLine> PryneInfoLines(const structMeterInfo& info);
