#pragma once
// Answers for an unattended run: a file of answers, one a line, queued into ScriptedDialogs,
// and the automatic answers of --auto (confirm every prompt, names from a pattern).
//
// File lines (blank lines and lines starting with "#" are skipped):
//   prompt next [ID]      the next prompt: OK ("Next"), typing ID when given; the run's name
//                         questions (drift test, LF/HF names) are prompts too
//   prompt repeat [ID]    the next prompt: OK with "Repeat last measurement" ticked
//   prompt cancel         the next prompt: Cancel
//   box ok|cancel|yes|no|abort|retry|ignore   the next message box
//   number VALUE          the next number question (a sample value)
//   text TEXT | text cancel    the next one-line text question
//   select N | select cancel   the next record selection (N counts from 0)
//   later yes|no          the next resolve-repeats dialog
#include <string>

class ScriptedDialogs;

// Queues the file's answers; false with `error` ("<file>:<line>: <reason>") on a bad line or
// an unreadable file.
bool LoadAnswerFile(const std::string& path, ScriptedDialogs& dialogs, std::string& error);

// The automatic answers: every prompt and message box confirmed (OK, or Yes where there is no
// OK), an empty record ID filled from `pattern` ("#" in it becomes a running number, 1, 2 ...).
void SetAutomaticAnswers(ScriptedDialogs& dialogs, const std::string& pattern);

// The name the pattern gives for the n-th asked name (n from 1).
std::u16string PatternName(const std::string& pattern, int n);
