#pragma once
// What every window shows for a connection error code that travels in a meter's reply.
#include <cstdint>
#include <string>

// "Connection Error: ..." for codes 1 to 24; "Connection Error: Unknown Error" for any other
// code (0, the device status error 50, ...).
std::u16string ConnectionErrorText(int64_t code);
