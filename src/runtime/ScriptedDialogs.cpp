#include "runtime/ScriptedDialogs.h"

ScriptedDialogs::Shown ScriptedDialogs::Last() const
{
    return shown_.empty() ? Shown{} : shown_.back();
}

std::vector<std::u16string> ScriptedDialogs::Texts() const
{
    std::vector<std::u16string> out;
    out.reserve(shown_.size());
    for (const Shown& s : shown_)
        out.push_back(s.text);
    return out;
}

std::vector<std::u16string> ScriptedDialogs::Captions() const
{
    std::vector<std::u16string> out;
    out.reserve(shown_.size());
    for (const Shown& s : shown_)
        out.push_back(s.caption);
    return out;
}

void ScriptedDialogs::Clear()
{
    shown_.clear();
    answers_.clear();
}

DialogAnswer ScriptedDialogs::MessageBox(std::u16string_view text, std::u16string_view caption,
                                         MessageIcon icon, MessageButtons buttons,
                                         DialogOwner owner)
{
    DialogAnswer answer = defaultAnswer_;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    shown_.push_back(Shown{std::u16string(text), std::u16string(caption), icon, buttons, owner,
                           answer});
    return answer;
}
