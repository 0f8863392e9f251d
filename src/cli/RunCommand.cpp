// corvane-cli run: a report's measurement protocol against a meter, without a screen. The
// report view's engine runs as it does in the application, with the real switchboard and
// meter; the questions it asks are answered from a file of answers or automatically.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "acquisition/AcquisitionEngine.h"
#include "acquisition/EngineLoopHost.h"
#include "acquisition/EngineStandardRules.h"
#include "cli/AnswerFile.h"
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/PortSettingsOption.h"
#include "cli/ReportCommands.h"
#include "core/Vocabulary.h"
#include "link/LibusbBackend.h"
#include "link/PortMap.h"
#include "meters/MeterHost.h"
#include "meters/MeterList.h"
#include "meters/SwitchBoard.h"
#include "report/CorvaneDoc.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/ScriptedDialogs.h"
#include "runtime/WindowRegistry.h"

namespace {

const char* const kCommand = "corvane-cli run";

const std::string kUsage =
    std::string("Usage: corvane-cli run REPORT.rpx --meter I [options]\n"
                "\n"
                "Runs the report's measurement protocol against meter I, as 'Start Measurement' does in the\n"
                "report's window, and records the readings in the report.\n"
                "\n"
                "  --meter I            index of the meter in the search list (as 'meters scan' prints it)\n"
                "  --port-dir D         COM ports are the entries COM1 ... COM15 of D (as corvane-sim\n"
                "                       writes them); no other serial device is searched\n"
                "  --rs232 KIND         the meters searched on COM ports: ozzel, pryne, or none\n"
                "                       (default: the family of the report's meter, else ozzel)\n"
                "  --no-usb             do not search the USB bus\n"
                "A meter of another family than the report's is refused (exit code 1).\n") +
    kPortSettingsHelp +
    "  --answers FILE       answers to the run's questions, one a line (see below)\n"
    "  --auto PATTERN       confirm every prompt; a record name asked for is PATTERN (a '#' in\n"
    "                       it becomes 1, 2, ...); with --answers, the file answers first\n"
    "  --cycles N           run N cycles instead of the report's number (the report keeps\n"
    "                       its own)\n"
    "  --save               save the report in place when the run ends (atomically)\n"
    "  -o, --output OUT     save the report as OUT.rpx instead\n"
    "While it runs, every reading is kept in the report's run journal; after a kill,\n"
    "'corvane-cli report recover REPORT.rpx' rebuilds the report with them.\n"
    "\n"
    "Answer file lines ('#' starts a comment):\n"
    "  prompt next [ID] | prompt repeat [ID] | prompt cancel   the next prompt (a name question\n"
    "                       of the run is a prompt too: 'prompt next NAME')\n"
    "  box ok|cancel|yes|no|abort|retry|ignore                  the next message box\n"
    "  number VALUE         the next sample value question\n"
    "  text TEXT | text cancel, select N | select cancel, later yes|no\n"
    "Without an answer left, a prompt is cancelled and a message box answers OK.\n"
    "\n"
    "Output, one line each, tab-separated:\n"
    "  reading  <n> <blank|sample|refused> <name> <raw value> <UTC time>\n"
    "  message  <caption> <text>          a message the run showed\n"
    "  cycle    <k> <records>             a cycle was corrected; its records follow:\n"
    "  record   <id> <name> <raw value> <corrected value>\n"
    "  saved    <path>\n"
    "A run that pauses to resolve repeated measurements is not resumed: its readings are\n"
    "corrected as they stand when it ends. SIGINT or SIGTERM stops the run the same way: the\n"
    "reading under way ends, the report is saved when asked, and the program exits.\n"
    "Exit codes: 0 the run ended without a hardware or acquisition error, 1 otherwise (the\n"
    "report is still saved when asked), 2 bad usage.\n";

// The only state the signal handler shares with the run. It is atomic because a signal can arrive
// at any point while the main code reads it.
std::atomic<bool> g_stop{false};

// Only sets the flag, since little else is allowed inside a signal handler. The wait loops in
// RunSession::Search and RunRunCommand notice it and do the real stopping.
extern "C" void OnRunStopSignal(int)
{
    g_stop.store(true);
}

// Eight significant digits without trailing zeros: 0.000123456789 prints as 0.00012345679.
std::string Number(const CGreat& value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8g", value.ToDouble());
    return text;
}

// The "Z" is fixed text and no conversion takes place, so t must already be in UTC.
std::string IsoTime(const SystemTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.milliseconds);
    return text;
}

// Newlines of a message as the two characters "\n", so each message stays one line.
std::string OneLine(const std::u16string& text)
{
    // Works on UTF-8 bytes, which is possible because the bytes of a multi-byte character never
    // equal an ASCII one. A carriage return is dropped, so a CR LF pair gives a single "\n". A tab
    // becomes a space, as tabs separate the fields of an output line.
    std::string out;
    for (const char c : Utf8(text)) {
        if (c == '\r')
            continue;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// Accepts a decimal number from 0 to hi that fills the whole text: "12x" fails because end stops
// at the "x", and the empty text has its own test because strtoll would leave end at its
// terminator. A number too large for long long comes back as the largest one and fails against the
// limits used here. The variable out is written even when the result is false.
bool ParseIndex(const std::string& text, long long hi, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= 0 && out <= hi;
}

// The loop, the windows, the switchboard and its host of one run.
class RunSession {
public:
    RunSession() : windows_(loop_), board_(windows_), host_(loop_, windows_, board_) {}
    // The host is stopped before the board is shut down, since the host was built on the board.
    // The port map belongs to the whole process, so a directory set by Configure is taken back
    // last, and this also happens when the run returns early.
    ~RunSession()
    {
        host_.Stop();
        board_.ExitInstance();
        if (restorePortMap_) {
            PortMap::Process().SetPortDirectory(previousPortDir_);
            PortMap::Process().SetEnumerateDevices(true);
        }
    }

    // Searches as 'meters' does: COM ports for the --rs232 kind (by default the report's
    // family) and the USB bus unless --no-usb.
    void Configure(const CliOptions& options, const std::string& rs232Kind)
    {
        SearchOptions search;
        search.rs232Kind = rs232Kind == "pryne" ? 1 : 0;
        search.searchRs232 = rs232Kind != "none";
        search.searchUsb = !options.Has("no-usb");
        // The old directory is noted before it is replaced, and the flag tells the destructor to
        // put it back. Device enumeration is switched off so that only the ports in the given
        // directory are found.
        if (const auto dir = options.Value("port-dir")) {
            PortMap& map = PortMap::Process();
            previousPortDir_ = map.PortDirectory();
            map.SetPortDirectory(*dir);
            map.SetEnumerateDevices(false);
            restorePortMap_ = true;
        }
        if (search.searchUsb)
            board_.SetUsbBackend(std::make_shared<LibusbBackend>());
        std::string error; // the values were checked before the run started
        ApplyPortSettings(options.Values("port-settings"), board_, error);
        // Must run before Search, which starts the host and the search for meters.
        board_.SetSearchOptions(search);
    }

    // Dispatches the loop until the search has finished, a stop signal has come or 30 seconds have
    // passed. A stop also gives false, but without a message, because the user asked for it.
    bool Search(std::ostream& err)
    {
        if (!host_.Start() || !host_.FindMeters()) {
            err << kCommand << ": the search could not be started\n";
            return false;
        }
        if (!loop_.RunUntil([&] { return host_.SearchFinished() || g_stop.load(); },
                            std::chrono::seconds(30))) {
            err << kCommand << ": the search did not end\n";
            return false;
        }
        return !g_stop.load();
    }

    // The meter's description once its own window has released it; false when it is not listed.
    bool WaitFree(int64_t index, structMeterInfo& info)
    {
        // Takes a new snapshot on each try, since the meter list and the owner can change while
        // the loop runs. The info is filled in even on a try that finds the meter still owned, so
        // the caller may use it only after a true result.
        auto free = [&] {
            const BoardSnapshot s = board_.Snapshot();
            if (static_cast<size_t>(index) >= s.meters.size())
                return false;
            info = s.meters[static_cast<size_t>(index)];
            return info.owner == 0;
        };
        // Gives up after 5 seconds, which covers both an index that is not listed and a meter that
        // stays in use.
        return loop_.RunUntil(free, std::chrono::seconds(5));
    }

    HeadlessLoop& Loop() { return loop_; }
    WindowRegistry& Windows() { return windows_; }
    CSwitchBoard& Board() { return board_; }

private:
    HeadlessLoop loop_;
    WindowRegistry windows_;
    CSwitchBoard board_;
    MeterHost host_;
    bool restorePortMap_ = false;
    std::string previousPortDir_;
};

// The meter family a report was made for, from its meter label ("Ozzel Meter Via ..."); the
// file keeps only the link. -1 when the label names none.
int64_t ReportMeterFamily(const CCorvaneDoc& doc)
{
    for (int64_t family : {int64_t{1}, int64_t{2}}) {
        const std::u16string name = DeviceFamilyText(family);
        // An empty name would match every label, because comparing zero characters always
        // succeeds, hence the test for it.
        if (!name.empty() && doc.meterName.compare(0, name.size(), name) == 0)
            return family;
    }
    return -1;
}

// Some failures are recognised by their caption alone, whatever their icon, so these strings must
// equal the captions the run shows. A match makes the exit code 1.
bool IsFailure(const ScriptedDialogs::Shown& shown)
{
    return shown.icon == MB_ICONERROR || shown.caption == u"HARDWARE ERROR" ||
           shown.caption == u"ACQUISITION ERROR!";
}

} // namespace

// Runs in a fixed order: check all options, load the report, search for the meter, compare
// families, build the engine, run, correct what is left, then save. Option errors are found before
// the report is loaded or a device is touched. The many early returns rely on destructors to put
// back the signal handlers and the port map.
int RunRunCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kUsage;
        return 0;
    }
    CliOptions options;
    std::string error;
    const std::vector<CliOptionSpec> specs = {
        {"meter", 'm', true}, {"port-dir", 0, true}, {"answers", 0, true},  {"auto", 0, true},
        {"cycles", 0, true},  {"save", 0, false},    {"output", 'o', true}, {"port-settings", 0, true, true},
        {"rs232", 0, true},   {"no-usb", 0, false},
    };
    if (!options.Parse(args, specs, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "one report file REPORT.rpx is needed", err);
    const std::string path = options.Positional().front();
    long long meterIndex = -1;
    const auto meter = options.Value("meter");
    if (!meter)
        return UsageError(kCommand, "--meter I is required (I = index from 'meters scan')", err);
    if (!ParseIndex(*meter, 0xFFFF, meterIndex))
        return UsageError(kCommand, "option '--meter' takes an index from 0 to 65535, not '" + *meter + "'", err);
    // Zero means that the option was not given, which is why 0 itself is refused as a value.
    long long cycles = 0;
    if (const auto text = options.Value("cycles")) {
        if (!ParseIndex(*text, 2147483647, cycles) || cycles < 1)
            return UsageError(kCommand, "option '--cycles' takes a number from 1, not '" + *text + "'", err);
    }
    // The parsed entry is thrown away: this pass only finds bad values early, so that
    // RunSession::Configure can apply them later without checking the error.
    for (const std::string& text : options.Values("port-settings")) {
        structMeterInfo entry;
        if (!ParsePortSettings(text, entry, error))
            return UsageError(kCommand, error, err);
    }
    // Stays empty when the option is absent; the kind is then chosen from the report's meter
    // family once the report has loaded.
    std::string rs232Kind;
    if (options.Has("rs232") && !options.Choice("rs232", {"ozzel", "pryne", "none"}, "", rs232Kind, error))
        return UsageError(kCommand, error, err);
    if (const auto dir = options.Value("port-dir")) {
        if (const std::string problem = PortDirectoryProblem(*dir); !problem.empty())
            return UsageError(kCommand, problem, err);
    }
    // An empty name would leave savePath empty, which further down means that no save was asked
    // for.
    if (const auto output = options.Value("output"); output && output->empty())
        return UsageError(kCommand, "option '--output' needs a file name, not ''", err);
    if (options.Has("save") && options.Has("output"))
        return UsageError(kCommand, "--save and --output exclude each other", err);
    // Empty means that the readings are not to be saved; otherwise it is the report's own path or
    // the one from --output.
    std::string savePath;
    if (options.Has("save"))
        savePath = path;
    if (const auto output = options.Value("output"))
        savePath = *output;

    ScriptedDialogs dialogs;
    // Without answers a prompt is cancelled: an unattended run never guesses a step.
    dialogs.SetPromptHandler([](NextMeasPrompt& prompt) { prompt.result = kPromptCancel; });
    if (const auto file = options.Value("answers")) {
        if (!LoadAnswerFile(*file, dialogs, error)) {
            err << kCommand << ": " << error << "\n";
            return 2;
        }
    }
    if (const auto pattern = options.Value("auto"))
        SetAutomaticAnswers(dialogs, *pattern);
    // Once set it stays set, so one failure shown at any time gives exit code 1 even if later
    // cycles succeed and the report is saved.
    bool failed = false;
    dialogs.onShown = [&](const ScriptedDialogs::Shown& shown) {
        out << "message\t" << OneLine(shown.caption) << "\t" << OneLine(shown.text) << "\n";
        failed = failed || IsFailure(shown);
    };

    CCorvaneDoc doc;
    if (!LoadReportForCommand(kCommand, path, doc, err))
        return 1;
    // Every reading goes to the report's run journal first: a killed run loses none of them
    // ('corvane-cli report recover').
    doc.EnableJournal();
    if (doc.meterName == u"Manual Entry") {
        err << kCommand << ": " << path << ": the report is entered by hand (Manual Entry)\n";
        return 1;
    }
    // --cycles changes this run only: the report keeps its own number of cycles.
    const int64_t reportCycles = doc.cycles;
    if (cycles > 0)
        doc.cycles = cycles;

    const int64_t reportFamily = ReportMeterFamily(doc);
    // Only family 2 selects "pryne"; family 1 and an unknown family (-1) both search for "ozzel".
    if (rs232Kind.empty())
        rs232Kind = reportFamily == 2 ? "pryne" : "ozzel";
    RunSession session;
    session.Configure(options, rs232Kind);
    // Cleared before the handlers are installed, so that a signal arriving from then on is not
    // lost.
    g_stop.store(false);
    auto previousInt = std::signal(SIGINT, OnRunStopSignal);
    auto previousTerm = std::signal(SIGTERM, OnRunStopSignal);
    // Declared after session and therefore destroyed before it: the earlier handlers are back in
    // place by the time the session shuts down, and on every return path.
    struct RestoreSignals {
        decltype(previousInt) i;
        decltype(previousTerm) t;
        ~RestoreSignals()
        {
            std::signal(SIGINT, i);
            std::signal(SIGTERM, t);
        }
    } restore{previousInt, previousTerm};

    if (!session.Search(err))
        return 1;
    structMeterInfo info;
    if (!session.WaitFree(meterIndex, info)) {
        err << kCommand << ": meter " << meterIndex << " was not found or is in use\n";
        return 1;
    }
    // Skipped when the report's label names no family, since there is nothing to compare with.
    if (reportFamily > 0 && info.family != reportFamily) {
        // As the hardware settings refuse a meter of the other family for a report.
        err << kCommand << ": " << Utf8(kIncompatibleCaption) << " "
            << "The current hardware is '" << Utf8(LinkText(doc.storedMeterInfo.link))
            << "' type. The '" << Utf8(LinkText(info.link))
            << "' device type can not be selected at this stage.\n";
        return 1;
    }
    // Set before the engine is built on doc; further down, the run waits until the engine's own
    // meterIndex has this value.
    doc.storedMeterIndex = meterIndex;

    // The order matters: the engine needs the host, and the rules need the engine's state. The
    // host is attached only when the engine has its rules.
    EngineLoopHost host(session.Loop(), session.Windows(), session.Board());
    AcquisitionEngine engine(doc, host, dialogs);
    EngineStandardRules rules(doc, engine.State(), dialogs);
    engine.SetRules(&rules);
    host.Attach(engine);
    int readings = 0;
    int cycleCount = 0;
    AcquisitionEngine::Observer observer;
    // The counter also advances for refused readings, so the numbers have no gaps. A blank-like
    // code is printed as "blank" whether or not the record was stored. The flush lets a program
    // reading the output see each line at once.
    observer.reading = [&](const CMeasurement& record, bool stored) {
        const bool blank = IsBlankLike(record.protocolCode);
        out << "reading\t" << ++readings << "\t" << (blank ? "blank" : stored ? "sample" : "refused")
            << "\t" << Utf8(record.sampleId) << "\t" << Number(record.rawValue) << "\t"
            << IsoTime(record.timestamp) << "\n";
        out.flush();
    };
    observer.cycleProcessed = [&](const std::vector<CMeasurement>& corrected) {
        out << "cycle\t" << ++cycleCount << "\t" << corrected.size() << "\n";
        for (const CMeasurement& m : corrected)
            out << "record\t" << m.measurementId << "\t" << Utf8(m.sampleId) << "\t"
                << Number(m.rawValue) << "\t" << Number(m.value) << "\n";
        out.flush();
    };
    engine.SetObserver(observer);

    // The meter is taken over while the loop dispatches, so the code waits up to 5 seconds for it
    // and then tests the index again, as the wait may have timed out.
    engine.OnFirstShow();
    session.Loop().RunUntil([&] { return engine.State().meterIndex == meterIndex; },
                            std::chrono::seconds(5));
    if (engine.State().meterIndex != meterIndex) {
        err << kCommand << ": meter " << meterIndex << " did not become the report's meter\n";
        return 1;
    }
    // The label of the start button serves as the test for readiness: any other text means that a
    // measurement cannot be started now.
    if (engine.Buttons().start.label != u"Start Measurement") {
        err << kCommand << ": meter " << meterIndex << " cannot measure (status "
            << engine.State().meterInfo.status << ")\n";
        return 1;
    }
    engine.StartMeasurement();
    // Both parts are needed: the run may no longer be active while the sequencer is still
    // finishing its last step.
    auto ended = [&] {
        return !engine.State().runActive && engine.State().sequencer.engineState == kEngineIdle;
    };
    // Until a stop signal; then the run is stopped and the loop goes on dispatching (the
    // stop flag must no longer end each turn at once) until the engine is idle: the reading
    // under way finishes or times out within a few seconds.
    while (!g_stop.load() && !ended())
        session.Loop().RunUntil([&] { return g_stop.load() || ended(); }, std::chrono::seconds(1));
    // Reached with a run still going only after a stop signal; a run that ended by itself skips
    // this.
    if (!ended()) {
        engine.StopMeasurement();
        if (!session.Loop().RunUntil(ended, std::chrono::seconds(15)))
            err << kCommand << ": the run did not stop in time; the readings taken are kept\n";
    }
    if (engine.HasKeptCycle()) {
        // The run paused to resolve repeated measurements and nobody will resume it here.
        err << kCommand
            << ": the run paused for repeated measurements; the readings taken are "
               "corrected as they stand\n";
        // Comes before the detach and the save, so that the corrected records are part of the
        // saved report.
        engine.ProcessKeptCycle();
    }
    host.Detach();
    // Must happen before SaveReport: with 3 cycles in the report and --cycles 1, the saved file
    // still says 3.
    doc.cycles = reportCycles;

    if (!savePath.empty()) {
        // A failed save returns before the "saved" line, so that line appears only for a file that
        // was written. The reason is printed only if the document has one.
        if (!doc.SaveReport(savePath, dialogs)) {
            if (!doc.LastSaveError().empty())
                err << kCommand << ": " << savePath << ": " << doc.LastSaveError() << "\n";
            return 1;
        }
        out << "saved\t" << savePath << "\n";
    } else {
        doc.EndJournal(); // not asked to keep the readings
    }
    out.flush();
    return failed ? 1 : 0;
}
