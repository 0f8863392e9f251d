/*
 * Turns a text file or a fixed policy into answers for ScriptedDialogs, so that a run needs nobody
 * at the screen. LoadAnswerFile reads line by line, splits off the kind of answer and queues the
 * rest in the matching queue, stopping at the first bad line; answers queued before that line stay
 * queued. SetAutomaticAnswers installs handlers instead, which work out an answer when a prompt or
 * message box comes up. Both end in the same ScriptedDialogs object, and PatternName supplies the
 * record names for the handlers.
 */
#include "cli/AnswerFile.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/Utf8Text.h"
#include "runtime/ScriptedDialogs.h"

namespace {


// The match is exact, letter case included, and an unknown word leaves answer as it was.
bool BoxAnswer(const std::string& word, DialogAnswer& answer)
{
    static const struct {
        const char* word;
        DialogAnswer answer;
    } kAnswers[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},     {"no", IDNO},
                    {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};
    for (const auto& a : kAnswers) {
        if (word == a.word) {
            answer = a.answer;
            return true;
        }
    }
    return false;
}

} // namespace

// Just the first '#' is replaced: "S-#" with n = 3 gives "S-3", and "A#-#" with n = 2 gives
// "A2-#". A pattern without '#' gives the same name for every n.
std::u16string PatternName(const std::string& pattern, int n)
{
    const size_t hash = pattern.find('#');
    if (hash == std::string::npos)
        return FromUtf8(pattern);
    return FromUtf8(pattern.substr(0, hash) + std::to_string(n) + pattern.substr(hash + 1));
}

bool LoadAnswerFile(const std::string& path, ScriptedDialogs& dialogs, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Lines ending in CR LF keep the CR after getline; left in place it would become part of
        // the last word and spoil the comparisons below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // "prompt next S 12" splits into kind "prompt" and rest "next S 12", then word "next" and
        // tail "S 12". Only the first space separates, so an ID or text may hold spaces.
        line = line.substr(start);
        const size_t space = line.find(' ');
        const std::string kind = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        const size_t restSpace = rest.find(' ');
        const std::string word = rest.substr(0, restSpace);
        const std::string tail = restSpace == std::string::npos ? "" : rest.substr(restSpace + 1);
        auto fail = [&](const std::string& reason) {
            error = path + ":" + std::to_string(number) + ": " + reason;
            return false;
        };
        if (kind == "prompt") {
            ScriptedDialogs::PromptAnswer answer;
            if (word == "next")
                answer.result = kPromptNext;
            else if (word == "repeat")
                answer.result = kPromptRepeat;
            else if (word == "cancel")
                answer.result = kPromptCancel;
            else
                return fail("prompt takes next, repeat or cancel");
            // Without a tail idText keeps its initial state, so "no ID given" is not turned into
            // an ID here.
            if (!tail.empty())
                answer.idText = FromUtf8(tail);
            dialogs.QueuePrompt(answer);
        } else if (kind == "box") {
            DialogAnswer answer = IDOK;
            if (!BoxAnswer(rest, answer))
                return fail("box takes ok, cancel, yes, no, abort, retry or ignore");
            dialogs.QueueAnswer(answer);
        } else if (kind == "number") {
            char* end = nullptr;
            const double value = std::strtod(rest.c_str(), &end);
            // strtod stops at the first character it cannot use, so "1.5x" leaves end at 'x' and
            // is refused. An empty rest leaves end at the terminator and needs its own test.
            if (rest.empty() || *end != '\0')
                return fail("number takes a value");
            dialogs.QueueNumber(value);
        } else if (kind == "text") {
            if (rest == "cancel")
                dialogs.QueueText(std::nullopt);
            else
                dialogs.QueueText(FromUtf8(rest));
        } else if (kind == "select") {
            if (rest == "cancel") {
                dialogs.QueueSelection(-1);
            } else {
                char* end = nullptr;
                const long index = std::strtol(rest.c_str(), &end, 10);
                // Negative indexes are refused because -1 is what stands for cancel in the queue.
                if (rest.empty() || *end != '\0' || index < 0)
                    return fail("select takes an index from 0 or cancel");
                dialogs.QueueSelection(index);
            }
        } else if (kind == "later") {
            if (rest != "yes" && rest != "no")
                return fail("later takes yes or no");
            dialogs.QueueResolveLater(rest == "yes");
        } else {
            return fail("unknown answer '" + kind + "'");
        }
    }
    return true;
}

void SetAutomaticAnswers(ScriptedDialogs& dialogs, const std::string& pattern)
{
    // The handler outlives this call, so the count lives on the heap and copies of the handler
    // share it.
    auto counter = std::make_shared<int>(0);
    dialogs.SetPromptHandler([pattern, counter](NextMeasPrompt& prompt) {
        prompt.result = kPromptNext;
        // The counter moves only when a name is really filled in, so prompts with an ID or with
        // the field disabled leave no gap in the numbers.
        if (prompt.idEnabled && prompt.idText.empty())
            prompt.idText = PatternName(pattern, ++*counter);
    });
    dialogs.SetMessageHandler([](const ScriptedDialogs::Shown& shown) {
        switch (shown.buttons) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_ABORTRETRYIGNORE:
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
        }
    });
}
