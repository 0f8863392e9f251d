// Opening report files by name from the command line's bytes, and files that are no reports:
// through the main window's open and through --print-pdf.
#include "ReportFixture.h"

#include <QFile>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/PrintPdfCommand.h"

using namespace report_fixture;

namespace {

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A report saved under `name` (bytes) in `dir`; its full name.
std::string SaveUnder(const QTemporaryDir& dir, const std::string& name)
{
    const QString made = MakeValueReport(dir.filePath("made.rpx"), 3);
    const std::string path = Bytes(dir.path()) + "/" + name;
    EXPECT_EQ(::rename(Bytes(made).c_str(), path.c_str()), 0);
    return path;
}

// What --print-pdf writes to standard error, and its exit code.
std::pair<int, std::string> PrintPdf(const std::string& report, const QString& pdf)
{
    FILE* err = std::tmpfile();
    const int code = PrintReportFileToPdf(report, pdf, err);
    std::rewind(err);
    std::string text;
    char chunk[512];
    while (const size_t n = std::fread(chunk, 1, sizeof chunk, err))
        text.append(chunk, n);
    std::fclose(err);
    return {code, text};
}

} // namespace

// A name that is not valid UTF-8 opens as the bytes name it, in a window and in a PDF.
TEST_F(WindowFixture, ANameThatIsNotUtf8Opens)
{
    const std::string path = SaveUnder(dir, "Bohrung \xE4\xFF.rpx"); // Latin-1 bytes
    CReportWindow* report = frame->OpenReportFile(path);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Doc().PathName(), path);
    EXPECT_EQ(report->Doc().store.Count(), 3);
    EXPECT_EQ(frame->OpenReportFile(path), report) << "the open window comes forward";
    EXPECT_EQ(frame->Reports().size(), 1);

    const QString pdf = dir.filePath("out.pdf");
    const auto [code, err] = PrintPdf(path, pdf);
    EXPECT_EQ(code, 0) << err;
    EXPECT_TRUE(QFile::exists(pdf));
}

// A FIFO is refused at once with the reason, where a blocking open would wait for a writer.
TEST_F(WindowFixture, AFifoIsNotAReportFile)
{
    const std::string fifo = Bytes(dir.filePath("pipe.rpx"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should a read wait after all, a writer that comes and goes sets it free.
    std::promise<void> finished;
    auto release = std::async(std::launch::async, [fifo, done = finished.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return false;
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    });

    const auto started = std::chrono::steady_clock::now();
    const auto [code, err] = PrintPdf(fifo, dir.filePath("none.pdf"));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "corvane: " + fifo + ": is not a report file\n");

    QString caption, text;
    AnswerBox("OK", &caption, &text);
    EXPECT_EQ(frame->OpenReportFile(fifo), nullptr);
    EXPECT_EQ(caption, "ARCHIVE LOAD ERROR!");
    EXPECT_TRUE(text.endsWith("was not opened: is not a report file.")) << text.toStdString();
    EXPECT_TRUE(frame->Reports().isEmpty());
    finished.set_value();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "a read waited on the FIFO";
    EXPECT_FALSE(release.get()) << "nothing was left reading the FIFO";
}
