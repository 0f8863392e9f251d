/*
 * Turns the text form of a signal into a SignalSpec and back, and produces the readings a spec
 * describes. Parse splits the text at its colons, checks the number and form of the values for the
 * kind, and fills the fields that kind uses. A Signal keeps its spec with a reading counter and a
 * random engine, so what Next returns can depend on the calls before it. Numbers are read and
 * written in the classic locale, so the decimal sign is a point whatever the program's global
 * locale is.
 */
#include "sim/Signal.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline reports no empty part after a final separator. Adding it makes "ramp:1:" yield "1"
    // and "", so the missing number is reported instead of ignored. An empty text still gives no
    // parts.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> value;
    // The whole text must be used up: "5V" stops at the V before the end and is refused.
    return !in.fail() && in.eof() && std::isfinite(value);
}

} // namespace

std::optional<SignalSpec> SignalSpec::Parse(const std::string& text, std::string& error)
{
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::vector<std::string> args =
        colon == std::string::npos ? std::vector<std::string>{} : Split(text.substr(colon + 1), ':');
    SignalSpec spec;
    // Checks the count before reading any value, so callers may index `out` up to minCount once it
    // returned true.
    auto numbers = [&](size_t minCount, size_t maxCount, std::vector<double>& out) {
        if (args.size() < minCount || args.size() > maxCount) {
            error = "signal '" + kind + "' takes " + std::to_string(minCount) +
                    (minCount == maxCount ? "" : " to " + std::to_string(maxCount)) + " value(s)";
            return false;
        }
        for (const std::string& arg : args) {
            double v = 0;
            if (!ParseNumber(arg, v)) {
                error = "not a number in signal: '" + arg + "'";
                return false;
            }
            out.push_back(v);
        }
        return true;
    };
    std::vector<double> v;
    if (kind == "constant") {
        if (!numbers(1, 1, v))
            return std::nullopt;
        spec.kind = Kind::Constant;
        spec.a = v[0];
    } else if (kind == "ramp" || kind == "drift") {
        if (!numbers(2, 2, v))
            return std::nullopt;
        spec.kind = kind == "ramp" ? Kind::Ramp : Kind::Drift;
        spec.a = v[0];
        spec.b = v[1];
    } else if (kind == "noise") {
        if (!numbers(2, 3, v))
            return std::nullopt;
        // The upper bound is the largest uint32_t, because converting a larger double to the seed
        // type would be undefined. A fraction is cut off: 2.9 becomes seed 2.
        if (v[1] < 0 || (v.size() == 3 && (v[2] < 0 || v[2] > 4294967295.0))) {
            error = "noise needs a sigma and a seed that are not negative";
            return std::nullopt;
        }
        spec.kind = Kind::Noise;
        spec.a = v[0];
        spec.b = v[1];
        if (v.size() == 3)
            spec.seed = static_cast<uint32_t>(v[2]);
    } else if (kind == "list") {
        // Values are separated by commas, so a further colon, as in "list:1:2", gives two
        // arguments and is refused.
        if (args.size() != 1) {
            error = "signal 'list' takes comma-separated values: list:V1,V2,...";
            return std::nullopt;
        }
        for (const std::string& item : Split(args[0], ',')) {
            double x = 0;
            if (!ParseNumber(item, x)) {
                error = "not a number in signal list: '" + item + "'";
                return std::nullopt;
            }
            spec.values.push_back(x);
        }
        if (spec.values.empty()) {
            error = "signal 'list' needs at least one value";
            return std::nullopt;
        }
        spec.kind = Kind::List;
    } else {
        error = "unknown signal '" + kind + "' (constant, ramp, noise, drift or list)";
        return std::nullopt;
    }
    return spec;
}

std::string SignalSpec::ToString() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    switch (kind) {
    case Kind::Constant: out << "constant:" << a; break;
    case Kind::Ramp: out << "ramp:" << a << ':' << b; break;
    // The seed is written even when the parsed text left it out: "noise:0:1" comes back as
    // "noise:0:1:1".
    case Kind::Noise: out << "noise:" << a << ':' << b << ':' << seed; break;
    case Kind::Drift: out << "drift:" << a << ':' << b; break;
    case Kind::List:
        out << "list:";
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? "," : "") << values[i];
        break;
    }
    return out.str();
}

// The seed is read from spec_, since the parameter has been moved from. This relies on spec_ being
// declared before random_.
Signal::Signal(SignalSpec spec) : spec_(std::move(spec)), random_(spec_.seed) {}

double Signal::Next(double elapsedSeconds)
{
    // Counts from 0, so ramp:1:0.5 gives 1, 1.5, 2.
    const uint64_t n = count_++;
    switch (spec_.kind) {
    case SignalSpec::Kind::Constant: return spec_.a;
    case SignalSpec::Kind::Ramp: return spec_.a + spec_.b * static_cast<double>(n);
    case SignalSpec::Kind::Noise: {
        // normal_distribution requires a sigma above 0; a sigma of 0 means the mean itself.
        if (spec_.b <= 0)
            return spec_.a;
        std::normal_distribution<double> noise(spec_.a, spec_.b);
        return noise(random_);
    }
    case SignalSpec::Kind::Drift: return spec_.a + spec_.b * elapsedSeconds;
    case SignalSpec::Kind::List:
        // A spec filled in by hand may hold no values, and the modulo below would then divide by
        // zero.
        if (spec_.values.empty())
            return 0.0;
        // With three values, reading number 4 (the fifth) takes index 1.
        return spec_.values[n % spec_.values.size()];
    }
    return 0.0;
}
