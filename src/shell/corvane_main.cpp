// corvane: the desktop application.
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "shell/MainWindow.h"
#include "shell/MeterHardware.h"
#include "shell/PrintPdfCommand.h"
#include "shell/SingleInstance.h"
#include "sim/PryneSimulation.h"
#include "sim/Signal.h"
#include "view/QtDialogs.h"

namespace
{

const char* const kUsage =
    "Usage: corvane [options] [FILE.rpx...]\n"
    "\n"
    "Records magnetic susceptibility readings from meters on serial ports and USB into reports.\n"
    "Report files named on the command line are opened; when the program already runs on this\n"
    "display, they are opened in its window instead.\n"
    "\n"
    "Options:\n"
    "  --simulate        start simulated meters inside the program (no hardware needed)\n"
    "  --port-dir DIR    find serial ports COM1...COM15 as entries of DIR (symlinks to devices)\n"
    "  --signal S, --fault F, --period 1|10, --measure-ms MS, --pryne-serial S,\n"
    "  --pryne-fault F, --pryne-uart A|B|C, --pryne-measure-ms MS\n"
    "                    with --simulate: what the simulated meters measure and do, as for\n"
    "                    corvane-sim (see corvane-sim --help); --fault STEP:KIND[:N] puts a\n"
    "                    fault at one step of an exchange (drop, corrupt, late, disconnect)\n"
    "  --print-pdf REPORT.rpx -o OUT.pdf\n"
    "                    print REPORT to OUT (A4, the program's own pages with \"Page k / N\"\n"
    "                    footers) without opening a window, and exit: 0 printed, 1 with the\n"
    "                    reason on standard error\n"
    "  --help            show this text and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Environment:\n"
    "  CORVANE_PORT_DIR  same as --port-dir\n";

struct Options {
    bool simulate = false;
    std::string portDir;
    SimulatedMetersConfig simulatedMeters;
    PryneSimulationConfig simulatedPryne;
    std::vector<std::string> files;
    std::string printPdf; // the report to print with --print-pdf
    std::string output;   // -o
};

// A device option of the simulator with its value: 1 taken, 0 not such an option, -1 a bad
// value (`error` says why). The number of simulated meters stays fixed.
int ParseSimulatorOption(const std::string& option, const std::string& value, Options& options,
                         std::string& error)
{
    if (option == "--signal") {
        const auto spec = SignalSpec::Parse(value, error);
        if (!spec)
            return -1;
        options.simulatedMeters.ozzel.signal = *spec;
        options.simulatedPryne.device.signal = *spec;
        return 1;
    }
    if (option == "--fault") {
        // A fault at one exchange step goes to the family of its step.
        if (const int taken = ApplyStepFaultOption(value, options.simulatedMeters.ozzel.steps,
                                                   options.simulatedPryne.device.steps, error))
            return taken;
    }
    if (const int taken = ParseOzzelSimOption(option, value, options.simulatedMeters.ozzel, error))
        return taken;
    if (option == "--pryne-rs232")
        return 0;
    return ParsePryneSimOption(option, value, options.simulatedPryne, error);
}

// Answers -1 to go on, or the exit code when the arguments already decided the outcome.
int ParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("corvane %s\n", CORVANE_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string error;
        const int simulatorOption = i + 1 < argc ? ParseSimulatorOption(arg, argv[i + 1], options, error) : 0;
        if (simulatorOption < 0) {
            std::fprintf(stderr, "corvane: %s\n", error.c_str());
            return 2;
        }
        if (std::strcmp(arg, "--simulate") == 0) {
            options.simulate = true;
        } else if (std::strcmp(arg, "--print-pdf") == 0 && i + 1 < argc) {
            options.printPdf = argv[++i];
        } else if ((std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) && i + 1 < argc) {
            options.output = argv[++i];
        } else if (std::strcmp(arg, "--port-dir") == 0 && i + 1 < argc) {
            options.portDir = argv[++i];
        } else if (simulatorOption > 0) {
            ++i;
        } else if (arg[0] == '-' && std::strncmp(arg, "-platform", 9) != 0) {
            std::fprintf(stderr, "corvane: unknown option '%s'\n\n%s", arg, kUsage);
            return 2;
        } else if (arg[0] != '-') {
            options.files.push_back(arg);
        }
    }
    if (!options.printPdf.empty() && options.output.empty()) {
        std::fprintf(stderr, "corvane: --print-pdf needs -o OUT.pdf\n");
        return 2;
    }
    return -1;
}

// A file name of the command line made absolute and cleaned of "." and ".." without passing
// through text, so a name that is not UTF-8 stays whole; kept as given when the working folder
// is gone.
std::string AbsoluteName(const std::string& file)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return error ? file : absolute.lexically_normal().native();
}

// SIGINT and SIGTERM end the program as closing its window does, so the simulated meters and
// their port directory are removed: the handler only writes a byte the event loop reads.
int g_quitPipe[2] = {-1, -1};

void OnQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[1], &byte, 1);
}

void QuitOnSignals(QApplication& app, const std::function<void()>& quit)
{
    if (::pipe(g_quitPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, quit);
    std::signal(SIGINT, OnQuitSignal);
    std::signal(SIGTERM, OnQuitSignal);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const int decided = ParseArguments(argc, argv, options);
    if (decided >= 0)
        return decided;

    // A batch print needs no screen.
    if (!options.printPdf.empty() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt took the user's locale for everything; numbers in files and cells are read and written
    // with '.', and the user's decimal mark comes from the number format, which asks itself.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setOrganizationName(QStringLiteral("Corvane by Veltrane Instrument Ltd."));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("corvane"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("corvane"),
                                                 QIcon(QStringLiteral(":/icons/corvane-128.png"))));

    if (!options.printPdf.empty())
        return PrintReportFileToPdf(options.printPdf, QString::fromLocal8Bit(options.output.c_str()), stderr);

    // The running instance has another working folder; names stay bytes, as they are opened.
    std::vector<std::string> files;
    for (const std::string& file : options.files)
        files.push_back(AbsoluteName(file));
    SingleInstance instance;
    if (instance.HandOver(files)) {
        if (files.empty())
            ShowMessageBox(nullptr,
                           u"Another Instance of this program is running. This instance will be closed!",
                           u"Second Instance!", MB_ICONNONE, MB_OK);
        return 0;
    }
    instance.Listen();

    // The meters outlive the windows: report windows let go of them as they close.
    MeterHardware::Options hardwareOptions;
    hardwareOptions.simulate = options.simulate;
    hardwareOptions.portDir = options.portDir;
    hardwareOptions.simulatedMeters = options.simulatedMeters;
    hardwareOptions.simulatedPryne = options.simulatedPryne.device;
    MeterHardware hardware(hardwareOptions);

    CMainFrame frame;
    QuitOnSignals(app, [&frame, &app] {
        // Closing takes the path of File > Exit, but nobody is there to answer: questions are
        // skipped, nothing is saved, and open dialogs are cancelled so that each report's engine
        // returns and its window can close. The program ends within 2 s regardless; exit(), not
        // quit(), which would ask the windows again.
        if (ProgramEnding())
            return;
        SetProgramEnding();
        QTimer::singleShot(2000, &app, [] { QCoreApplication::exit(0); });
        auto* retry = new QTimer(&app);
        retry->setInterval(50);
        QObject::connect(retry, &QTimer::timeout, &frame, [&frame] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
                return;
            }
            if (frame.close())
                QCoreApplication::exit(0);
        });
        retry->start();
    });
    QObject::connect(&instance, &SingleInstance::filesReceived, &frame,
                     [&frame](const std::vector<std::string>& received) {
                         for (const std::string& file : received)
                             frame.OpenReportFile(file);
                         frame.raise();
                         frame.activateWindow();
                     });
    // Without a window manager (a bare X server) maximising does nothing: fill the screen first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();

    frame.AttachHardware(&hardware);
    QString error;
    if (!hardware.Start(&error))
        QMessageBox::warning(&frame, QStringLiteral("HARDWARE ERROR"), error);
    else if (!hardware.SimulationText().isEmpty()) {
        frame.SetStatusNote(hardware.SimulationText());
        std::printf("corvane: %s\n", hardware.SimulationText().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // Nothing measured is lost: readings go to a run journal, and what a killed run left is
    // offered back before anything else opens.
    frame.EnableRunJournals();
    frame.OfferLeftRecoveries();
    // By the bytes the command line gave: a name need not be valid UTF-8.
    for (const std::string& file : options.files)
        frame.OpenReportFile(file);
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
