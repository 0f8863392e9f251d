/*
 * Sorts command-line arguments into named option values and positional arguments, guided by the
 * caller's list of specs. Parse fills both stores, filing a value under the option's long name
 * even when the short alias was used, so the lookups need just one name. The lookups read what the
 * last Parse left. Choice builds on Value and adds a check against a fixed set of words.
 */
#include "cli/CliOptions.h"

namespace {

const CliOptionSpec* FindLong(const std::vector<CliOptionSpec>& specs, const std::string& name)
{
    for (const auto& s : specs)
        if (s.name == name)
            return &s;
    return nullptr;
}

// An alias of 0 in a spec means the option has no short form, so 0 must not match.
const CliOptionSpec* FindShort(const std::vector<CliOptionSpec>& specs, char alias)
{
    for (const auto& s : specs)
        if (alias != 0 && s.alias == alias)
            return &s;
    return nullptr;
}

} // namespace

// Earlier results are dropped first. After a failure the stores hold what was read before the bad
// argument, so use them only when this answers true.
bool CliOptions::Parse(const std::vector<std::string>& args, const std::vector<CliOptionSpec>& specs,
                       std::string& error)
{
    values_.clear();
    positional_.clear();
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            positional_.push_back(a); // "-" alone is positional too (standard input/output)
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const CliOptionSpec* spec = nullptr;
        std::optional<std::string> inlineValue;
        std::string shown = a;
        // "--format=json" gives name "format", inlineValue "json" and shown "--format".
        // "--format=" gives an empty inline value, which still counts as a value.
        if (a[1] == '-') {
            std::string name = a.substr(2);
            const auto eq = name.find('=');
            if (eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
                shown = "--" + name;
            }
            spec = FindLong(specs, name);
        } else if (a.size() == 2) {
            // A short option must be exactly two characters; "-n5" leaves spec null and is
            // reported as unknown.
            spec = FindShort(specs, a[1]);
        }
        if (spec == nullptr) {
            error = "unknown option '" + shown + "'";
            return false;
        }
        if (!spec->takesValue) {
            if (inlineValue) {
                error = "option '--" + spec->name + "' takes no value";
                return false;
            }
            // A flag is stored as one empty string, which makes Has true and keeps a repeated flag
            // from adding a second entry.
            std::vector<std::string>& given = values_[spec->name];
            if (given.empty())
                given.push_back("");
            continue;
        }
        if (!inlineValue && i + 1 >= args.size()) {
            error = "option '" + shown + "' needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, even with a leading
        // dash, and ++i keeps the loop from reading it again.
        const std::string value = inlineValue ? *inlineValue : args[++i];
        std::vector<std::string>& given = values_[spec->name];
        // A second value would silently win over the first: the user may have meant either.
        if (!given.empty() && !spec->repeatable) {
            error = "option '--" + spec->name + "' given twice ('" + given.front() + "' and '" + value + "')";
            return false;
        }
        given.push_back(value);
    }
    return true;
}

std::optional<std::string> CliOptions::Value(const std::string& name) const
{
    const auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    // Parse never leaves an empty list under a name, so back() has an element; for a repeatable
    // option this is the last value given.
    return it->second.back();
}

std::vector<std::string> CliOptions::Values(const std::string& name) const
{
    const auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>() : it->second;
}

std::string CliOptions::ValueOr(const std::string& name, const std::string& fallback) const
{
    return Value(name).value_or(fallback);
}

bool CliOptions::Choice(const std::string& name, std::initializer_list<const char*> choices,
                        const std::string& fallback, std::string& result, std::string& error) const
{
    const auto v = Value(name);
    if (!v) {
        result = fallback;
        return true;
    }
    // The list for the message grows while the choices are compared, so it is complete, as in
    // "tsv|json", once none has matched.
    std::string list;
    for (const char* c : choices) {
        if (*v == c) {
            result = *v;
            return true;
        }
        list += list.empty() ? c : std::string("|") + c;
    }
    error = "option '--" + name + "' must be one of " + list + ", not '" + *v + "'";
    return false;
}
