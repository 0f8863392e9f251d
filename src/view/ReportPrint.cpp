/*
 * Turns a report into printed pages. The constructor copies the records and settles the
 * pagination, so painting works from the job's own copies. RowsOf then builds the cell texts for
 * one page, DrawPage paints that page in page pixels, and Print scales it onto the printer while
 * stepping through the page range. PDF output runs the same job into a scratch file and passes the
 * finished bytes to the atomic writer. Pages count from 1, and page 1 has a layout of its own with
 * the report's head.
 */
#include "view/ReportPrint.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include "core/TableColumn.h"
#include "report/AtomicFile.h"
#include "report/CellText.h"
#include "report/CorvaneDoc.h"
#include "view/PageFonts.h"
#include "view/PageHead.h"
#include "view/QtText.h"
#include "view/Trace.h"
#include "view/model/GraphModel.h"
#include "view/model/PageRows.h"

ReportPrint::ReportPrint(const CCorvaneDoc& doc, const std::vector<int64_t>& displayIds, int64_t meterFamily,
                         double aspect, int64_t sortColumn)
    : format_(TableFormatOf(doc, meterFamily))
{
    locale_.LoadFromLocale();
    rows_.reserve(displayIds.size());
    for (int64_t id : displayIds)
        if (const CMeasurement* m = doc.store.Lookup(id))
            rows_.push_back(*m);

    QtTextMetrics metrics;
    LayoutInput in;
    in.hasGraph = doc.graphKind != 0;
    in.columns = ReportColumns(doc, format_);
    // Counted from the copied rows, not from displayIds: if 2 of 50 ids are missing from the
    // store, the pagination is made for the 48 rows that RowsOf can index.
    in.recordCount = static_cast<int64_t>(rows_.size());
    layout_ = LayoutPrint(in, aspect, metrics);
    // The layout decides the title's font height, and the metrics must know it before FillPageHead
    // uses them.
    metrics.SetTitleHeight(layout_.first.titleFontHeight);

    first_.layout = layout_.first;
    PageHeadInput head;
    head.doc = &doc;
    head.format = format_;
    head.displayList = &displayIds;
    head.sortColumn = sortColumn;
    GraphModel graph; // the whole graph: paper has no zoom
    FillPageHead(first_, head, metrics, graph);
}

QSize ReportPrint::PageSize() const
{
    return QSize(layout_.first.width, layout_.first.height);
}

std::vector<VisibleRow> ReportPrint::RowsOf(int page) const
{
    const PageLayout& layout = page == 1 ? layout_.first : layout_.later;
    const int64_t first = layout_.pagination.FirstRowOf(page);
    const int64_t count = layout_.pagination.RowsOn(page);
    std::vector<VisibleRow> rows;
    rows.reserve(static_cast<size_t>(count));
    // Rows are indexes into rows_ from 0: with first 20 and count 40 the loop takes rows_[20] to
    // rows_[59].
    for (int64_t row = first; row < first + count; ++row) {
        const CMeasurement& m = rows_[static_cast<size_t>(row)];
        VisibleRow v;
        v.row = row;
        v.id = m.measurementId;
        v.readable = true;
        v.selected = m.selected;
        // A repeatOf of -1 marks a record that belongs to no repeat group.
        v.inRepeatGroup = m.repeatOf != -1;
        for (int s = 0; s < layout.columnCount; ++s) {
            const int64_t bit = layout.columns[static_cast<size_t>(s)].bit;
            std::u16string text = TableCellText(m, bit, format_, locale_);
            v.cells[static_cast<size_t>(s)] = bit == ColSampleId ? PrintedIdText(text) : std::move(text);
        }
        rows.push_back(std::move(v));
    }
    return rows;
}

void ReportPrint::DrawPage(QPainter& painter, int page) const
{
    if (page == 1) {
        // Works on a copy of the prepared head, because the method is const and the rows are added
        // afresh for each drawing.
        PageContent content = first_;
        content.rows = RowsOf(1);
        drawPage(painter, content, PageTarget::Printer);
    } else {
        // Later pages get just a layout and rows; the title, header and graph prepared in first_
        // stay on page 1.
        PageContent content;
        content.layout = layout_.later;
        content.rows = RowsOf(page);
        drawPage(painter, content, PageTarget::Printer);
    }
    const PageRect& f = layout_.footer;
    painter.setPen(Qt::black);
    painter.setFont(PageFontOf(PageFont::Value, 0));
    painter.drawText(QRect(f.x, f.y, f.w, f.h), Qt::AlignCenter, Q(PageFooterText(page, PageCount())));
}

bool ReportPrint::Print(QPrinter& printer, QString* error) const
{
    int from = 1;
    int to = PageCount();
    // A from page of 0 means that no range was set. For a job of 5 pages, a range of 2 to 9 prints
    // 2 to 5, and a to page of 0 runs to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        if (error)
            *error = QStringLiteral("The printer could not be started.");
        return false;
    }
    // The page keeps its proportions; the shorter fitting side decides the scale.
    const QRect area = painter.viewport();
    const QSize page = PageSize();
    // For a page of 800 by 1000 on an area of 4000 by 4500 the ratios are 5 and 4.5; 4.5 is taken,
    // so the full height fits and some width stays free.
    const double scale = std::min(area.width() / double(page.width()), area.height() / double(page.height()));
    for (int p = from; p <= to; ++p) {
        // Beginning the painter already opened the first sheet, so a new one is started only
        // between pages.
        if (p > from)
            printer.newPage();
        // Saved and restored around each page, since scale() multiplies into the current transform
        // and would otherwise build up from page to page.
        painter.save();
        painter.scale(scale, scale);
        DrawPage(painter, p);
        painter.restore();
    }
    return painter.end();
}

double PrintableAspect(const QPrinter& printer)
{
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    // An area of 500 by 750 points gives 1.5. A width of zero gives 0.0 instead of a division by
    // zero.
    return area.width() > 0 ? area.height() / area.width() : 0.0;
}

QString PrintReportToPdf(const CCorvaneDoc& doc, const std::vector<int64_t>& displayIds, int64_t meterFamily,
                         const QString& path, int64_t sortColumn, AtomicWriteFaultPlan fault)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setCreator(QStringLiteral("Corvane"));
    printer.setDocName(Q(doc.TitleWithoutExtension()));
    // The printer writes only to a file name: the pages go to a scratch file first, then
    // through the file layer of the reports, so a failed job leaves an older PDF whole, a FIFO
    // stays one, a read-only file is refused and the folder gets nothing else.
    const QString target = QFileInfo(path).absoluteFilePath();
    QTemporaryFile pages(QDir(QDir::tempPath()).filePath(QStringLiteral("corvane-print-XXXXXX.pdf")));
    if (!pages.open())
        return QStringLiteral("%1: %2").arg(pages.fileTemplate(), pages.errorString());
    // The scratch file gets its real name when it is opened, so this has to follow open().
    printer.setOutputFileName(pages.fileName());
    // The job reads its aspect from the printer, so paper size and orientation must be set by now.
    const ReportPrint job(doc, displayIds, meterFamily, PrintableAspect(printer), sortColumn);
    TracePrintJob(doc, job);
    QString error;
    if (!job.Print(printer, &error))
        return QStringLiteral("%1: %2").arg(target, error);
    // Read back after Print has ended its painter, when the PDF is complete. The scratch file is
    // removed with `pages` on whichever return is taken.
    QFile printed(pages.fileName());
    if (!printed.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(printed.fileName(), printed.errorString());
    const QByteArray bytes = printed.readAll();
    const AtomicWriteResult written =
        WriteFileAtomically(QFile::encodeName(target).toStdString(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()), fault, NonRegularTarget::WriteDirectly);
    return written.ok() ? QString() : QString::fromUtf8(written.message.c_str());
}

void TracePrintJob(const CCorvaneDoc& doc, const ReportPrint& job)
{
    if (!trace::Enabled())
        return;
    const PrintPagination& p = job.Layout().pagination;
    trace::Print(Q(doc.TitleWithoutExtension()),
                 QJsonObject{{"pages", p.pageCount},
                             {"rows", static_cast<qint64>(p.rowCount)},
                             {"rowsFirstPage", static_cast<qint64>(p.rowsFirstPage)},
                             {"rowsLaterPage", static_cast<qint64>(p.rowsLaterPage)},
                             {"pageWidth", job.PageSize().width()},
                             {"pageHeight", job.PageSize().height()}});
}
