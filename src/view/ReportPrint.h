#pragma once
// A print job of one report: a snapshot of the report's rows and texts taken when the job
// starts (readings that arrive while a preview is open do not change it), its pages laid out
// for the printer, and the painting of each page as vectors through drawPage.
#include <QSize>
#include <QString>

#include <vector>

#include "core/Measurement.h"
#include "core/NumberFormat.h"
#include "report/AtomicFile.h"
#include "report/TableFormat.h"
#include "view/PagePainter.h"
#include "view/model/PrintLayout.h"

class CCorvaneDoc;
class QPainter;
class QPrinter;

class ReportPrint
{
public:
    // `displayIds` are the rows in table order, `sortColumn` the table's order (the graph's
    // axis follows it); `aspect` the printable height over its width.
    ReportPrint(const CCorvaneDoc& doc, const std::vector<int64_t>& displayIds, int64_t meterFamily,
                double aspect, int64_t sortColumn = 0);

    int PageCount() const { return layout_.pagination.pageCount; }
    const PrintLayout& Layout() const { return layout_; }
    // The page's size in page pixels.
    QSize PageSize() const;
    // Draws page `page` (1-based) in page pixels.
    void DrawPage(QPainter& painter, int page) const;
    // Prints every page (or the printer's page range) scaled onto the printable area; false
    // with `error` when the printer could not be started.
    bool Print(QPrinter& printer, QString* error = nullptr) const;

private:
    std::vector<VisibleRow> RowsOf(int page) const;

    PrintLayout layout_;
    PageContent first_;
    std::vector<CMeasurement> rows_;
    TableFormat format_;
    CNumberFormat locale_;
};

// The printable area's height over its width.
double PrintableAspect(const QPrinter& printer);

// Prints a report to a PDF file on A4 paper; an empty text on success, else the reason (naming
// the file). `fault` is the file layer's test seam.
QString PrintReportToPdf(const CCorvaneDoc& doc, const std::vector<int64_t>& displayIds, int64_t meterFamily,
                         const QString& path, int64_t sortColumn = 0, AtomicWriteFaultPlan fault = {});

// Records a job's pages in the trace (print-<title>.json).
void TracePrintJob(const CCorvaneDoc& doc, const ReportPrint& job);
