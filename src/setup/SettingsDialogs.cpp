/*
 * Runs the settings dialogs of a report: table, graph, protocol, number notation and position.
 * Each function copies the current settings into locals, shows a page on them in a SettingsDialog
 * and returns false on Cancel without writing anything back. On OK it copies the locals back to
 * the document, the engine or the request and returns true. The locals are declared before the
 * dialog, so they are destroyed after it and after the page it owns. InstallSettingsDialogs()
 * registers four of these functions as hooks.
 */
#include "setup/SettingsDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/ViewCommands.h"
#include "report/CorvaneDoc.h"
#include "setup/SetupPages.h"
#include "setup/model/NotationPage.h"
#include "setup/model/TablePage.h"
#include "view/QtDialogs.h"
#include "view/ReportWindow.h"

namespace
{

// A page with OK and Cancel below; `check` runs on OK and keeps the dialog open when false.
class SettingsDialog : public QDialog
{
public:
    SettingsDialog(const QString& title, const char* name, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(title);
        setObjectName(QString::fromLatin1(name));
        layout_ = new QVBoxLayout(this);
    }

    // Meant to be called once per dialog, since each call adds another page and another row of
    // buttons. An empty check means that OK always closes. Load() comes last, so whatever the page
    // needs for it, such as its context, must be set before this call.
    void SetPage(SetupPage* page, std::function<bool()> check)
    {
        check_ = std::move(check);
        layout_->addWidget(page);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
        // accept() is virtual, so this connection reaches the override below and its check.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout_->addWidget(buttons);
        page->Load();
    }

    void accept() override
    {
        if (check_ && !check_())
            return;
        QDialog::accept();
    }

private:
    QVBoxLayout* layout_ = nullptr;
    std::function<bool()> check_;
};

// Shared by the table and graph settings: marks the document as modified, announces the change,
// and then draws the page with the new values.
void Relayout(CReportWindow& report)
{
    report.Doc().SetModified(true);
    report.ReportChanged();
    report.RenderPage();
}

} // namespace

bool RunTableSettings(CReportWindow& report)
{
    CCorvaneDoc& doc = report.Doc();
    // The dialog works on these two locals. The document's columns are replaced only after OK,
    // when SettingsColumns() joins the ticks and the GPS choice into one value again.
    int64_t ticked = doc.tableColumns;
    bool gps = GpsTicked(doc.tableColumns);
    SettingsDialog dialog(QStringLiteral("Table Settings"), "dlg156", &report);
    dialog.SetPage(new TablePageWidget(ticked, &gps, &dialog), {});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The in-place editor closes first: its column may go.
    report.Table().CancelEdit();
    if (report.EditBox())
        report.EditBox()->hide();
    doc.tableColumns = SettingsColumns(ticked, gps);
    Relayout(report);
    return true;
}

bool RunGraphSettings(CReportWindow& report)
{
    CCorvaneDoc& doc = report.Doc();
    GraphSettings settings;
    settings.graphKind = doc.graphKind;
    settings.background = doc.graphBackgroundColour;
    settings.axis = doc.graphAxisColour;
    settings.plot = doc.graphPlotColour;
    settings.lowest = doc.gridLowestColour;
    settings.highest = doc.gridHighestColour;
    GraphPage page;
    page.ShowReport(settings);
    // The graph dialog carries the table dialog's title.
    SettingsDialog dialog(QStringLiteral("Table Settings"), "dlg167", &report);
    dialog.SetPage(new GraphPageWidget(page, &dialog), {});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The settings read from the document go in again as the starting point for the result.
    const GraphSettings result = page.Result(settings);
    doc.graphKind = result.graphKind;
    doc.graphBackgroundColour = result.background;
    doc.graphAxisColour = result.axis;
    doc.graphPlotColour = result.plot;
    doc.gridLowestColour = result.lowest;
    doc.gridHighestColour = result.highest;
    report.Graph().zoom.Reset(); // new colours or another kind of graph start unzoomed
    Relayout(report);
    return true;
}

bool RunProtocolSettings(CReportWindow& report)
{
    CCorvaneDoc& doc = report.Doc();
    QtDialogs messages(&report);
    ProtocolEditor editor;
    // The editor gets copies of the document's entries and cycles, so adding and removing rows
    // does not touch the document before OK.
    editor.entries = doc.protocol;
    editor.cycles = doc.cycles;
    SettingsDialog dialog(QStringLiteral("Measurement Protocol Settings"), "dlg155", &report);
    auto* page = new ProtocolPageWidget(editor, messages, &dialog);
    ProtocolPageWidget::Context context;
    context.settings = true;
    const structMeterInfo& meter = report.Engine().State().meterInfo;
    // Any stored index other than -2 counts as a chosen meter here.
    context.meterChosen = doc.storedMeterIndex != -2;
    context.deviceFamily = meter.family;
    context.drift = doc.driftCorrection == 1;
    context.fd = doc.fdCalculation == 1;
    // The context has to be in place before SetPage(), which loads the page and builds the command
    // list from it.
    page->SetContext(context);
    // Store() first brings the typed cycle count into the editor. If Validate() returns anything
    // but 1, the page is loaded again from the editor and the dialog stays open.
    dialog.SetPage(page, [&] {
        page->Store();
        if (Validate(messages, editor.entries, context.drift, context.fd) == 1)
            return true;
        page->Load();
        return false;
    });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The result goes through the engine's view commands and not straight into the document, so
    // Relayout() is not used and only the page is drawn again.
    ViewCommands(report.Engine()).ApplyProtocolSettings(editor.entries, editor.cycles);
    report.RenderPage();
    return true;
}

bool EditNumberFormatDialog(QWidget* parent, Dialogs& messages, NumberFormatRequest& request)
{
    NotationValues values;
    values.style = request.notationStyle;
    values.digits = request.notationDigits;
    values.exponent = request.notationExponent;
    values.quantity = request.physicalQuantity;
    // The request holds two rows of quantity and unit, which become two entries in the page's
    // list.
    values.units = {{request.unitTable[0][0], request.unitTable[0][1]},
                    {request.unitTable[1][0], request.unitTable[1][1]}};
    SettingsDialog dialog(QStringLiteral("Number notation"), "dlg214", parent);
    auto* page = new NotationPageWidget(values, messages, true, &dialog);
    // Set before SetPage(), because that call loads the page.
    page->SetMeterFamily(request.meterFamily);
    dialog.SetPage(page, {});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request.notationStyle = values.style;
    request.notationDigits = values.digits;
    request.notationExponent = values.exponent;
    // Bounded by both the two rows of the request and the length of the list. If the list came
    // back with one entry, row 1 of the request would keep its old pair. The physical quantity is
    // only passed in and is not copied back.
    for (size_t i = 0; i < 2 && i < values.units.size(); ++i) {
        request.unitTable[i][0] = values.units[i].quantity;
        request.unitTable[i][1] = values.units[i].unit;
    }
    return true;
}

bool EditPositionSettingsDialog(QWidget* parent, Dialogs& messages, PositionSettingsRequest& request)
{
    PositionValues values;
    CopyPositions(request, values);
    // Brings the sizes in line with the copied counts and increments before the page first shows
    // them.
    LinkSizes(values);
    // Reset on the page writes to these copies, so a Reset followed by Cancel leaves the request's
    // position as it was.
    double currentX = request.currentX;
    double currentY = request.currentY;
    SettingsDialog dialog(QStringLiteral("Position Settings"), "dlg215", parent);
    auto* page =
        new PositionPageWidget(values, messages, request.reportFamily, &currentX, &currentY, &dialog);
    // The check reads values directly, as the page has been storing each edit there while the user
    // typed.
    dialog.SetPage(page, [&] { return CheckPositions(messages, values, false); });
    if (dialog.exec() != QDialog::Accepted)
        return false;
    CopyPositions(values, request);
    request.currentX = currentX;
    request.currentY = currentY;
    return true;
}

// Call this before a hook is needed. The protocol dialog is not among the hooks and is reached by
// calling its function directly.
void InstallSettingsDialogs()
{
    SettingsDialogHooks hooks;
    hooks.numberFormat = &EditNumberFormatDialog;
    hooks.position = &EditPositionSettingsDialog;
    hooks.graph = &RunGraphSettings;
    hooks.table = &RunTableSettings;
    InstallSettingsDialogHooks(std::move(hooks));
}
