#pragma once
// Dialogs: the one way the Qt-free layers show a message or ask the user anything. The Qt
// layers implement it with real dialogs; tests use ScriptedDialogs.
//
// The button, icon and answer values are those of the Windows message box the behaviour was
// described with, so texts, captions and icons can be checked one for one.
#include <cstdint>
#include <memory>
#include <string_view>

#include "runtime/DialogRequests.h"

// Which buttons a message box offers.
enum MessageButtons : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
};

// Which icon a message box shows.
enum MessageIcon : unsigned {
    MB_ICONNONE = 0x0,
    MB_ICONSTOP = 0x10, // the error icon
    MB_ICONERROR = MB_ICONSTOP,
    MB_ICONHAND = MB_ICONSTOP,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = MB_ICONWARNING,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = MB_ICONINFORMATION,
};

// The button the user pressed.
enum DialogAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Handle of the window that owns a dialog; 0 = no owner window.
using DialogOwner = uint64_t;

// A modeless progress window (the stabilising delay). Closed when destroyed.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void SetText(std::u16string_view text) = 0;
    virtual void SetRange(int low, int high) = 0;
    virtual void SetPos(int pos) = 0;
    virtual void Show() = 0;
    virtual bool IsShown() const = 0;
    // Lets the user interface run; false once the user pressed ESC (or cancelled).
    virtual bool Pump() = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box; answers the button pressed.
    virtual DialogAnswer MessageBox(std::u16string_view text, std::u16string_view caption,
                                    MessageIcon icon, MessageButtons buttons,
                                    DialogOwner owner = 0) = 0;

    // The next-measurement prompt; fills its out fields and answers prompt.result.
    virtual int PromptNextMeas(NextMeasPrompt& prompt, DialogOwner owner = 0) = 0;
    // The repeat-only prompt; answers prompt.result.
    virtual int PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner owner = 0) = 0;
    // The numeric question; answers question.value (0 when dismissed).
    virtual double AskNumber(NumberQuestion& question, DialogOwner owner = 0) = 0;
    // The text question; answers question.result.
    virtual int AskText(TextQuestion& question, DialogOwner owner = 0) = 0;
    // Record selection; answers selection.chosenIndex (-1 cancelled).
    virtual int64_t SelectRecord(RecordSelection& selection, DialogOwner owner = 0) = 0;
    // The resolve-repeats dialog (OK only); fills request.laterChecked.
    virtual void ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner owner = 0) = 0;
    // A progress window; `minWidth` in pixels.
    virtual std::unique_ptr<ProgressWindow> OpenProgress(std::u16string_view title,
                                                         bool cancellable, int minWidth,
                                                         DialogOwner owner = 0) = 0;

    // Hooks of the report view's own dialogs. Each answers true on OK.
    // Manual entry: records what the user types itself; answers when the dialog closes.
    virtual bool ManualEntry(DialogOwner owner = 0) = 0;
    virtual bool SelectMeter(MeterSelectionRequest& request, DialogOwner owner = 0) = 0;
    virtual bool EditPositionSettings(PositionSettingsRequest& request,
                                      DialogOwner owner = 0) = 0;
    virtual bool EditRecordPosition(RecordPositionRequest& request, DialogOwner owner = 0) = 0;
    virtual bool EditNumberFormat(NumberFormatRequest& request, DialogOwner owner = 0) = 0;
};
