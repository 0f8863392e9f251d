/*
 * Turns --port-settings values into entries of the switchboard's saved port settings, and turns
 * setting masks back into text. ApplyPortSettings copies the saved list, lets ParsePortSettings
 * check one value at a time and fill an entry from it, merges that entry by port, and writes the
 * list back after the last value has passed. PortSettingsText goes the other way; both directions
 * rely on the letter order of kParities.
 */
#include "cli/PortSettingsOption.h"

#include "link/SerialMasks.h"
#include "meters/SwitchBoard.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

const char* const kPortSettingsHelp =
    "  --port-settings N:BAUD,DATA,PARITY,STOP\n"
    "                       serial settings for COM N during the search, as the port settings\n"
    "                       dialog saves them (e.g. 1:1200,8,N,2); DATA 5 to 8, PARITY N, E, O,\n"
    "                       M or S, STOP 1, 1.5 or 2; repeat the option for more ports\n";

namespace
{

// Parity letters in mask order (0x100 none, 0x200 odd, 0x400 even, 0x800 mark, 0x1000 space),
// which is also the order of SerialParity.
const std::string kParities = "NOEMS";

bool ParseWhole(const std::string& text, long lo, long hi, long& out)
{
    // Nine digits at most keep the value below 1,000,000,000, which fits a 32-bit long, so strtol
    // cannot overflow. The digit test also turns away signs and blanks; leading zeros pass, so
    // "08" reads as 8.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::strtol(text.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    // Empty pieces are kept: "1200,,N,2" still gives four parts, and the empty data bits then fail
    // in ParseWhole. An empty text gives one empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

bool ParsePortSettings(const std::string& text, structMeterInfo& entry, std::string& error)
{
    auto fail = [&](const std::string& why) {
        error = "option '--port-settings' takes N:BAUD,DATA,PARITY,STOP (e.g. 1:1200,8,N,2): " + why +
                " in '" + text + "'";
        return false;
    };
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return fail("no COM number");
    long port = 0;
    if (!ParseWhole(text.substr(0, colon), 1, CSwitchBoard::kMaxPort, port))
        return fail("the COM number must be 1 to 15");
    const std::vector<std::string> parts = Split(text.substr(colon + 1), ',');
    if (parts.size() != 4)
        return fail("four settings are needed");
    long baud = 0;
    std::optional<uint32_t> baudMask;
    if (ParseWhole(parts[0], 1, 1000000, baud))
        baudMask = BaudMaskFromRate(static_cast<uint32_t>(baud));
    if (!baudMask)
        return fail("baud rate '" + parts[0] + "' is not one of the port's rates");
    long data = 0;
    if (!ParseWhole(parts[1], 5, 8, data))
        return fail("data bits must be 5 to 8");
    // A text of any other length, the empty one included, takes the npos branch, so parts[2][0] is
    // read only when it exists. The cast to unsigned char is needed because toupper is undefined
    // for negative char values.
    const size_t parity =
        parts[2].size() == 1
            ? kParities.find(static_cast<char>(std::toupper(static_cast<unsigned char>(parts[2][0]))))
            : std::string::npos;
    if (parity == std::string::npos)
        return fail("parity must be N, E, O, M or S");
    uint16_t stopMask = 0;
    if (parts[3] == "1")
        stopMask = 0x1;
    else if (parts[3] == "1.5")
        stopMask = 0x2;
    else if (parts[3] == "2")
        stopMask = 0x4;
    else
        return fail("stop bits must be 1, 1.5 or 2");

    // All checks are done by now, so a failed parse leaves the caller's entry as it was.
    entry = structMeterInfo{};
    entry.link = 0;
    entry.status = 0;
    entry.port = port;
    entry.baudMask = *baudMask;
    // Each shift sets one bit: 8 data bits give 1 << 3 = 0x8, and parity E, index 2 in kParities,
    // gives 0x100 << 2 = 0x400.
    entry.dataBitsMask = static_cast<uint16_t>(1u << (data - 5));
    entry.parityMask = static_cast<uint16_t>(0x100u << parity);
    entry.stopBitsMask = stopMask;
    return true;
}

std::string PortSettingsText(const structMeterInfo& info)
{
    auto number = [](auto value) { return value ? std::to_string(*value) : std::string("?"); };
    std::string text =
        number(BaudRateFromMask(info.baudMask)) + "," + number(DataBitsFromMask(info.dataBitsMask)) + ",";
    const auto parity = ParityFromMask(info.parityMask);
    text += parity ? kParities[static_cast<size_t>(*parity)] : '?';
    text += ",";
    const auto stop = StopBitsFromMask(info.stopBitsMask);
    text += !stop ? "?" : *stop == SerialStopBits::One ? "1" : *stop == SerialStopBits::Two ? "2" : "1.5";
    return text;
}

bool ApplyPortSettings(const std::vector<std::string>& values, CSwitchBoard& board, std::string& error)
{
    std::vector<structMeterInfo> saved = board.SavedPortSettings();
    for (const std::string& text : values) {
        structMeterInfo entry;
        if (!ParsePortSettings(text, entry, error))
            return false;
        // Entries with a link other than 0 are passed over even on the same port. A port given
        // twice finds its own earlier entry here, so the last value wins.
        const auto same = std::find_if(saved.begin(), saved.end(), [&](const structMeterInfo& e) {
            return e.link == 0 && e.port == entry.port;
        });
        if (same != saved.end())
            *same = entry;
        else
            saved.push_back(entry);
    }
    board.SetSavedPortSettings(std::move(saved));
    return true;
}
