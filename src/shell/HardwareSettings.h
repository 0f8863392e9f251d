#pragma once
// The search options and the saved serial settings of each port, remembered across runs in
// the program's settings file.
#include "meters/SwitchBoard.h"

#include <vector>

// Gives the switchboard what was remembered (values out of range are left at their defaults).
void LoadHardwareSettings(CSwitchBoard& board);
void SaveSearchOptions(const SearchOptions& options);
void SavePortSettings(const std::vector<structMeterInfo>& settings);
