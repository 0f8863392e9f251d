// Fuzzes the command-line option parsers of corvane-cli: the shared option parser over the run
// command's options, and the values of --port-settings and --grid-colours. The input is a list
// of arguments separated by NUL bytes.
//
// No argument list may crash a parser. What the option parser keeps must be what was given:
// every value it answers is one of the arguments (or the part after "="), every positional
// argument is one of them, and a refused list says why. A port setting it accepts must read
// back the same from its own text; grid colours ignore letter case and are left alone when
// refused.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/GridColoursOption.h"
#include "cli/PortSettingsOption.h"

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() || size == 0 || data[size - 1] == 0)
        args.push_back(current);
    return args;
}

bool Given(const std::vector<std::string>& args, const std::string& value)
{
    for (const std::string& arg : args) {
        if (arg == value)
            return true;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos && arg.compare(equals + 1, std::string::npos, value) == 0)
            return true;
    }
    return false;
}

void CheckOptions(const std::vector<std::string>& args)
{
    // The run command's options: values, a flag, short aliases.
    const std::vector<CliOptionSpec> specs = {
        {"meter", 'm', true}, {"port-dir", 0, true}, {"answers", 0, true},  {"auto", 0, true},
        {"cycles", 0, true},  {"save", 0, false},    {"output", 'o', true}, {"port-settings", 0, true},
    };
    CliOptions options;
    std::string error;
    if (!options.Parse(args, specs, error)) {
        Check(!error.empty());
        return;
    }
    for (const std::string& positional : options.Positional())
        Check(Given(args, positional));
    for (const CliOptionSpec& spec : specs) {
        const std::vector<std::string> values = options.Values(spec.name);
        Check(options.Has(spec.name) == !values.empty());
        const auto value = options.Value(spec.name);
        Check(value.has_value() == !values.empty());
        if (values.empty())
            continue;
        Check(*value == values.back());
        for (const std::string& v : values)
            Check(spec.takesValue ? Given(args, v) : v.empty());
    }
    std::string chosen;
    const bool known = options.Choice("cycles", {"1", "2"}, "1", chosen, error);
    Check(!known || chosen == "1" || chosen == "2");
}

void CheckPortSettings(const std::string& text)
{
    structMeterInfo entry;
    std::string error;
    if (!ParsePortSettings(text, entry, error)) {
        Check(error.find("--port-settings") != std::string::npos);
        return;
    }
    Check(entry.port >= 1 && entry.port <= 15);
    const std::string again = std::to_string(entry.port) + ":" + PortSettingsText(entry);
    Check(again.find('?') == std::string::npos);
    structMeterInfo reread;
    Check(ParsePortSettings(again, reread, error));
    Check(reread.port == entry.port && reread.baudMask == entry.baudMask &&
          reread.dataBitsMask == entry.dataBitsMask && reread.parityMask == entry.parityMask &&
          reread.stopBitsMask == entry.stopBitsMask);
}

void CheckGridColours(const std::string& text)
{
    const uint32_t untouched = 0xDEADBEEF;
    uint32_t low = untouched, high = untouched;
    const bool ok = ParseGridColours(text, low, high);
    if (!ok) {
        Check(low == untouched && high == untouched);
    }
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    uint32_t upperLow = untouched, upperHigh = untouched;
    Check(ParseGridColours(upper, upperLow, upperHigh) == ok);
    Check(upperLow == low && upperHigh == high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> args = Split(data, size);
    CheckOptions(args);
    for (const std::string& arg : args) {
        CheckPortSettings(arg);
        CheckGridColours(arg);
    }
    return 0;
}
