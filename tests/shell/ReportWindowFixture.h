#pragma once
// A main window offscreen with its own settings, port folder and trace folder, for tests of
// report windows. Reports left open are closed without the save question.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "report/CorvaneDoc.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/ReportWindow.h"

struct ReportWindowFixture : ::testing::Test {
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
        // Nobody is there to answer the close question.
        for (CReportWindow* report : frame->Reports())
            report->Doc().SetModified(false);
        frame->CloseAllReports();
        frame.reset();
        hardware.reset();
        qunsetenv("CORVANE_TRACE_DIR");
    }

    QJsonObject LayoutTrace(const QString& title)
    {
        QFile file(dir.filePath("trace/layout-" + title + ".json"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};
