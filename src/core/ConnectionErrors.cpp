/*
 * Turns a numeric connection error code into a text for the user by direct lookup in a constant
 * table indexed by the code. A code outside the table and a code whose entry is null end in the
 * same fallback, so the result is never empty.
 */
#include "core/ConnectionErrors.h"

#include <array>

namespace {

// Index = code; codes 7 to 10 have no text of their own. The texts of 14, 15 and 16 end with
// a space, as the meter windows have always shown them.
constexpr std::array<const char16_t*, 25> kTexts = {
    nullptr,
    u"Connection Error: Parameters not set",
    u"Connection Error: Port Number argument not valid",
    u"Connection Error: Parity argument not valid",
    u"Connection Error: Baud-Rate argument not valid",
    u"Connection Error: Data-bits argument not valid",
    u"Connection Error: Stop-bits argument not valid",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    u"Connection Error: Connection failed to open",
    u"Connection Error: Event creation unsuccessful",
    u"Connection Error: Transmission failed",
    u"Connection Error: Received buffer is invalid ",
    u"Connection Error: Connection is not opened ",
    u"Connection Error: Error while setting the interrupt mask ",
    u"Connection Error: Device not responding",
    u"Connection Error: Failed to set the Timeout",
    u"Connection Error: Failed to handle communication event proper",
    u"Connection Error: Failed to Configure the device",
    u"Connection Error: Failed to recover the usb descriptor",
    u"Connection Error: Failed to open USB communication pipes",
    u"Connection Error: Failed to start asynchronous transfer",
    u"Connection Error: Device is busy!",
};

} // namespace

std::u16string ConnectionErrorText(int64_t code)
{
    // Tested as a signed 64-bit number before the cast: -1 would otherwise become a huge index.
    // The bound follows the table's size, so 25 entries admit codes 0 to 24.
    if (code >= 0 && code < static_cast<int64_t>(kTexts.size())) {
        // The null entries must be caught here, because building a string from a null pointer is
        // undefined.
        if (const char16_t* text = kTexts[static_cast<std::size_t>(code)])
            return text;
    }
    return u"Connection Error: Unknown Error";
}
