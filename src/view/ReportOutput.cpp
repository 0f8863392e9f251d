/*
 * Carries a report out of its window: into an export file, onto the clipboard, onto paper, or into
 * a statistics or details dialog. Records are copied from the store, mostly in the table's display
 * order, formatted with settings derived from the document and the meter family, and handed to the
 * text builders, the print job or the dialogs. An export runs through a possible refusal, the
 * separator question, the path question, the writing and a closing message, and ends early when
 * refused, cancelled or failed. The separator choice and the printer are kept between calls, so
 * later work reuses both.
 */
#include "view/ReportOutput.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "acquisition/AcquisitionEngine.h"
#include "core/Measurement.h"
#include "core/Utf8Text.h"
#include "report/AtomicFile.h"
#include "report/CorvaneDoc.h"
#include "report/GeoJsonExport.h"
#include "report/LasExport.h"
#include "report/Statistics.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"
#include "view/ExportProgress.h"
#include "view/InfoDialogs.h"
#include "view/QtDialogs.h"
#include "view/QtText.h"
#include "view/ReportPrint.h"
#include "view/ReportWindow.h"
#include "view/model/MeasurementInfo.h"

namespace
{

// Both members point at string literals, so a copy can be returned and kept without owning
// anything.
struct KindFiles {
    const char* suffix;
    const char* filter;
};

KindFiles FilesOf(ExportKind kind)
{
    switch (kind) {
    case ExportKind::Csv:
        return {"csv", "CSV Files (*.csv)"};
    case ExportKind::Las:
        return {"las", "LAS Files (*.las)"};
    case ExportKind::GeoJson:
        return {"geojson", "GeoJSON Files (*.geojson)"};
    case ExportKind::Pdf:
        return {"pdf", "PDF Files (*.pdf)"};
    // Text has no case of its own and is answered here, as would be a kind added to the enum
    // without a case.
    default:
        return {"txt", "Text Files (*.txt)"};
    }
}

} // namespace

ReportOutput::ReportOutput(CReportWindow& window) : window_(window) {}

// Defined here because the header only declares QPrinter, and destroying the unique_ptr needs the
// complete type.
ReportOutput::~ReportOutput() = default;

DecimalChoice ReportOutput::Separator()
{
    if (separator_ == DecimalChoice::NotAsked) {
        const DialogAnswer answer =
            ShowMessageBox(&window_, kDecimalQuestion, kDecimalQuestionTitle, MB_ICONQUESTION, MB_YESNO);
        // An answer other than Yes, a dismissed box included, counts as the dot and is kept, so
        // the question does not come back.
        separator_ = answer == IDYES ? DecimalChoice::Comma : DecimalChoice::Dot;
    }
    return separator_;
}

// Returns copies, so the result does not depend on the store afterwards. Ids the store no longer
// holds are skipped, which can make the result shorter than the display list.
std::vector<CMeasurement> ReportOutput::DisplayRows() const
{
    const CCorvaneDoc& doc = window_.Doc();
    std::vector<CMeasurement> rows;
    rows.reserve(window_.Table().cursor.displayList.size());
    for (int64_t id : window_.Table().cursor.displayList)
        if (const CMeasurement* m = doc.store.Lookup(id))
            rows.push_back(*m);
    return rows;
}

// An empty result means the dialog was cancelled or nothing was chosen; Export relies on that to
// stop.
QString ReportOutput::AskPath(ExportKind kind) const
{
    const KindFiles files = FilesOf(kind);
    QFileDialog dialog(&window_, QStringLiteral("Export As"));
    dialog.setObjectName(QStringLiteral("exportFileDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QString::fromLatin1(files.filter), QStringLiteral("All Files (*.*)")});
    // A name typed without an extension gets this one: "north" becomes "north.csv" in a CSV
    // export.
    dialog.setDefaultSuffix(QString::fromLatin1(files.suffix));
    const std::string& reportPath = window_.Doc().PathName();
    // A report that has not been saved has no folder to suggest, so the dialog then keeps its own
    // starting folder.
    if (!reportPath.empty())
        dialog.setDirectory(QFileInfo(QFile::decodeName(reportPath.c_str())).absolutePath());
    dialog.selectFile(Q(window_.Doc().TitleWithoutExtension()) + u'.' + QString::fromLatin1(files.suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool ReportOutput::Export(ExportKind kind, QString path)
{
    const CCorvaneDoc& doc = window_.Doc();
    // The check comes before the questions, so nobody chooses a file name for an export that
    // cannot be made.
    if ((kind == ExportKind::Las && !HasDepths(doc)) || (kind == ExportKind::GeoJson && !HasGpsColumns(doc))) {
        ShowMessageBox(&window_, kind == ExportKind::Las ? kLasRefusal : kGeoJsonRefusal, kExportRefusedTitle,
                       MB_ICONWARNING, MB_OK);
        return false;
    }
    // WriteFile reads separator_ directly for these two kinds, so the question must be settled
    // before it is called.
    if (kind == ExportKind::Text || kind == ExportKind::Csv)
        Separator();
    if (path.isEmpty())
        path = AskPath(kind);
    if (path.isEmpty())
        return false;
    path = QFileInfo(path).absoluteFilePath();
    if (kind == ExportKind::Pdf) {
        const QString error =
            PrintReportToPdf(window_.Doc(), window_.Table().cursor.displayList,
                             window_.Engine().State().meterInfo.family, path, window_.Table().sortColumn, writeFault_);
        if (!error.isEmpty()) {
            ShowMessageBox(&window_, U(error), kExportErrorTitle, MB_ICONWARNING, MB_OK);
            return false;
        }
    } else if (!WriteFile(kind, path)) {
        return false;
    }
    const QFileInfo written(path);
    // The write has already reported success, so a file that cannot be found for its size brings a
    // warning while the result stays true.
    if (!written.exists()) {
        ShowMessageBox(&window_, kExportStatusError, kExportErrorTitle, MB_ICONWARNING, MB_OK);
        return true;
    }
    ShowMessageBox(&window_, ExportSavedText(U(path), static_cast<uint64_t>(written.size())),
                   kExportSavedTitle, MB_ICONINFORMATION, MB_OK);
    return true;
}

// Builds the complete export in memory before the target is touched. On a failed write it shows
// the reason itself, so the caller only has to pass the false on.
bool ReportOutput::WriteFile(ExportKind kind, const QString& path)
{
    const CCorvaneDoc& doc = window_.Doc();
    const std::vector<CMeasurement> rows = DisplayRows();
    const TableFormat format = TableFormatOf(doc, window_.Engine().State().meterInfo.family);
    const std::vector<int64_t> columns = VisibleColumns(doc.tableColumns);
    std::string bytes;
    {
        // The inner block closes the progress window before the file is written, so an error
        // message does not appear beneath or beside it.
        ExportProgressWindow progress(&window_, static_cast<int64_t>(rows.size()));
        const ExportProgress step = [&progress](size_t written) {
            progress.SetPos(static_cast<int64_t>(written));
        };
        // LAS is built from the document without the display rows; the other kinds receive them
        // and so follow the table's order.
        if (kind == ExportKind::Csv)
            bytes = DelimitedText(rows, columns, format, separator_, DelimitedFormat::Csv, step);
        else if (kind == ExportKind::Las)
            bytes = LasFileText(doc, format, step);
        else if (kind == ExportKind::GeoJson)
            bytes = GeoJsonText(doc, rows, format, step);
        else
            bytes = Utf16LeBytes(ExportFileText(rows, columns, format, separator_, step));
    }
    // The file layer of the reports: the old file is replaced only once the new one is whole, a
    // FIFO or device gets the bytes itself, a read-only file is refused, and the message names
    // the file and the reason.
    const AtomicWriteResult written = WriteFileAtomically(
        QFile::encodeName(path).toStdString(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
        writeFault_, NonRegularTarget::WriteDirectly);
    if (!written.ok()) {
        ShowMessageBox(&window_, FromUtf8(written.message), kExportErrorTitle, MB_ICONWARNING, MB_OK);
        return false;
    }
    return true;
}

ClipboardPayload ReportOutput::RecordsPayload() const
{
    const CCorvaneDoc& doc = window_.Doc();
    const TableFormat format = TableFormatOf(doc, window_.Engine().State().meterInfo.family);
    // A const method cannot put the question, so a choice not yet made is treated as the dot.
    const DecimalChoice choice =
        separator_ == DecimalChoice::Comma ? DecimalChoice::Comma : DecimalChoice::Dot;
    return BuildClipboardPayload(DisplayRows(), VisibleColumns(doc.tableColumns), format, choice);
}

void ReportOutput::CopyRecords()
{
    const ClipboardPayload payload = RecordsPayload();
    // The clipboard takes ownership of the data in setMimeData, so it must not be deleted here.
    auto* data = new QMimeData;
    data->setText(Q(payload.text));
    data->setHtml(Q(payload.html));
    QApplication::clipboard()->setMimeData(data);
}

void ReportOutput::Copy()
{
    Separator();
    QLineEdit* box = window_.EditBox();
    if (box->isVisible()) {
        box->copy();
        return;
    }
    // With neither a selection nor a ctrl-clicked row the clipboard keeps what it holds.
    if (window_.Doc().store.AnySelected() || window_.Table().lastCtrlSelectedRow >= 0)
        CopyRecords();
}

void ReportOutput::Cut()
{
    Separator();
    QLineEdit* box = window_.EditBox();
    if (box->isVisible()) {
        box->cut();
        return;
    }
    // Records are not deleted under a running measurement.
    if (window_.Engine().State().runActive)
        return;
    // The window does the deleting and calls back into CopyRecords, which asks nothing because the
    // separator was settled above.
    window_.CutSelected();
}

// Created on first use and then kept, so what the user sets in page setup holds for later prints
// and previews. A4 is just the starting value.
QPrinter& ReportOutput::Printer()
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
        printer_->setDocName(Q(window_.Doc().TitleWithoutExtension()));
    }
    return *printer_;
}

std::unique_ptr<ReportPrint> ReportOutput::StartJob(const QPrinter& printer) const
{
    return std::make_unique<ReportPrint>(window_.Doc(), window_.Table().cursor.displayList,
                                         window_.Engine().State().meterInfo.family, PrintableAspect(printer),
                                         window_.Table().sortColumn);
}

void ReportOutput::Print()
{
    QPrinter& printer = Printer();
    QPrintDialog dialog(&printer, &window_);
    dialog.setObjectName(QStringLiteral("printDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The job starts here: its rows are those of this moment, laid out for the chosen paper.
    const std::unique_ptr<ReportPrint> job = StartJob(printer);
    TracePrintJob(window_.Doc(), *job);
    QString error;
    if (!job->Print(printer, &error))
        ShowMessageBox(&window_, U(error), kExportErrorTitle, MB_ICONWARNING, MB_OK);
    window_.RenderPage();
}

void ReportOutput::PrintPreview()
{
    QPrinter& printer = Printer();
    std::unique_ptr<ReportPrint> job = StartJob(printer);
    QPrintPreviewDialog preview(&printer, &window_);
    preview.setObjectName(QStringLiteral("printPreview"));
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview may ask for its pages repeatedly, and each request is served from the same job
    // and so the same rows. The job is captured by reference and therefore has to be declared
    // before the dialog that uses it.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&job](QPrinter* target) { job->Print(*target); });
    preview.exec();
    window_.RenderPage();
}

void ReportOutput::PrintSetup()
{
    QPageSetupDialog dialog(&Printer(), &window_);
    dialog.setObjectName(QStringLiteral("printSetup"));
    dialog.exec();
}

void ReportOutput::FullStatistics()
{
    const CCorvaneDoc& doc = window_.Doc();
    const TableFormat format = TableFormatOf(doc, window_.Engine().State().meterInfo.family);
    ShowStatisticsDialog(&window_, kFullStatisticsCaption,
                         ComputeStatistics(StoreMeasurements(doc), StatisticsSettingsOf(doc, format)));
}

void ReportOutput::SelectionStatistics()
{
    const CCorvaneDoc& doc = window_.Doc();
    const TableFormat format = TableFormatOf(doc, window_.Engine().State().meterInfo.family);
    std::vector<CMeasurement> selected;
    // The selection is read in display order; if nothing is selected, the statistics are computed
    // over an empty list.
    for (const CMeasurement& m : DisplayRows())
        if (m.selected)
            selected.push_back(m);
    ShowStatisticsDialog(&window_, kSelectionStatisticsCaption,
                         ComputeStatistics(selected, StatisticsSettingsOf(doc, format)));
}

void ReportOutput::MoreInfo()
{
    const TableState& table = window_.Table();
    const CMeasurement* m = window_.Doc().store.Lookup(table.PointedId());
    // The pointed record may be absent from the store; then no dialog opens.
    if (!m)
        return;
    const TableFormat format = TableFormatOf(window_.Doc(), window_.Engine().State().meterInfo.family);
    ShowMeasurementInfoDialog(&window_, MeasurementInfo(*m, format));
}
