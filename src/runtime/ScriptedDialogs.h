#pragma once
// ScriptedDialogs: a Dialogs that answers from a queue and records everything it was asked,
// so a test can assert exactly what the user was told. With the queue empty it answers the
// default answer (IDOK unless changed).
#include <deque>
#include <string>
#include <vector>

#include "runtime/Dialogs.h"

class ScriptedDialogs : public Dialogs {
public:
    // One message box as it was shown.
    struct Shown {
        std::u16string text;
        std::u16string caption;
        MessageIcon icon = MB_ICONNONE;
        MessageButtons buttons = MB_OK;
        DialogOwner owner = 0;
        DialogAnswer answer = IDOK;
    };

    // Answers for the next message boxes, in order.
    void QueueAnswer(DialogAnswer answer) { answers_.push_back(answer); }
    void SetDefaultAnswer(DialogAnswer answer) { defaultAnswer_ = answer; }

    const std::vector<Shown>& shown() const { return shown_; }
    size_t Count() const { return shown_.size(); }
    // The last message box shown; an empty record when none was.
    Shown Last() const;
    // Texts only, in order: handy for comparing a whole conversation.
    std::vector<std::u16string> Texts() const;
    std::vector<std::u16string> Captions() const;
    size_t PendingAnswers() const { return answers_.size(); }
    void Clear();

    DialogAnswer MessageBox(std::u16string_view text, std::u16string_view caption,
                            MessageIcon icon, MessageButtons buttons,
                            DialogOwner owner = 0) override;

private:
    std::deque<DialogAnswer> answers_;
    DialogAnswer defaultAnswer_ = IDOK;
    std::vector<Shown> shown_;
};
