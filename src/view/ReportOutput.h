#pragma once
// How a report leaves its window: text, CSV, LAS, GeoJSON and PDF exports, copy and cut of the selected rows,
// printing with preview and page setup, the statistics and the measurement details. The
// window owns one, so the decimal separator is asked once per window.
#include <QString>

#include <memory>
#include <vector>

#include "report/AtomicFile.h"
#include "report/ExportText.h"
#include "view/model/ClipboardPayload.h"

class CMeasurement;
class CReportWindow;
class QPrinter;
class ReportPrint;

enum class ExportKind { Text, Csv, Las, GeoJson, Pdf };

class ReportOutput
{
public:
    explicit ReportOutput(CReportWindow& window);
    ~ReportOutput();

    // The separator choice, asked the first time it is needed.
    DecimalChoice Separator();
    DecimalChoice SeparatorChoice() const { return separator_; }

    // "Export As": with an empty path the save dialog asks for one. False when nothing was
    // written (cancelled, refused or failed; refusals and failures are shown). LAS needs a
    // report with depths and GeoJSON one with GPS columns; both always write '.'.
    bool Export(ExportKind kind, QString path = QString());
    // The file layer's test seam: the exports fail as a full or failing disk would make them.
    void SetWriteFault(AtomicWriteFaultPlan fault) { writeFault_ = fault; }

    // Copy and cut: the in-place editor's text when it is shown, else the selected rows.
    void Copy();
    void Cut();
    // What a copy of the records puts on the clipboard.
    ClipboardPayload RecordsPayload() const;
    // Copies the selected records to the clipboard (no question, no editor).
    void CopyRecords();

    // A print job of the rows as they are now, for the printer as it is set up.
    std::unique_ptr<ReportPrint> StartJob(const QPrinter& printer) const;
    void Print();
    void PrintPreview();
    void PrintSetup();

    void FullStatistics();
    void SelectionStatistics();
    void MoreInfo();

private:
    std::vector<CMeasurement> DisplayRows() const;
    QString AskPath(ExportKind kind) const;
    bool WriteFile(ExportKind kind, const QString& path);
    QPrinter& Printer();

    CReportWindow& window_;
    DecimalChoice separator_ = DecimalChoice::NotAsked;
    std::unique_ptr<QPrinter> printer_;
    AtomicWriteFaultPlan writeFault_;
};
