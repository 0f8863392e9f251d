#pragma once
// Shared helpers of the wizard and settings dialog tests: the application, modal answers and
// the command-line program's JSON export.
#include <QAbstractButton>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "../cli/ProgramRun.h"
#include "../shell/TestApp.h"

// Runs `act` on the next modal dialog of that class once it is shown.
template <class Dialog> void OnNextModal(std::function<void(Dialog*)> act)
{
    QTimer::singleShot(10, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            OnNextModal<Dialog>(act);
            return;
        }
        act(dialog);
    });
}

// Presses a button of the next message box; its caption goes to `caption`.
inline void AnswerNextBox(const QString& button, QString* caption)
{
    OnNextModal<QMessageBox>([button, caption](QMessageBox* box) {
        if (caption)
            *caption = box->windowTitle();
        box->findChild<QAbstractButton*>(button)->click();
    });
}

inline std::string CliPath()
{
    return std::string(CORVANE_BINARY_DIR) + "/src/corvane-cli";
}

// `corvane-cli report export --format json` of a report.
inline QJsonObject ExportJson(const std::filesystem::path& report, const std::filesystem::path& scratch)
{
    const ProgramRun run =
        RunProgram(CliPath(), {"report", "export", report.string(), "--format", "json"}, scratch);
    return QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
}

// The same without what differs between two makings of one report: the file, the times and the
// meter's name.
inline QJsonObject ExportWithoutTimes(const std::filesystem::path& report,
                                      const std::filesystem::path& scratch)
{
    QJsonObject json = ExportJson(report, scratch);
    json.remove(QStringLiteral("file"));
    QJsonObject settings = json.value(QStringLiteral("settings")).toObject();
    for (const char* key : {"meterName", "createdTime", "modifiedTime"})
        settings.remove(QString::fromLatin1(key));
    json[QStringLiteral("settings")] = settings;
    return json;
}
