#pragma once
// A small command-line option parser shared by the corvane-cli commands.
//
// Accepted forms: "--name value", "--name=value", "-x value" (a short alias), flags without a
// value, and "--" to end the options (everything after it is positional). An option given
// twice is a usage error unless its spec says it may repeat (Values() then answers all of them
// in order); a flag given twice counts once. Unknown options and missing values are usage
// errors too, so a command can answer exit code 2 with a one-line reason.
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct CliOptionSpec {
    std::string name;      // long name without dashes: "format"
    char alias = 0;        // short alias without dash: 'o', or 0
    bool takesValue = false;
    bool repeatable = false; // may be given more than once: --port-settings COM1:... --port-settings COM2:...
};

class CliOptions {
public:
    // Parses `args` against `specs`. On a usage error answers false and sets `error` to a
    // one-line reason ("unknown option '--x'", "option '--format' needs a value").
    bool Parse(const std::vector<std::string>& args, const std::vector<CliOptionSpec>& specs,
               std::string& error);

    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    // The option's value, or nothing when the option was not given (flags hold "").
    std::optional<std::string> Value(const std::string& name) const;
    std::string ValueOr(const std::string& name, const std::string& fallback) const;
    // Every value of a repeatable option, in the order given (empty when absent).
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Positional() const { return positional_; }

    // The value of `name` when it is one of `choices`, `fallback` when the option is absent.
    // Answers false with `error` set when the value is not among the choices.
    bool Choice(const std::string& name, std::initializer_list<const char*> choices,
                const std::string& fallback, std::string& result, std::string& error) const;

private:
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
};
