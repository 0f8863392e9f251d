#pragma once
// QtDialogs: a report window's Dialogs, with real message boxes and dialogs parented to that
// window. A question answers "cancelled" (and says so in the trace) only when the window cannot
// show its dialog: manual entry without a report set, meter selection without a switchboard,
// the number notation and position settings while no settings dialogs are installed.
#include <QPointer>

#include <functional>

#include "runtime/Dialogs.h"

class CCorvaneDoc;
class CSwitchBoard;
class QWidget;
class WindowRegistry;

class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget* window) : window_(window) {}

    // What the report's own dialogs work on: its document (manual entry), the switchboard and
    // registry (meter selection listens to the meter list), and the view's refresh.
    void SetReport(CCorvaneDoc* doc, WindowRegistry* windows, CSwitchBoard* board,
                   std::function<void()> refresh)
    {
        doc_ = doc;
        windows_ = windows;
        board_ = board;
        refresh_ = std::move(refresh);
    }

    DialogAnswer MessageBox(std::u16string_view text, std::u16string_view caption, MessageIcon icon,
                            MessageButtons buttons, DialogOwner owner = 0) override;
    int PromptNextMeas(NextMeasPrompt& prompt, DialogOwner owner = 0) override;
    int PromptNextMeasRepeat(NextMeasRepeatPrompt& prompt, DialogOwner owner = 0) override;
    double AskNumber(NumberQuestion& question, DialogOwner owner = 0) override;
    int AskText(TextQuestion& question, DialogOwner owner = 0) override;
    int64_t SelectRecord(RecordSelection& selection, DialogOwner owner = 0) override;
    void ResolveRepeats(ResolveRepeatsRequest& request, DialogOwner owner = 0) override;
    std::unique_ptr<ProgressWindow> OpenProgress(std::u16string_view title, bool cancellable, int minWidth,
                                                 DialogOwner owner = 0) override;
    bool ManualEntry(DialogOwner owner = 0) override;
    bool SelectMeter(MeterSelectionRequest& request, DialogOwner owner = 0) override;
    bool EditPositionSettings(PositionSettingsRequest& request, DialogOwner owner = 0) override;
    bool EditRecordPosition(RecordPositionRequest& request, DialogOwner owner = 0) override;
    bool EditNumberFormat(NumberFormatRequest& request, DialogOwner owner = 0) override;

private:
    QPointer<QWidget> window_;
    CCorvaneDoc* doc_ = nullptr;
    WindowRegistry* windows_ = nullptr;
    CSwitchBoard* board_ = nullptr;
    std::function<void()> refresh_;
};

// The number notation and position settings dialogs come from a layer above the view; the
// program installs them at start-up. Without them those questions answer "cancelled".
class CReportWindow;

struct SettingsDialogHooks {
    std::function<bool(QWidget*, Dialogs&, NumberFormatRequest&)> numberFormat;
    std::function<bool(QWidget*, Dialogs&, PositionSettingsRequest&)> position;
    std::function<bool(CReportWindow&)> graph; // the graph popup's "Graph Settings..."
    std::function<bool(CReportWindow&)> table; // the table popup's "Table Settings..."
};
void InstallSettingsDialogHooks(SettingsDialogHooks hooks);
const SettingsDialogHooks& InstalledSettingsDialogHooks();

// Set once the program ends on a signal: nobody is there to answer, so message boxes are not
// shown and take their escape answer, and closing a report saves nothing.
void SetProgramEnding();
bool ProgramEnding();

// A modal message box with exact caption, text, icon and buttons; the answer pressed. Used by
// report windows and by the shell (which has no report to hang it on).
DialogAnswer ShowMessageBox(QWidget* parent, std::u16string_view text, std::u16string_view caption,
                            MessageIcon icon, MessageButtons buttons);
