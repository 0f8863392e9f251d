#pragma once
// The hardware page's list of media: "Manual Entry" and one line per meter, which meter is
// chosen when the list is filled, and which ones cannot be chosen.
#include <cstdint>
#include <string>
#include <vector>

#include "core/MeterInfo.h"

class Dialogs;

inline constexpr char16_t kSeekingDevices[] = u"Seeking Devices, Please Wait...";

// A meter's line: its label, with a note when it has a problem or another window holds it.
// `self` is the window asking (its own reservation does not count as "In use").
std::u16string MeterLine(const structMeterInfo& meter, uint64_t self);
// A meter the wizard may take: status 0 and not reserved by another window.
bool MeterUsable(const structMeterInfo& meter, uint64_t self);
// The first usable meter in list order, or -1.
int64_t FirstUsableMeter(const std::vector<structMeterInfo>& meters, uint64_t self);
// Choosing a meter that cannot be used: the message; false.
bool CheckMeterChoice(Dialogs& dialogs, const structMeterInfo& meter, uint64_t self);
