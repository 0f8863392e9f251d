#pragma once
// The trace a running program leaves for checks from outside: set CORVANE_TRACE_DIR and every
// message box and dialog goes to dialogs.jsonl, and every report page's layout to
// layout-<title>.json. It records, never controls; without the variable it does nothing.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QWidget;
class StoreObserver;

namespace trace
{

bool Enabled();
// One line of dialogs.jsonl. `kind` tells message boxes ("messageBox") from the program's own
// dialogs (their resource names, "dlg234"); `extra` adds what a dialog was filled with.
void Dialog(const QString& caption, const QString& text, const QString& icon, const QStringList& buttons,
            const QString& answer, const QString& kind = QStringLiteral("messageBox"),
            const QJsonObject& extra = {});
// Replaces layout-<title>.json.
void Layout(const QString& title, const QJsonObject& layout);
// Replaces print-<title>.json: the pages of the last print job or PDF of that report.
void Print(const QString& title, const QJsonObject& job);
// One line of events.jsonl (scan states, status bar, meter windows); `kind` becomes "event".
void Event(const QString& kind, QJsonObject fields);
// Screen rectangles [x, y, width, height] of the visible named controls ("ctl...") and tabs
// ("tab:<text>") of a window, so a flow can press them.
QJsonObject ControlRects(const QWidget* root);
// Events "menuActive" with the highlighted action's name as a menu (and its submenus) is walked
// by mouse or keys, so a flow can step to an item whose place it cannot see.
void TraceMenu(QMenu* menu);
// Events "record" for every change of a report's records, once its run journal holds it (add
// it after the journal): "change" added, updated, replaced, removed or cleared, the report's
// "report" title, and for a record its "id", "sampleId", "time", and "rawValue" and "value" as
// {mantissa, exponent}; "ids" for removed ones.
std::unique_ptr<StoreObserver> RecordEvents(std::function<QString()> reportTitle);
// One line of beeps.jsonl.
void Beep(int frequencyHz, int durationMs);

} // namespace trace
