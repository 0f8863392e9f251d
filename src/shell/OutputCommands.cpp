/*
 * Fills menus with commands that act on the output of the active report. The Add helper creates
 * one action, ties it to a callback on ReportOutput and appends it to the caller's list; the two
 * public functions call it in menu order. The active report is looked up at each click, not when
 * the menus are built, so a command follows whichever window is active then.
 */
#include "shell/OutputCommands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "view/ReportOutput.h"
#include "view/ReportWindow.h"

namespace
{

QAction* Add(QMenu* menu, const QString& text, const char* name, const ActiveReportFn& active,
             const std::function<void(ReportOutput&)>& run, QList<QAction*>& added,
             const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    // Both functions are captured by value, because the references end with this call while the
    // action lives on. With no active report the click does nothing. The menu is the connection's
    // context, so the connection ends with it.
    QObject::connect(action, &QAction::triggered, menu, [active, run] {
        if (CReportWindow* report = active())
            run(report->Output());
    });
    // The list is appended to and not cleared, so one list can collect the actions of several
    // menus.
    added << action;
    return action;
}

} // namespace

void AddFileOutputCommands(QMenu* fileMenu, const ActiveReportFn& active, QList<QAction*>& added)
{
    QMenu* exportMenu = fileMenu->addMenu(QStringLiteral("&Export As"));
    exportMenu->setObjectName(QStringLiteral("exportMenu"));
    // The submenu's own entry joins the list too, so a caller that disables the listed actions
    // also greys out "Export As" itself.
    added << exportMenu->menuAction();
    Add(
        exportMenu, QStringLiteral("Text File..."), "cmd32832", active,
        [](ReportOutput& o) { o.Export(ExportKind::Text); }, added);
    Add(
        exportMenu, QStringLiteral("CSV File..."), "exportCsv", active,
        [](ReportOutput& o) { o.Export(ExportKind::Csv); }, added);
    Add(
        exportMenu, QStringLiteral("PDF File..."), "exportPdf", active,
        [](ReportOutput& o) { o.Export(ExportKind::Pdf); }, added);
    // Formats of other programs come after the report's own.
    Add(
        exportMenu, QStringLiteral("LAS File..."), "exportLas", active,
        [](ReportOutput& o) { o.Export(ExportKind::Las); }, added);
    Add(
        exportMenu, QStringLiteral("GeoJSON File..."), "exportGeoJson", active,
        [](ReportOutput& o) { o.Export(ExportKind::GeoJson); }, added);
    fileMenu->addSeparator();
    // QKeySequence::Print is the platform's standard print key, Ctrl+P on Windows for instance.
    // The other commands here pass no shortcut and get none.
    Add(
        fileMenu, QStringLiteral("&Print..."), "cmd57607", active, [](ReportOutput& o) { o.Print(); }, added,
        QKeySequence::Print);
    Add(
        fileMenu, QStringLiteral("Print Pre&view"), "cmd57609", active,
        [](ReportOutput& o) { o.PrintPreview(); }, added);
    Add(
        fileMenu, QStringLiteral("P&rint Setup..."), "cmd57606", active,
        [](ReportOutput& o) { o.PrintSetup(); }, added);
}

void AddReportOutputCommands(QMenu* reportMenu, const ActiveReportFn& active, QList<QAction*>& added)
{
    Add(
        reportMenu, QStringLiteral("&Full Statistics..."), "cmd32818", active,
        [](ReportOutput& o) { o.FullStatistics(); }, added);
}
