/*
 * Turns --fault values such as "ozzel-tmr:late:3" into planned faults and tells a device model,
 * each time it reaches a step, whether that occurrence is hit. ApplyStepFaultOption screens a
 * value by its prefix, ParseStepFault checks it against the step lists, and the result is stored
 * in one of two StepFaults sets. The model then has to call Next exactly once per step: the call
 * advances the count, so a skipped or repeated call shifts the occurrence a fault hits.
 */
#include "sim/ExchangeFaults.h"

#include <algorithm>

const char* const kStepFaultUsage =
    "  --fault STEP:KIND[:N]  a fault at one step of an exchange, may be repeated: at the Nth\n"
    "                      time the step happens (default 1) KIND is drop (its bytes are lost),\n"
    "                      corrupt (one byte is wrong), late (the bytes come after the step's\n"
    "                      time-out) or disconnect (the meter goes away part-way: its pty hangs\n"
    "                      up, its USB device is removed; it is back 2 s later). STEP is one of\n"
    "                        ozzel-identify (the first TMR after power-on and its reading),\n"
    "                        ozzel-tmr (a later TMR), ozzel-reading (its answer), ozzel-zero\n"
    "                        (ZR);\n"
    "                        pryne-E-command, pryne-E-ack for E = hello, info, status, measure,\n"
    "                        config, uart-read, uart-write; pryne-E-data (the data block) and\n"
    "                        pryne-E-answer (the program's answer to it) for E = info, measure,\n"
    "                        uart-read\n";

std::optional<StepFaultKind> StepFaults::Next(const std::string& step)
{
    // A step not seen before starts at 0 in the map, so its first call counts 1 and matches the
    // default N. Steps without a fault are counted too, which is what Seen reports.
    const int64_t count = ++seen_[step];
    // The count only grows, so a fault fires once. Of two faults for the same step and N, the one
    // added first wins and the other never fires.
    for (const StepFault& fault : faults_)
        if (fault.step == step && fault.occurrence == count)
            return fault.kind;
    return std::nullopt;
}

int64_t StepFaults::Seen(const std::string& step) const
{
    const auto it = seen_.find(step);
    return it == seen_.end() ? 0 : it->second;
}

const std::vector<std::string>& OzzelSteps()
{
    static const std::vector<std::string> steps = {"ozzel-identify", "ozzel-tmr", "ozzel-reading", "ozzel-zero"};
    return steps;
}

const std::vector<std::string>& PryneSteps()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. "hello" gives two names, "info" gives four.
    static const std::vector<std::string> steps = [] {
        std::vector<std::string> list;
        for (const char* exchange : {"hello", "info", "status", "measure", "config", "uart-read", "uart-write"}) {
            const std::string e = exchange;
            list.push_back("pryne-" + e + "-command");
            list.push_back("pryne-" + e + "-ack");
            if (e == "info" || e == "measure" || e == "uart-read") {
                list.push_back("pryne-" + e + "-data");
                list.push_back("pryne-" + e + "-answer");
            }
        }
        return list;
    }();
    return steps;
}

const char* StepFaultKindName(StepFaultKind kind)
{
    switch (kind) {
    case StepFaultKind::Drop: return "drop";
    case StepFaultKind::Corrupt: return "corrupt";
    case StepFaultKind::Late: return "late";
    case StepFaultKind::Disconnect: return "disconnect";
    }
    return "?";
}

bool IsStepFaultText(const std::string& text)
{
    // rfind from position 0 can match only at the start, so this is a prefix test. "ozzel-foo"
    // passes it too and is refused later as an unknown step.
    return text.rfind("ozzel-", 0) == 0 || text.rfind("pryne-", 0) == 0;
}

bool ParseStepFault(const std::string& text, StepFault& fault, std::string& error)
{
    const size_t first = text.find(':');
    if (first == std::string::npos) {
        error = "fault '" + text + "' needs a kind: STEP:drop|corrupt|late|disconnect[:N]";
        return false;
    }
    const std::string step = text.substr(0, first);
    const auto& ozzel = OzzelSteps();
    const auto& pryne = PryneSteps();
    if (std::find(ozzel.begin(), ozzel.end(), step) == ozzel.end() &&
        std::find(pryne.begin(), pryne.end(), step) == pryne.end()) {
        error = "unknown exchange step '" + step + "' (see --help)";
        return false;
    }
    const size_t second = text.find(':', first + 1);
    // In "ozzel-tmr:late:3" the colons are at 9 and 14, so the kind is the 14 - 9 - 1 = 4
    // characters from position 10. Without a second colon it is the rest of the text.
    const std::string kind = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Filled in apart from `fault`, so that the caller's value is unchanged when a later check
    // fails.
    StepFault parsed;
    parsed.step = step;
    if (kind == "drop")
        parsed.kind = StepFaultKind::Drop;
    else if (kind == "corrupt")
        parsed.kind = StepFaultKind::Corrupt;
    else if (kind == "late")
        parsed.kind = StepFaultKind::Late;
    else if (kind == "disconnect")
        parsed.kind = StepFaultKind::Disconnect;
    else {
        error = "unknown fault kind '" + kind + "' in '" + text + "' (drop, corrupt, late, disconnect)";
        return false;
    }
    if (second != std::string::npos) {
        const std::string digits = text.substr(second + 1);
        // The order of the tests matters: stoll sees only one to nine digits, so it can neither
        // throw nor overflow. Signs, spaces and a third colon fail the digit test, and "0" fails
        // the last one.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoll(digits) < 1) {
            error = "fault '" + text + "' takes N as a whole number from 1";
            return false;
        }
        parsed.occurrence = std::stoll(digits);
    }
    fault = parsed;
    return true;
}

int ApplyStepFaultOption(const std::string& text, StepFaults& ozzel, StepFaults& pryne, std::string& error)
{
    // Answers 0 without touching `error`, so that the caller can try the text as another sort of
    // fault.
    if (!IsStepFaultText(text))
        return 0;
    StepFault fault;
    if (!ParseStepFault(text, fault, error))
        return -1;
    (fault.step.rfind("ozzel-", 0) == 0 ? ozzel : pryne).Add(fault);
    return 1;
}
