#include "shell/PrintPdfCommand.h"

#include <QFile>
#include <QFileInfo>

#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "view/ReportPrint.h"
#include "view/model/TableState.h"

int PrintReportFileToPdf(const QString& report, const QString& pdf, FILE* err)
{
    const QByteArray local = QFile::encodeName(QFileInfo(report).absoluteFilePath());
    CCorvaneDoc doc;
    const ReportReadResult result =
        LoadReport(std::string(local.constData(), static_cast<size_t>(local.size())), doc);
    if (!result.loaded()) {
        const std::string why =
            result.status == ReportReadStatus::OpenFailed ? "the file cannot be read" : result.Describe();
        std::fprintf(err, "corvane: %s: %s\n", local.constData(), why.c_str());
        return 1;
    }
    // The rows in the order a freshly opened window shows them; no meter is attached.
    TableState table;
    table.Refresh(doc.store);
    const QString error = PrintReportToPdf(doc, table.cursor.displayList, -1, pdf, table.sortColumn);
    if (!error.isEmpty()) {
        std::fprintf(err, "corvane: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
