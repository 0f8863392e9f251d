/*
 * Writes JSON under the directory that an environment variable names, in two ways. Dialog, Event
 * and Beep add one line to a growing file through AppendLine, while Layout and Print replace a
 * whole file through WriteJson. Both helpers do nothing when no directory is set, so callers need
 * not ask first. A report's record changes reach the event file through the observer that
 * RecordEvents returns, which turns each store callback into an Event.
 */
#include "view/Trace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QSaveFile>
#include <QTabBar>
#include <QWidget>

#include "core/MeasurementStore.h"

namespace
{

QString Dir()
{
    // Read afresh at each call. Unset and empty both give an empty string, which turns the writing
    // off.
    return qEnvironmentVariable("CORVANE_TRACE_DIR");
}

// Titles may hold characters a file name cannot.
QString FileSafe(QString title)
{
    // Only slashes, backslashes and characters below 32 change: "a/b" becomes "a_b". The loop
    // edits the function's own copy.
    for (QChar& c : title)
        if (c == u'/' || c == u'\\' || c.unicode() < 32)
            c = u'_';
    return title;
}

void WriteJson(const QString& name, const QJsonObject& object)
{
    if (Dir().isEmpty())
        return;
    QDir().mkpath(Dir());
    // Readers never see half a file.
    QSaveFile file(QDir(Dir()).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    // The new content takes the final name only here. After an earlier return or a failed write,
    // the previous file stays as it was.
    file.commit();
}

// The record events of one report.
class RecordEventWriter final : public StoreObserver
{
public:
    // The title is asked for at each event instead of being stored, so a line carries the name the
    // report has at that moment. Whatever the function captures must outlive this writer.
    explicit RecordEventWriter(std::function<QString()> title) : title_(std::move(title)) {}

    void RecordAdded(const CMeasurement& stored) override { Write("added", stored); }
    void RecordUpdated(const CMeasurement& stored, int64_t) override { Write("updated", stored); }
    void RecordReplaced(int64_t, const CMeasurement& stored, int64_t) override
    {
        Write("replaced", stored);
    }
    void RecordsRemoved(const std::vector<int64_t>& ids) override
    {
        QJsonArray list;
        for (int64_t id : ids)
            list.append(static_cast<qint64>(id));
        // One line covers the whole batch of ids, not one line per record.
        trace::Event(QStringLiteral("record"),
                     {{"change", "removed"}, {"report", title_()}, {"ids", list}});
    }
    void StoreCleared() override
    {
        trace::Event(QStringLiteral("record"), {{"change", "cleared"}, {"report", title_()}});
    }

private:
    static QJsonObject Decimal(const CGreat& g)
    {
        return {{"mantissa", g.mantissa}, {"exponent", static_cast<qint64>(g.exponent)}};
    }
    void Write(const char* change, const CMeasurement& m)
    {
        const SystemTime& t = m.timestamp;
        // The braces widen each field to the unsigned that %u expects and would reject a narrowing
        // type. Month 3 and day 5 come out as "03-05"; the Z is appended without any conversion.
        const QString time = QString::asprintf("%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", unsigned{t.year},
                                               unsigned{t.month}, unsigned{t.day}, unsigned{t.hour},
                                               unsigned{t.minute}, unsigned{t.second},
                                               unsigned{t.milliseconds});
        trace::Event(QStringLiteral("record"),
                     {{"change", change},
                      {"report", title_()},
                      {"id", static_cast<qint64>(m.measurementId)},
                      {"sampleId", QString::fromStdU16String(m.sampleId)},
                      {"time", time},
                      {"rawValue", Decimal(m.rawValue)},
                      {"value", Decimal(m.value)}});
    }

    std::function<QString()> title_;
};

} // namespace

namespace trace
{

std::unique_ptr<StoreObserver> RecordEvents(std::function<QString()> reportTitle)
{
    return std::make_unique<RecordEventWriter>(std::move(reportTitle));
}


bool Enabled()
{
    return !Dir().isEmpty();
}

// Compact JSON has no raw line breaks, so each object stays on one line. The file is opened and
// closed for each call, so nothing waits in a buffer between calls; if it can't be opened, the
// line is dropped.
static void AppendLine(const QString& fileName, const QJsonObject& line)
{
    if (!Enabled())
        return;
    QDir().mkpath(Dir());
    QFile file(QDir(Dir()).filePath(fileName));
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void Dialog(const QString& caption, const QString& text, const QString& icon, const QStringList& buttons,
            const QString& answer, const QString& kind, const QJsonObject& extra)
{
    QJsonObject line{{"caption", caption}, {"text", text},
                     {"icon", icon},       {"buttons", QJsonArray::fromStringList(buttons)},
                     {"answer", answer},   {"kind", kind}};
    // insert overwrites, so a key in extra that repeats one from above, such as "text", wins.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line.insert(it.key(), it.value());
    AppendLine(QStringLiteral("dialogs.jsonl"), line);
}

void Event(const QString& kind, QJsonObject fields)
{
    // Set last, so these two win over fields of the same name.
    fields.insert(QStringLiteral("event"), kind);
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    AppendLine(QStringLiteral("events.jsonl"), fields);
}

QJsonObject ControlRects(const QWidget* root)
{
    QJsonObject controls;
    if (!Enabled())
        return controls;
    const auto rect = [](const QWidget* widget, QRect local) {
        // Only the corner is mapped to the screen; width and height are taken over unchanged.
        const QPoint origin = widget->mapToGlobal(local.topLeft());
        return QJsonArray{origin.x(), origin.y(), local.width(), local.height()};
    };
    // Searches all descendants but not root itself. Names are the keys, so of two visible controls
    // with one name the later stays.
    for (const QWidget* widget : root->findChildren<QWidget*>())
        if (widget->isVisible() && widget->objectName().startsWith(QLatin1String("ctl")))
            controls.insert(widget->objectName(), rect(widget, widget->rect()));
    for (const QTabBar* bar : root->findChildren<QTabBar*>())
        for (int i = 0; bar->isVisible() && i < bar->count(); ++i)
            controls.insert(QStringLiteral("tab:") + bar->tabText(i), rect(bar, bar->tabRect(i)));
    return controls;
}

void TraceMenu(QMenu* menu)
{
    if (!Enabled())
        return;
    // The menu is also the connection's context, so the lambda can't run once the menu is gone.
    QObject::connect(menu, &QMenu::hovered, menu, [menu](QAction* action) {
        // A submenu's item is named by its menu.
        const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
        Event(QStringLiteral("menuActive"), QJsonObject{{"menu", menu->objectName()},
                                                        {"action", name},
                                                        {"text", action->text()},
                                                        {"enabled", action->isEnabled()}});
    });
    // Reaches only submenus attached by now. A second call on the same menu would connect again
    // and double its lines.
    for (QAction* action : menu->actions())
        if (action->menu())
            TraceMenu(action->menu());
}

void Beep(int frequencyHz, int durationMs)
{
    AppendLine(QStringLiteral("beeps.jsonl"), QJsonObject{{"frequency", frequencyHz}, {"duration", durationMs}});
}

void Layout(const QString& title, const QJsonObject& layout)
{
    WriteJson(QStringLiteral("layout-%1.json").arg(FileSafe(title)), layout);
}

void Print(const QString& title, const QJsonObject& job)
{
    WriteJson(QStringLiteral("print-%1.json").arg(FileSafe(title)), job);
}

} // namespace trace
