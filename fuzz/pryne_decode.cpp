// Decodes arbitrary bytes as the multi-frequency meter's answers: the device information
// blocks, the measure words and the RS232 setting character, as they come off the line.
//
// No input may crash or hang a decoder, and each answer must agree with a plain reading of
// the same bytes: text blocks byte for byte, the measure value within rounding, and the text
// forms of that value must come out for every notation.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Great.h"
#include "meters/PryneCommands.h"

namespace {

constexpr size_t kBlock = 40;
constexpr size_t kMeasureLength = 28;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

uint32_t Word(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// What a block holds: nothing unless it starts with a byte in 1..0x7F, else its bytes up to
// the first zero.
std::u16string ExpectedText(const uint8_t* data, size_t size, size_t block)
{
    std::u16string text;
    if ((block + 1) * kBlock > size)
        return text;
    const uint8_t* p = data + block * kBlock;
    if (p[0] == 0 || p[0] >= 0x80)
        return text;
    for (size_t i = 0; i < kBlock && p[i] != 0; ++i)
        text.push_back(static_cast<char16_t>(p[i]));
    return text;
}

void CheckInformation(const uint8_t* data, size_t size)
{
    const PryneDeviceTexts texts = DecodePryneInformation(data, size);
    const std::u16string* fields[6] = {&texts.serialNumber, &texts.hardwareVersion, &texts.loaderVersion,
                                       &texts.technician,   &texts.model,           &texts.softwareVersion};
    for (size_t b = 0; b < 6; ++b)
        Check(*fields[b] == ExpectedText(data, size, b));
}

void CheckMeasure(const uint8_t* data, size_t size)
{
    const CGreat value = DecodePryneMeasure(data, size);
    if (size < kMeasureLength) {
        Check(!value.valid);
        return;
    }
    Check(std::isfinite(value.mantissa));
    Check(value.mantissa == 0.0 || (std::fabs(value.mantissa) >= 1.0 && std::fabs(value.mantissa) < 10.0));
    Check(value.exponent >= -60 && value.exponent <= 60);

    const auto w3 = static_cast<int32_t>(Word(data + 12));
    const auto w4 = static_cast<int32_t>(Word(data + 16));
    const uint32_t w5 = Word(data + 20);
    const uint32_t w6 = Word(data + 24);
    // Within the range a double and the value's exponent both hold, the value is the sum of
    // the words' terms up to the rounding of each step.
    if (w3 >= -30 && w3 <= 30) {
        const double scale = std::pow(10.0, w3);
        const double expected = (w4 + w5 * 1e-7 + w6 * 1e-14) * scale;
        const double bound = 1e-9 * (std::fabs(double(w4)) + w5 * 1e-7 + w6 * 1e-14) * scale;
        Check(value.valid);
        Check(std::fabs(value.ToDouble() - expected) <= bound);
    }

    // The value is shown in every notation; none may fail on an extreme exponent.
    for (int style = 0; style <= 4; ++style)
        Check(!FormatNotation(value, style, -6, 4).empty());
    Check(!value.FormatFull().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckInformation(data, size);
    CheckMeasure(data, size);
    if (size > 0) {
        const char16_t setting = DecodePryneUartSetting(data[0]);
        Check(setting == (data[0] >= 'A' && data[0] <= 'C' ? char16_t(data[0]) : u'0'));
    }
    return 0;
}
