#pragma once
// A main window with meters that find nothing, report files made to order, and the answering
// of modal dialogs by caption or object name, for the widget tests of report windows.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

#include "core/TableColumn.h"
#include "report/CorvaneDoc.h"
#include "runtime/ScriptedDialogs.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/ReportWindow.h"

namespace report_fixture
{

// A report of `count` records "S1", "S2", ... with depths 0.5, 1.0, ... and values 1, 2, ...
inline QString MakeValueReport(const QString& path, int count)
{
    CCorvaneDoc doc;
    doc.reportFamily = 2;
    doc.sensorKind = 3;
    doc.author = u"Tester";
    doc.tableColumns = ColSampleId | ColDepth | ColTime | ColMeas | ColComment;
    for (int i = 1; i <= count; ++i) {
        CMeasurement m;
        const std::string number = std::to_string(i);
        m.sampleId = u"S" + std::u16string(number.begin(), number.end());
        m.SetRawValue(CGreat(static_cast<double>(i)), 1, 0, 0);
        m.timestamp = SystemTime{2026, 5, 0, 4, 10, 0, static_cast<uint16_t>(i), 0};
        m.SetDepth(CGreat(0.5 * i));
        m.comment = u"c, \"" + m.sampleId.substr(1) + u"\"";
        doc.store.AddRecord(m);
    }
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    return path;
}

struct WindowFixture : ::testing::Test {
    QTemporaryDir dir;
    QTemporaryDir settings;
    std::unique_ptr<MeterHardware> hardware;
    std::unique_ptr<CMainFrame> frame;

    void SetUp() override
    {
        App();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        qputenv("CORVANE_TRACE_DIR", dir.filePath("trace").toUtf8());
        MeterHardware::Options options;
        options.portDir = dir.filePath("ports").toStdString();
        options.searchUsb = false;
        hardware = std::make_unique<MeterHardware>(options);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1400, 1000);
        frame->show();
        frame->AttachHardware(hardware.get());
    }
    void TearDown() override
    {
        for (CReportWindow* report : frame->Reports())
            report->Doc().SetModified(false);
        frame->CloseAllReports();
        frame.reset();
        hardware.reset();
        qunsetenv("CORVANE_TRACE_DIR");
    }
    // The lines of dialogs.jsonl.
    QList<QByteArray> DialogTrace()
    {
        QFile file(dir.filePath("trace/dialogs.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }
};

// Runs `act` on the next modal dialog once it is shown (a message box or any dialog).
inline void OnNextModal(const std::function<void(QWidget*)>& act)
{
    QTimer::singleShot(10, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            OnNextModal(act);
            return;
        }
        act(modal);
    });
}

// Answers the next message box by its button; `caption` and `text` receive what it showed.
inline void AnswerBox(const QString& button, QString* caption = nullptr, QString* text = nullptr)
{
    OnNextModal([=](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        if (caption)
            *caption = box->windowTitle();
        if (text)
            *text = box->text();
        box->findChild<QAbstractButton*>(button)->click();
    });
}

// Answers the next message boxes in turn, one button each; `captions` receives their captions.
inline void AnswerBoxes(QStringList buttons, QStringList* captions, QPointer<QWidget> last = nullptr)
{
    if (buttons.isEmpty())
        return;
    QTimer::singleShot(10, [buttons, captions, last]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == last) {
            AnswerBoxes(buttons, captions, last);
            return;
        }
        if (captions)
            *captions << box->windowTitle();
        const QString button = buttons.takeFirst();
        AnswerBoxes(buttons, captions, box);
        box->findChild<QAbstractButton*>(button)->click();
    });
}

} // namespace report_fixture
