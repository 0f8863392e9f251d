/*
 * Loads a report, works out its rows through a table state and prints them; a failure at either
 * end becomes one line on err.
 */
#include "shell/PrintPdfCommand.h"


#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "view/ReportPrint.h"
#include "view/model/TableState.h"

int PrintReportFileToPdf(const std::string& report, const QString& pdf, FILE* err)
{
    CCorvaneDoc doc;
    const ReportReadResult result = LoadReport(report, doc);
    if (!result.loaded()) {
        std::fprintf(err, "corvane: %s: %s\n", report.c_str(), result.Describe().c_str());
        return 1;
    }
    // The rows in the order a freshly opened window shows them; no meter is attached.
    TableState table;
    table.Refresh(doc.store);
    const QString error = PrintReportToPdf(doc, table.cursor.displayList, -1, pdf, table.sortColumn);
    if (!error.isEmpty()) {
        // The printer's error is a QString and needs converting to the locale's encoding; the load
        // message is already bytes.
        std::fprintf(err, "corvane: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
