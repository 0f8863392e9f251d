#pragma once
// --port-settings N:BAUD,DATA,PARITY,STOP of the meters and run commands: the serial settings
// a search uses on COM N, stored in the switchboard's saved port settings as the port settings
// dialog stores them.
#include "core/MeterInfo.h"

#include <string>
#include <vector>

class CSwitchBoard;

// One value, e.g. "1:1200,8,N,2" (parity N, E, O, M or S; stop bits 1, 1.5 or 2). Answers
// false with `error` naming the option when the text is not such a value.
bool ParsePortSettings(const std::string& text, structMeterInfo& entry, std::string& error);

// Parses every value and stores each in the board's saved port settings, replacing an entry for
// the same port. Nothing is stored when one value is bad.
bool ApplyPortSettings(const std::vector<std::string>& values, CSwitchBoard& board, std::string& error);

// The four masks of a description in the option's form ("1200,7,N,2"); "?" for a mask that is
// not one of the port's settings.
std::string PortSettingsText(const structMeterInfo& info);

extern const char* const kPortSettingsHelp;
