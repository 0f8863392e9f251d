// The wizard's container measurement against the in-process simulated meters, offscreen: the
// value it measures goes negated into the new report.
#include <gtest/gtest.h>

#include "TestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include "report/CorvaneDoc.h"
#include "setup/WizardDialog.h"
#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "view/ReportWindow.h"

namespace
{

bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

template <class T> T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(WizardContainer, TheMeasuredContainerGoesNegatedIntoTheReport)
{
    App();
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    MeterHardware::Options options;
    options.simulate = true;
    options.searchUsb = false;
    // Blank, container and closing blank read 0, 3E-5 and 0 (SI), so no drift. The container
    // is measured over 10 s, so the meter's switch is there; the answers come at once.
    options.simulatedMeters.ozzel.periodSeconds = 10;
    options.simulatedMeters.ozzel.measureMs = 100;
    options.simulatedMeters.ozzel.signal.kind = SignalSpec::Kind::List;
    options.simulatedMeters.ozzel.signal.values = {0.0, 3e-5, 0.0};
    // The window goes before the hardware it is attached to.
    MeterHardware hardware(options);
    CMainFrame frame;
    frame.AttachHardware(&hardware);
    QString error;
    ASSERT_TRUE(hardware.Start(&error)) << error.toStdString();

    // Every question of the sequence ("METER RESET:", "CONTAINER MEASUREMENT:", "BLANK
    // MEASUREMENT:") is answered with OK; their captions are kept.
    QStringList captions;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            captions << box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start(20);

    QString measured;
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* wizard = qobject_cast<CWizardDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(wizard, nullptr);
        Child<QPushButton>(wizard, "ctl1000")->click();
        auto* tree = Child<QTreeWidget>(wizard, "typeTree");
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0) == QStringLiteral("Ozzel-2"))
                tree->setCurrentItem(*it);
        Child<QPushButton>(wizard, "ctl1000")->click();
        ASSERT_TRUE(WaitUntil([&] { return wizard->Model().meterIndex() >= 0; }));
        Child<QPushButton>(wizard, "ctl1000")->click();
        ASSERT_EQ(wizard->Model().Current(), WizardPage::Correction);
        Child<QCheckBox>(wizard, "ctl1016")->click();
        auto* measure = Child<QPushButton>(wizard, "ctl1019");
        ASSERT_TRUE(measure->isEnabled());
        measure->click();
        // The sequence has run when the button is "Measure" again and enabled.
        ASSERT_TRUE(WaitUntil([&] {
            return captions.contains(QStringLiteral("BLANK MEASUREMENT:")) && measure->isEnabled() &&
                   measure->text() == QStringLiteral("Measure");
        }));
        measured = Child<QLineEdit>(wizard, "ctl1018")->text();
        driven = true;
        Child<QPushButton>(wizard, "ctl1000")->click(); // leaving the page stores the value
        ASSERT_TRUE(WaitUntil([&] { return Child<QPushButton>(wizard, "ctl1002")->isEnabled(); }, 2000));
        Child<QPushButton>(wizard, "ctl1002")->click();
    });
    CReportWindow* report = frame.NewReport();
    answer.stop();
    ASSERT_TRUE(driven);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(captions.mid(0, 3),
              (QStringList{"METER RESET:", "CONTAINER MEASUREMENT:", "BLANK MEASUREMENT:"}));
    // An Ozzel meter reads in SI: the container minus the first blank, no drift.
    bool ok = false;
    const double shown = measured.toDouble(&ok);
    ASSERT_TRUE(ok) << measured.toStdString();
    EXPECT_NEAR(shown, 3e-5, 1e-12);
    EXPECT_EQ(report->Doc().containerCorrection, 1);
    EXPECT_DOUBLE_EQ(report->Doc().containerSusceptibility.ToDouble(), -shown);
    report->Doc().SetModified(false);
    frame.CloseAllReports();
}
