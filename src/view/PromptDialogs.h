#pragma once
// The small modal dialogs a run asks through: the two next-measurement prompts, the number and
// text questions, the record selection and the resolve-repeats dialog. Each fills the request
// it is given, records itself in the trace and answers as the Dialogs interface says.
#include "runtime/DialogRequests.h"

class QWidget;

int ShowPromptNextMeas(QWidget* parent, NextMeasPrompt& prompt);
int ShowPromptNextMeasRepeat(QWidget* parent, NextMeasRepeatPrompt& prompt);
double ShowNumberQuestion(QWidget* parent, NumberQuestion& question);
int ShowTextQuestion(QWidget* parent, TextQuestion& question);
int64_t ShowRecordSelection(QWidget* parent, RecordSelection& selection);
void ShowResolveRepeats(QWidget* parent, ResolveRepeatsRequest& request);

// The number question's check on OK (limits apply): the refusal's text and caption, or an
// empty text when the value is accepted.
struct LimitRefusal {
    std::u16string text;
    std::u16string caption;
};
LimitRefusal CheckNumberLimits(const NumberQuestion& question, double value);
