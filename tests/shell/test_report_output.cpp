// Exports, clipboard, printing, statistics and details of a report window, offscreen.
#include "ReportFixture.h"

#include <QClipboard>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "acquisition/ViewCommands.h"
#include "core/Utf8Text.h"
#include "report/ExportText.h"
#include "report/GeoJsonExport.h"
#include "report/LasExport.h"
#include "report/ReportFile.h"
#include "report/Statistics.h"
#include "report/TableColumns.h"
#include "report/TableFormat.h"
#include "view/QtText.h"
#include "view/ReportOutput.h"
#include "view/ReportPrint.h"

#include <QPrinter>

using namespace report_fixture;

namespace
{

// A file that can't be opened gives an empty array, so a comparison with expected bytes fails
// instead of stopping the test. A missing file and an empty one look the same here.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the records in display order, which can differ from the store's id order after a header
// click. Each listed id must still be in the store, because the lookup's result is dereferenced
// unchecked. Being copies, the rows keep their values when the store changes later.
std::vector<CMeasurement> Rows(CReportWindow* w)
{
    std::vector<CMeasurement> rows;
    for (int64_t id : w->Table().cursor.displayList)
        rows.push_back(*w->Doc().store.Lookup(id));
    return rows;
}

// Counts page objects by their raw text in the file. The character after "/Page" is part of each
// pattern so that the page tree's "/Type /Pages" is not counted: a document with three pages and
// one tree node gives 3, not 4.
int PdfPages(const QByteArray& pdf)
{
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                            pdf.count("/Type /Page/") + pdf.count("/Type /Page "));
}

using ReportOutputWindow = WindowFixture;

TEST_F(ReportOutputWindow, TextAndCsvExportsWriteTheSharedBytesAndAskTheSeparatorOnce)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("export.rpx"), 5));
    ASSERT_NE(w, nullptr);
    // The order the user chose is the order written.
    w->Table().HeaderClick(w->Doc().store, ColDepth);
    // After two clicks on the depth header S5 stands first, as checked below. A writer that
    // followed the store's order instead of the table's would therefore give other bytes.
    w->Table().HeaderClick(w->Doc().store, ColDepth);

    QStringList captions;
    // The answers are used up in order: "No" to the separator question means a dot, and "OK"
    // closes the message that the file was saved.
    AnswerBoxes({"No", "OK"}, &captions);
    const QString text = dir.filePath("out.txt");
    ASSERT_TRUE(w->Output().Export(ExportKind::Text, text));
    EXPECT_EQ(captions, QStringList({"CHOOSE DECIMAL SEPARATOR", "File Saved"}));
    const TableFormat format = TableFormatOf(w->Doc(), -1);
    const std::vector<int64_t> columns = VisibleColumns(w->Doc().tableColumns);
    // The expected bytes come from calling the shared text functions directly with the window's
    // rows, columns and format, so what is tested is that the window passes the right ones on. The
    // text file is UTF-16LE, while the CSV below is compared with DelimitedText's result as it is.
    const std::string expected = Utf16LeBytes(ExportFileText(Rows(w), columns, format, DecimalChoice::Dot));
    EXPECT_EQ(FileBytes(text).toStdString(), expected);
    EXPECT_EQ(Rows(w).front().sampleId, u"S5");

    captions.clear();
    // One answer is enough now: the window remembers the dot from the text export, so a second
    // separator question would show up in the captions.
    AnswerBoxes({"OK"}, &captions);
    const QString csv = dir.filePath("out.csv");
    ASSERT_TRUE(w->Output().Export(ExportKind::Csv, csv));
    EXPECT_EQ(captions, QStringList({"File Saved"}));
    EXPECT_EQ(FileBytes(csv).toStdString(),
              DelimitedText(Rows(w), columns, format, DecimalChoice::Dot, DelimitedFormat::Csv));
    // The comment c, "5" holds a comma and quotes, so CSV wraps the field in quotes and doubles
    // the inner ones: "c, ""5""".
    EXPECT_NE(FileBytes(csv).indexOf("\"c, \"\"5\"\"\""), -1);
}

// Answers the export's save dialog with `path`.
void ChooseFile(const QString& path)
{
    // Must be called before the export is triggered, since the file dialog runs its own event loop
    // and the trigger does not return until it is answered. The path is captured by value because
    // the handler runs after this function has returned.
    OnNextModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        dialog->selectFile(path);
        // accept is virtual, so the call through QDialog still runs the file dialog's own handling
        // of the chosen name.
        static_cast<QDialog*>(dialog)->accept(); // protected in QFileDialog
    });
}

// The report of MakeValueReport with GPS positions: every other record has a fix.
QString MakeGpsReport(const QString& path, int count)
{
    // Loads the plain report, edits it in memory and saves it over the same path, so the window
    // under test reads the positions from a file.
    CCorvaneDoc doc;
    EXPECT_EQ(LoadReport(MakeValueReport(path, count).toStdString(), doc).status, ReportReadStatus::Ok);
    // Both position columns are switched on because GeoJSON export is refused for a report without
    // GPS columns, as the refusal test below shows.
    doc.tableColumns |= ColLatitude | ColLongitude;
    for (int64_t id : doc.store.Ids()) {
        CMeasurement m = *doc.store.Lookup(id);
        // Odd ids get a fix and even ones stay without: id 1 gets latitude 45.001, id 299 gets
        // 45.299. Of 300 consecutive ids, 150 are left without a position, the number the GeoJSON
        // test expects.
        if (id % 2) {
            m.gpsFix.latitude = 45.0 + static_cast<double>(id) / 1000;
            m.gpsFix.longitude = 7.5;
        }
        // m is a copy, so the position reaches the store through this update and not through the
        // assignments above.
        doc.store.UpdateRecord(m, id);
    }
    ScriptedDialogs dialogs;
    EXPECT_TRUE(doc.SaveReport(path.toStdString(), dialogs));
    return path;
}

TEST_F(ReportOutputWindow, LasAndGeoJsonFromTheExportMenuWriteTheSharedBytesWithoutTheSeparatorQuestion)
{
    CReportWindow* w = frame->OpenReport(MakeGpsReport(dir.filePath("core.rpx"), 300));
    ASSERT_NE(w, nullptr);
    const TableFormat format = TableFormatOf(w->Doc(), -1);
    QMenu* exportMenu = frame->findChild<QMenu*>("exportMenu");
    ASSERT_NE(exportMenu, nullptr);
    QStringList texts;
    for (QAction* a : exportMenu->actions())
        texts << a->text();
    EXPECT_EQ(texts, QStringList({"Text File...", "CSV File...", "PDF File...", "LAS File...", "GeoJSON File..."}));

    QStringList captions;
    const QString las = dir.filePath("core.las");
    // Both answers are set up before the trigger: first the file dialog gets its name, then the
    // box after writing gets its OK. The trigger returns when both are done.
    ChooseFile(las);
    AnswerBoxes({"OK"}, &captions);
    exportMenu->findChild<QAction*>("exportLas")->trigger();
    EXPECT_EQ(captions, QStringList({"File Saved"}));
    EXPECT_EQ(FileBytes(las).toStdString(), LasFileText(w->Doc(), format));
    EXPECT_TRUE(FileBytes(las).startsWith("~Version Information\n"));

    captions.clear();
    const QString geojson = dir.filePath("core.geojson");
    ChooseFile(geojson);
    AnswerBoxes({"OK"}, &captions);
    exportMenu->findChild<QAction*>("exportGeoJson")->trigger();
    EXPECT_EQ(captions, QStringList({"File Saved"}));
    // GeoJSON is built from the document and the rows in display order, whereas the LAS text above
    // takes the document alone.
    EXPECT_EQ(FileBytes(geojson).toStdString(), GeoJsonText(w->Doc(), Rows(w), format));
    const QJsonObject collection = QJsonDocument::fromJson(FileBytes(geojson)).object();
    EXPECT_EQ(collection["records_without_fix"].toInt(), 150);
    // Neither format asks for a decimal separator, so the window's choice is still open and a
    // later text or CSV export would ask.
    EXPECT_EQ(w->Output().SeparatorChoice(), DecimalChoice::NotAsked);

    // Both showed the progress window, as the text export does.
    int progress = 0;
    // Each trace line is one JSON object, and a match adds 1. The sum runs over the whole trace,
    // so 2 means one progress window for each of the two exports.
    for (const QByteArray& line : DialogTrace())
        progress += QJsonDocument::fromJson(line).object()["caption"].toString() == QStringLiteral("CREATING FILE");
    EXPECT_EQ(progress, 2);
}

TEST_F(ReportOutputWindow, LasAndGeoJsonRefuseReportsWithoutDepthsOrGpsColumnsBeforeAskingForAFile)
{
    CCorvaneDoc doc;
    EXPECT_EQ(LoadReport(MakeValueReport(dir.filePath("grid.rpx"), 3).toStdString(), doc).status,
              ReportReadStatus::Ok);
    doc.reportFamily = 3; // surface survey with local x/y positions
    // The columns leave out both depth and GPS, so this one report is refused by both formats. It
    // is saved and opened again so that the window meets these settings as a file brings them.
    doc.tableColumns = ColSampleId | ColPosition | ColMeas;
    ScriptedDialogs dialogs;
    ASSERT_TRUE(doc.SaveReport(dir.filePath("grid.rpx").toStdString(), dialogs));
    CReportWindow* w = frame->OpenReport(dir.filePath("grid.rpx"));
    ASSERT_NE(w, nullptr);
    for (const auto& [kind, text] : {std::pair{ExportKind::Las, kLasRefusal}, std::pair{ExportKind::GeoJson, kGeoJsonRefusal}}) {
        QStringList captions;
        AnswerBoxes({"OK"}, &captions);
        // No path is passed, so an export that went ahead would have to ask for one. Only a box
        // answer is prepared: the refusal has to come before the file dialog.
        EXPECT_FALSE(w->Output().Export(kind));
        EXPECT_EQ(captions, QStringList({"EXPORT NOT POSSIBLE!"}));
        const QJsonObject box = QJsonDocument::fromJson(DialogTrace().constLast()).object();
        EXPECT_EQ(box["text"].toString(), QString::fromUtf16(text));
        EXPECT_EQ(box["icon"].toString(), QStringLiteral("warning"));
    }
    EXPECT_TRUE(QString::fromUtf16(kGeoJsonRefusal).contains(QStringLiteral("CSV")));
    EXPECT_FALSE(QFile::exists(dir.filePath("grid.las")));
}

TEST_F(ReportOutputWindow, ExportThatCannotCreateItsFileSaysWhyAndWritesNothing)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("fail.rpx"), 3));
    ASSERT_NE(w, nullptr);
    QStringList captions;
    // "Yes" chooses the comma. The separator is asked before the file is created, so the question
    // appears even though this export can't succeed.
    AnswerBoxes({"Yes", "OK"}, &captions);
    const QString path = dir.filePath("missing/folder/out.txt");
    EXPECT_FALSE(w->Output().Export(ExportKind::Text, path));
    EXPECT_EQ(captions, QStringList({"CHOOSE DECIMAL SEPARATOR", "SYSTEM ERROR!"}));
    EXPECT_FALSE(QFile::exists(path));
    // The file and the system's own reason.
    const QJsonObject error = QJsonDocument::fromJson(DialogTrace().constLast()).object();
    EXPECT_TRUE(error["text"].toString().contains(dir.filePath("missing"))) << error["text"].toString().toStdString();
    // strerror gives its text in the local encoding, hence fromLocal8Bit. ENOENT is the reason
    // because the folders in the path don't exist.
    EXPECT_TRUE(error["text"].toString().endsWith(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_EQ(error["icon"].toString(), QStringLiteral("warning"));
    // The failed export does not undo the answer: the comma stays chosen for the window's next
    // export.
    EXPECT_EQ(w->Output().SeparatorChoice(), DecimalChoice::Comma);
}

// What stands at the export's path, and what must become of it.
struct TargetCase {
    const char* name;
    // Prepares the target inside a folder made for this case, before the folder's contents are
    // listed for the later comparison.
    std::function<void(const QString& path)> make;
    // The write step that is to fail and the error code it reports; a default plan injects no
    // failure, and the target itself then decides the outcome.
    AtomicWriteFaultPlan fault;
    bool written;     // the export succeeds
    QString reason;   // failure: the end of the message after the file's name
};

TEST_F(ReportOutputWindow, EveryExportMeetsAFailingOrUnusualTargetAsTheReportsFileLayerDoes)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("out.rpx"), 4));
    ASSERT_NE(w, nullptr);
    // The flag is set so that the end of each case can show that an export, successful or not,
    // leaves it alone: exporting is not saving.
    w->Doc().SetModified(true);
    AnswerBoxes({"Yes", "OK"}, nullptr); // the separator, once for the window
    // This export uses up the separator question, so in the cases below a single box is expected,
    // either "File Saved" or the error.
    ASSERT_TRUE(w->Output().Export(ExportKind::Text, dir.filePath("first.txt")));
    // Leaves three known bytes at the path, which a failed export must not touch. The QFile closes
    // on return, so they are written before the export starts.
    const auto oldFile = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    };
    const std::vector<TargetCase> cases = {
        {"a read-only file",
         [&](const QString& p) {
             oldFile(p);
             QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::ReadOther);
         },
         {}, false, QStringLiteral(" is read-only")},
        {"a full disk", oldFile, AtomicWriteFaultPlan(AtomicWriteFault::Write, 1, ENOSPC), false,
         QString::fromLocal8Bit(std::strerror(ENOSPC))},
        {"a failing disk", oldFile, AtomicWriteFaultPlan(AtomicWriteFault::Flush, 1, EIO), false,
         QString::fromLocal8Bit(std::strerror(EIO))},
        {"a folder changed under it", oldFile, AtomicWriteFaultPlan(AtomicWriteFault::Rename, 1, EACCES), false,
         QString::fromLocal8Bit(std::strerror(EACCES))},
        {"a dangling link",
         [&](const QString& p) { ASSERT_TRUE(QFile::link(p + QStringLiteral(".named"), p)); }, {}, true, {}},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(mkfifo(QFile::encodeName(p).constData(), 0600), 0); }, {},
         true, {}},
    };
    int n = 0;
    for (const ExportKind kind : {ExportKind::Text, ExportKind::Pdf}) {
        for (const TargetCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == ExportKind::Pdf ? " (PDF)" : " (text)"));
            // A new folder per case, case1 to case12 for six targets in two formats, so that
            // leftovers of one case can't appear in another's listing.
            const QString folder = dir.filePath(QStringLiteral("case%1").arg(++n));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString path = folder + QStringLiteral("/target");
            c.make(path);
            // Hidden and System are needed: without them a temporary file with a leading dot, or
            // the FIFO itself, would be missing from the list and the comparison below would prove
            // less.
            const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            const QFileInfo was(path);
            // A FIFO gives its bytes to whoever reads it.
            QByteArray piped;
            std::thread reader;
            // Something that exists but is neither a link nor a plain file is the FIFO. Opening a
            // FIFO for writing normally blocks until a reader has it open, so the reader runs in
            // its own thread while the export writes here.
            if (was.isSymLink() == false && !was.isFile() && was.exists())
                reader = std::thread([&] {
                    QFile fifo(path);
                    if (fifo.open(QIODevice::ReadOnly))
                        piped = fifo.readAll();
                });
            w->Output().SetWriteFault(c.fault);
            QStringList captions;
            AnswerBoxes({"OK"}, &captions);
            EXPECT_EQ(w->Output().Export(kind, path), c.written);
            if (reader.joinable())
                reader.join();
            // The plan belongs to the window, which is shared by the cases, so it is taken back
            // before the next one.
            w->Output().SetWriteFault({});
            const QString text = QJsonDocument::fromJson(DialogTrace().constLast()).object()["text"].toString();
            if (c.written) {
                EXPECT_EQ(captions, QStringList({"File Saved"}));
            } else {
                EXPECT_EQ(captions, QStringList({"SYSTEM ERROR!"}));
                // The message names the full path and ends with the reason, so both parts are
                // checked without fixing the words between them.
                EXPECT_TRUE(text.contains(QFileInfo(path).absoluteFilePath()) && text.endsWith(c.reason))
                    << text.toStdString();
                EXPECT_EQ(FileBytes(path), QByteArray("old")) << "the old file is kept whole";
            }
            // Nothing else in the folder: no temporary file left, a link or FIFO still what it was.
            const QStringList after = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            // The dangling link must be followed, not replaced: the export creates the file the
            // link names, so the folder gains exactly "target.named" and "target" stays a link.
            if (was.isSymLink()) {
                EXPECT_TRUE(QFileInfo(path).isSymLink());
                EXPECT_EQ(after, QStringList({"target", "target.named"}));
                EXPECT_GT(QFileInfo(path + QStringLiteral(".named")).size(), 0);
            } else {
                EXPECT_EQ(after, before);
            }
            if (!piped.isEmpty() || (was.exists() && !was.isFile() && !was.isSymLink())) {
                EXPECT_FALSE(QFileInfo(path).isFile()) << "the FIFO was replaced by a file";
                // A PDF is known by its signature; for the text it is enough that more than 100
                // bytes came through the pipe.
                EXPECT_TRUE(kind == ExportKind::Pdf ? piped.startsWith("%PDF") : piped.size() > 100);
            }
            EXPECT_TRUE(w->Doc().IsModified()) << "the report stays open and modified";
        }
    }
    // An unmodified report closes without a save question, so the window can go without an answer
    // being prepared.
    w->Doc().SetModified(false);
}

TEST_F(ReportOutputWindow, CopyPutsTextAndHtmlOfTheSelectionAndCutDeletesItAfterItsQuestion)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("copy.rpx"), 4));
    ASSERT_NE(w, nullptr);
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // Nothing selected and no ctrl-selected row: the clipboard stays as it was.
    AnswerBoxes({"Yes"}, nullptr);
    // The separator is asked even though there is nothing to copy, which is why an answer is
    // prepared. That "Yes" is the comma the later copy uses.
    w->Output().Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // Rows count from 0, so rows 1 and 3 are S2 and S4. The last argument adds to the selection,
    // so the second click keeps the first row.
    w->Table().Click(w->Doc(), 1, false, true);
    w->Table().Click(w->Doc(), 3, false, true);
    w->Output().Copy(); // asked already: no box
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const ClipboardPayload expected = w->Output().RecordsPayload();
    EXPECT_EQ(data->text(), Q(expected.text));
    EXPECT_TRUE(data->text().startsWith(QStringLiteral("Sample ID      \t")));
    // Three line ends: the heading and two records, each ended by its own newline.
    EXPECT_EQ(data->text().count(u'\n'), 3);
    EXPECT_TRUE(data->text().contains(QStringLiteral("S4")));
    EXPECT_TRUE(data->html().contains(QStringLiteral("<td>S2</td>")));
    // The comma chosen at the first copy: S2's depth 1.0 reads "1,".
    EXPECT_TRUE(data->html().contains(QStringLiteral("<td>S2</td><td>1,</td>")));

    QStringList captions;
    AnswerBoxes({"OK"}, &captions);
    // Cut puts the records on the clipboard and then deletes them once the question is confirmed:
    // four rows become two, and S4 is still on the clipboard.
    w->Output().Cut();
    EXPECT_EQ(captions, QStringList({"DELETE SELECTED:"}));
    EXPECT_EQ(w->Table().RowCount(), 2);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("S4")));
}

TEST_F(ReportOutputWindow, APrintJobKeepsTheRowsOfItsStartAndThePdfHasItsPages)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("print.rpx"), 120));
    ASSERT_NE(w, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The job takes its rows now. The same printer is used for the later job, so a different page
    // count can come only from the records.
    const std::unique_ptr<ReportPrint> job = w->Output().StartJob(printer);
    const int pages = job->PageCount();
    ASSERT_GE(pages, 2);
    // A reading that arrives while the preview is open does not change the job.
    CMeasurement late;
    late.sampleId = u"LATE";
    // 200 more records on top of 120 are enough to need further pages. A job that read the live
    // store would therefore change its count, and the last check of the test confirms that the
    // report did grow.
    for (int i = 0; i < 200; ++i)
        w->Doc().store.AddRecord(late);
    w->ReportChanged();
    EXPECT_EQ(job->PageCount(), pages);

    QStringList captions;
    AnswerBoxes({"OK"}, &captions);
    const QString pdf = dir.filePath("print.pdf");
    ASSERT_TRUE(w->Output().Export(ExportKind::Pdf, pdf));
    EXPECT_EQ(captions, QStringList({"File Saved"}));
    const QByteArray bytes = FileBytes(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The PDF export starts from the present rows, so its pages match a job started now and not
    // the one held since before the readings came.
    EXPECT_EQ(PdfPages(bytes), w->Output().StartJob(printer)->PageCount());
    EXPECT_GT(PdfPages(bytes), pages);
}

TEST_F(ReportOutputWindow, StatisticsDialogShowsAndTracesTheSharedTexts)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("stats.rpx"), 4));
    ASSERT_NE(w, nullptr);
    QString average;
    // Runs while FullStatistics waits in its dialog. It keeps the first field ending in " SI", and
    // must press Close or the call below would not return.
    OnNextModal([&average](QWidget* dialog) {
        for (QLineEdit* box : dialog->findChildren<QLineEdit*>())
            if (box->text().endsWith(QStringLiteral(" SI")) && average.isEmpty())
                average = box->text();
        EXPECT_EQ(dialog->objectName(), QStringLiteral("dlg157"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Full Report Statistics"));
        dialog->findChild<QPushButton*>("Close")->click();
    });
    w->Output().FullStatistics();
    EXPECT_FALSE(average.isEmpty());
    const QJsonObject line = QJsonDocument::fromJson(DialogTrace().constLast()).object();
    EXPECT_EQ(line["caption"].toString(), QStringLiteral("Full Report Statistics"));
    QStringList lines;
    const TableFormat format = TableFormatOf(w->Doc(), -1);
    // The lines are computed again from the document with the shared functions, then joined with
    // newlines to match the trace's single text.
    for (const std::u16string& l : StatisticsLines(
             ComputeStatistics(StoreMeasurements(w->Doc()), StatisticsSettingsOf(w->Doc(), format))))
        lines << Q(l);
    EXPECT_EQ(line["text"].toString(), lines.join(u'\n'));
    EXPECT_TRUE(line["text"].toString().contains(QStringLiteral(" Number of Measurements: 4")));

    // The selection of nothing: the empty-set texts.
    OnNextModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("Close")->click(); });
    // No row was selected in this window, so the statistics run over an empty set and must give a
    // count of 0 and "Not Available" instead of failing.
    w->Output().SelectionStatistics();
    const QJsonObject empty = QJsonDocument::fromJson(DialogTrace().constLast()).object();
    EXPECT_EQ(empty["caption"].toString(), QStringLiteral("Selected Measurements Statistics"));
    EXPECT_TRUE(empty["text"].toString().startsWith(
        QStringLiteral(" Number of Measurements: 0\n Overall Testing Period: Not Available")));
}

TEST_F(ReportOutputWindow, EditPositionRefusesOutOfRangeValuesAndWritesTheRecord)
{
    CReportWindow* w = frame->OpenReport(MakeValueReport(dir.filePath("position.rpx"), 3));
    ASSERT_NE(w, nullptr);
    w->Table().PointRow(w->Doc(), 1);
    // The id is taken before the edit because the record is looked up by it afterwards, whatever
    // row it then stands in.
    const int64_t id = w->Table().IdAt(1);
    QString refusal;
    OnNextModal([&refusal](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Position details"));
        dialog->findChild<QLineEdit*>("positionDepth")->setText(QStringLiteral("-1"));
        // The answer is prepared before accept is called, since the refusal box opens inside
        // accept and holds it until answered.
        AnswerBox("OK", nullptr, &refusal);
        // The timers have the dialog as their context, so they are dropped if it goes away first.
        // The first try sends -1, below the allowed 0; after the box is answered, the second sends
        // 7.25 and 3 and closes the dialog.
        QTimer::singleShot(0, dialog, [dialog] {
            qobject_cast<QDialog*>(dialog)->accept();
            // Refused: still open. Now a good value.
            QTimer::singleShot(50, dialog, [dialog] {
                dialog->findChild<QLineEdit*>("positionDepth")->setText(QStringLiteral("7.25"));
                dialog->findChild<QLineEdit*>("positionX")->setText(QStringLiteral("3"));
                qobject_cast<QDialog*>(dialog)->accept();
            });
        });
    });
    // The menu's "Edit Position..." and a double click on a depth cell take this path.
    ViewCommands(w->Engine()).EditPosition(w->Table().cursor);
    // The checks from here on run after the dialog has closed. The refusal text proves that -1 was
    // turned down and did not reach the record.
    EXPECT_EQ(refusal, QStringLiteral("Please enter a number between 0 and 4294967295."));
    const CMeasurement* m = w->Doc().store.Lookup(id);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->z.ToDouble(), 7.25);
    EXPECT_DOUBLE_EQ(m->x.ToDouble(), 3.0);
    EXPECT_TRUE(w->Doc().IsModified());
}

} // namespace
