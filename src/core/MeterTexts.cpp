/*
 * Turns the numeric fields of a meter into display text, and reads a COM number back out of a port
 * text. A full label joins the family text, the link text and the port part; the overload taking a
 * whole meter only passes four of its fields on. The functions keep no state, and a family or
 * status unknown here gives a fallback or empty text instead of an error.
 */
#include "core/MeterTexts.h"

#include <cstdio>
#include <limits>
#include <string_view>

#include "core/MeterInfo.h"
#include "core/Vocabulary.h"

namespace {

// The multi-frequency meter's id when it has not told us its own.
constexpr int64_t kUnknownMeterId = 9999;

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string Number(int64_t value)
{
    // The longest value, -9223372036854775808, needs 20 characters and the terminator, so it fits.
    char buffer[24];
    const int length = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return Widen(std::string_view(buffer, static_cast<std::size_t>(length)));
}

} // namespace

std::u16string MeterLabel(const structMeterInfo& meter)
{
    return MeterLabel(meter.family, meter.link, meter.port, meter.meterId);
}

std::u16string MeterLabel(int64_t family, int64_t link, int64_t port, int64_t meterId)
{
    return DeviceFamilyText(family) + u" Via " + LinkText(link) + u" " +
           PortText(family, port, meterId);
}

std::u16string PortText(int64_t family, int64_t port, int64_t meterId)
{
    if (family == DeviceOzzel)
        return u"- COM:" + Number(port);
    if (family == DevicePryne) {
        std::u16string identity =
            meterId == kUnknownMeterId ? u" ID: unknown!" : u" ID: " + Number(meterId);
        // An unset port (-1) or port 0 leaves the identity alone.
        if (port > 0)
            return identity + u" - COM:" + Number(port);
        return identity;
    }
    return u"Port:?";
}

std::u16string MeterStatusText(int64_t status)
{
    // Must precede the nibble tests, where a low nibble of 0 returns an empty text.
    if (status == 0)
        return u" Standby";

    std::u16string area;
    // The whole nibble must match: 0x21 gives " Sensor (hardware) error", but 0x31 finds no area
    // and gives "hardware error".
    switch (status & 0xF0) {
    case 0x10: area = u" Power supply"; break;
    case 0x20: area = u" Sensor"; break;
    case 0x40: area = u" Memory"; break;
    case 0x80: area = u" Communication"; break;
    default: break;
    }

    std::u16string kind;
    std::u16string severity;
    switch (status & 0x0F) {
    case 1: kind = u"hardware"; severity = u"error"; break;
    case 2: kind = u"software"; severity = u"error"; break;
    case 4: kind = u"hardware"; severity = u"warning"; break;
    case 8: kind = u"software"; severity = u"warning"; break;
    default: return {};
    }

    if (!area.empty())
        return area + u" (" + kind + u") " + severity;
    return kind + u" " + severity;
}

uint16_t ParseComNumber(const std::u16string& text)
{
    const std::size_t at = text.find(u"COM");
    if (at == std::u16string::npos)
        return 0;
    // As atol: leading decimal digits, saturating at the long range, then cut to 16 bits.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (std::size_t i = at + 3; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i] - u'0';
        // Testing before multiplying prevents overflow; once at kMax the value stays there, and
        // the 16-bit cut makes it 65535.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return static_cast<uint16_t>(value & 0xFFFF);
}

std::u16string PortScanText(unsigned port)
{
    return u"COM" + Number(port) + u"...";
}
