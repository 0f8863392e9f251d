#include "view/Trace.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace
{

QString Dir()
{
    return qEnvironmentVariable("CORVANE_TRACE_DIR");
}

// Titles may hold characters a file name cannot.
QString FileSafe(QString title)
{
    for (QChar& c : title)
        if (c == u'/' || c == u'\\' || c.unicode() < 32)
            c = u'_';
    return title;
}

} // namespace

namespace trace
{

bool Enabled()
{
    return !Dir().isEmpty();
}

void Dialog(const QString& caption, const QString& text, const QString& icon, const QStringList& buttons,
            const QString& answer, const QString& kind, const QJsonObject& extra)
{
    if (!Enabled())
        return;
    QDir().mkpath(Dir());
    QJsonObject line{{"caption", caption}, {"text", text},
                     {"icon", icon},       {"buttons", QJsonArray::fromStringList(buttons)},
                     {"answer", answer},   {"kind", kind}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line.insert(it.key(), it.value());
    QFile file(QDir(Dir()).filePath(QStringLiteral("dialogs.jsonl")));
    if (file.open(QIODevice::Append | QIODevice::WriteOnly))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void Layout(const QString& title, const QJsonObject& layout)
{
    if (!Enabled())
        return;
    QDir().mkpath(Dir());
    // Readers never see half a file.
    QSaveFile file(QDir(Dir()).filePath(QStringLiteral("layout-%1.json").arg(FileSafe(title))));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(layout).toJson(QJsonDocument::Indented));
    file.commit();
}

} // namespace trace
