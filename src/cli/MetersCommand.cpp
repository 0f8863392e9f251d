// corvane-cli meters: find meters, read and zero them through the real switchboard, without a
// screen. Also the headless logger of field scripts (--count 0 reads until stopped).
#include "cli/CliOptions.h"
#include "cli/Commands.h"
#include "cli/PortSettingsOption.h"
#include "core/Utf8Text.h"
#include "core/ConnectionErrors.h"
#include "core/Measurement.h"
#include "core/MeterTexts.h"
#include "link/Connection.h"
#include "link/LibusbBackend.h"
#include "link/PortMap.h"
#include "meters/MeasureRequest.h"
#include "meters/MeterHost.h"
#include "meters/SwitchBoard.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/WindowRegistry.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

// The defaults quoted here are set elsewhere: period 1000, count 1 and tsv in RunMetersCommand,
// ozzel in MetersSession::Configure. Change them together.
const std::string kUsage =
    std::string(
        "Usage: corvane-cli meters <scan|info|read|zero> [options]\n"
        "\n"
        "  scan                 search the COM ports (and USB) and print the meters found, one line\n"
        "                       each: <index>\\t<label>\\t<status>\n"
        "  info --meter I       print the description of meter I (after a search): one\n"
        "                       KEY<TAB>VALUE line each for label, status, family, link, port,\n"
        "                       id, model, serial, hardware, software, loader, technician, and\n"
        "                       for a meter on a COM port its line settings (line\\t1200,7,N,2)\n"
        "  read --meter I       take readings from meter I; one line per reading\n"
        "  zero --meter I       zero meter I\n"
        "\n"
        "Search options (every command searches first):\n"
        "  --port-dir D         COM ports are the entries COM1 ... COM15 of D (as corvane-sim\n"
        "                       writes them); no other serial device is searched\n"
        "  --rs232 KIND         ozzel (default), pryne, or none (no COM port is searched)\n"
        "  --no-usb             do not search the USB bus\n"
        "  --port N             search only COM N\n"
        "  --simulate           search simulated meters started inside this process (two Ozzel\n"
        "                       meters, as corvane-sim --ozzel 2, and one multi-frequency meter\n"
        "                       on a simulated USB bus) instead of the system's ports\n"
        "  --signal S, --fault F  the simulated meters' signal and fault (see corvane-sim --help)\n") +
    kPortSettingsHelp +
    "\n"
    "Reading options:\n"
    "  --meter I            index of the meter in the scan list (0 = first)\n"
    "  --period MS          measuring period in milliseconds (default 1000); it must match the\n"
    "                       meter's period switch (1000 or 10000 for an Ozzel meter)\n"
    "  --count N            number of readings (default 1); 0 reads until SIGINT or SIGTERM\n"
    "  --format F           tsv (default): <n>\\t<value in SI>\\t<UTC time>\n"
    "                       json: one object a line: {\"n\":1,\"value\":0.00123,\"unit\":\"SI\",\n"
    "                       \"time\":\"2026-01-02T03:04:05.678Z\"}\n"
    "\n"
    "Exit codes: 0 success, 1 failure (the connection error text is printed), 2 bad usage.\n";

// Shared by the signal handler, which sets it, and the search wait and reading loop, which poll
// it. It belongs to the process, so RunMetersCommand clears it at the start of a run.
std::atomic<bool> g_stop{false};

// Very little is allowed inside a signal handler, so it just sets the flag; the loops notice it
// and leave by the normal path, with the meter released and the session closed.
extern "C" void OnStopSignal(int)
{
    g_stop.store(true);
}


// Strips spaces only, not tabs or line ends, and a text of nothing but spaces becomes empty.
std::string Trim(std::string text)
{
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(' ');
    return text.substr(begin, end - begin + 1);
}

// The fields are printed as they stand, with no time zone conversion, so the closing Z is right
// only for a timestamp already in UTC.
std::string IsoTime(const SystemTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.milliseconds);
    return text;
}

// The classic locale keeps the decimal point a '.' and leaves out digit grouping whatever the
// global locale is. The precision counts significant digits: 0.0012345678912 becomes
// "0.0012345679".
std::string NumberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(8) << value;
    return out.str();
}

// One reading as a JSON line. The value keeps the eight digits the TSV lines show; a reading
// that is not a number is null rather than text no JSON reader takes.
std::string ReadingJson(long long n, const std::string& value, const std::string& time)
{
    // The ordered type writes the keys in the order they are added, which matches the usage text;
    // plain json would sort them by name.
    nlohmann::ordered_json line;
    line["n"] = n;
    // from_chars leaves number alone when it finds no number, so starting from NAN makes
    // unreadable text end up as null, just like "nan" and "inf".
    double number = NAN;
    std::from_chars(value.data(), value.data() + value.size(), number);
    line["value"] = std::isfinite(number) ? nlohmann::ordered_json(number) : nlohmann::ordered_json(nullptr);
    line["unit"] = "SI";
    line["time"] = time;
    return line.dump();
}

// stoll throws on text without a number and on overflow, both caught below, and used reveals
// trailing characters as in "5x". The number is stored before the range check, so out may have
// changed even when the answer is false.
bool ParseCount(const std::string& text, long long lo, long long hi, long long& out)
{
    try {
        size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= lo && out <= hi;
    } catch (...) {
        return false;
    }
}

// Everything a meters command runs on: the loop, the windows, the switchboard and its host.
class MetersSession {
public:
    // Job's own result for a reply that brought no request back; CodeText words it before the
    // connection error table is consulted.
    static constexpr int kBoardRefused = -2;

    explicit MetersSession(std::ostream& err) : err_(err), windows_(loop_), board_(windows_), host_(loop_, windows_, board_) {}
    // The order matters: the window goes first because its handler points into this object, then
    // the host and the board stop, and only then are the simulated meters destroyed, whose USB
    // backend the board was given.
    ~MetersSession()
    {
        if (requester_)
            windows_.Unregister(requester_);
        host_.Stop();
        board_.ExitInstance();
        sims_.reset();
        // The port map is shared by the whole process, so the folder set by Configure must not
        // outlive the session.
        if (restorePortMap_) {
            PortMap::Process().SetPortDirectory(previousPortDir_);
            PortMap::Process().SetEnumerateDevices(true);
        }
    }

    // Turns the options into search settings, a USB backend and a port map; call it before Search.
    // After false, UsageError tells a bad option (exit code 2) from a simulation that did not
    // start (exit code 1).
    bool Configure(const CliOptions& options)
    {
        SearchOptions search;
        std::string kind, error;
        if (!options.Choice("rs232", {"ozzel", "pryne", "none"}, "ozzel", kind, error)) {
            err_ << "corvane-cli meters: " << error << "\n";
            usageError_ = true;
            return false;
        }
        // "none" also yields kind 0, the same as ozzel; the flag on the next line is what turns
        // the COM search off.
        search.rs232Kind = kind == "pryne" ? 1 : 0;
        search.searchRs232 = kind != "none";
        search.searchUsb = !options.Has("no-usb");
        if (const auto port = options.Value("port")) {
            long long n = 0;
            // The range check is also what makes the later cast to uint16_t lossless.
            if (!ParseCount(*port, 1, 15, n)) {
                err_ << "corvane-cli meters: --port takes a COM number from 1 to 15\n";
                usageError_ = true;
                return false;
            }
            search.portLimit = static_cast<uint16_t>(n);
        }
        // --signal and --fault are read in this branch only, and --port-dir in the other one, so
        // --simulate leaves the process's port map settings alone here.
        if (options.Has("simulate")) {
            SimulatedMetersConfig config;
            if (const auto text = options.Value("signal")) {
                const auto spec = SignalSpec::Parse(*text, error);
                if (!spec) {
                    err_ << "corvane-cli meters: " << error << "\n";
                    usageError_ = true;
                    return false;
                }
                config.ozzel.signal = *spec;
            }
            if (const auto fault = options.Value("fault")) {
                if (!config.ozzel.faults.Apply(*fault, error)) {
                    err_ << "corvane-cli meters: " << error << "\n";
                    usageError_ = true;
                    return false;
                }
            }
            PryneSimulationConfig pryne;
            pryne.usbCount = 1; // a multi-frequency meter on a simulated USB bus
            // The multi-frequency meter gets the same signal as the Ozzel meters, while the faults
            // stay in the Ozzel configuration.
            pryne.device.signal = config.ozzel.signal;
            sims_ = SimulatedMeters::Start(config, &error);
            // The null test must come first, as the second call dereferences sims_. A failure here
            // is no usage error, so usageError_ stays false.
            if (!sims_ || !StartPryneSimulation(*sims_, pryne, &error)) {
                err_ << "corvane-cli meters: " << error << "\n";
                return false;
            }
            board_.SetUsbBackend(sims_->usbBackend);
        } else {
            if (const auto dir = options.Value("port-dir")) {
                PortMap& map = PortMap::Process();
                // The old folder has to be read before it is replaced; restorePortMap_ then tells
                // the destructor that there is something to put back.
                previousPortDir_ = map.PortDirectory();
                map.SetPortDirectory(*dir);
                map.SetEnumerateDevices(false);
                restorePortMap_ = true;
            }
            // With --no-usb no libusb backend is even created.
            if (search.searchUsb)
                board_.SetUsbBackend(std::make_shared<LibusbBackend>());
        }
        if (!ApplyPortSettings(options.Values("port-settings"), board_, error)) {
            err_ << "corvane-cli meters: " << error << "\n";
            usageError_ = true;
            return false;
        }
        board_.SetSearchOptions(search);
        return true;
    }

    bool UsageError() const { return usageError_; }

    // Runs a whole search; false (with a message) when it did not end in time.
    bool Search()
    {
        // The host has to be running before it is asked to search, and the short circuit skips
        // FindMeters when Start fails. The 40 ticks named below make 12 s, so the 30 s limit
        // leaves ample room.
        if (!host_.Start() || !host_.FindMeters()) {
            err_ << "corvane-cli meters: the search could not be started\n";
            return false;
        }
        // A search ends after at most 40 ticks of 300 ms.
        if (!loop_.RunUntil([&] { return host_.SearchFinished() || g_stop.load(); }, std::chrono::seconds(30))) {
            err_ << "corvane-cli meters: the search did not end\n";
            return false;
        }
        // A stop signal also ends the wait above. The answer is then false with no message, and
        // the command exits with 1.
        return !g_stop.load();
    }

    BoardSnapshot Snapshot() const { return board_.Snapshot(); }

    // Reserves meter `index` for this command's own window, once its window has released it.
    bool Reserve(int64_t index)
    {
        // The handler leaves the reply in members that Job clears before posting and reads after
        // waiting. Take hands the request over to this session; it may be null, which Job treats
        // as a refusal. The window stays registered until the destructor.
        requester_ = windows_.Register([this](Message& message) {
            if (message.id == Msg(ReportViewMsg::WM_METER_REPLY)) {
                replied_ = true;
                replyWord_ = message.w;
                reply_ = message.payload.Take<MeasureRequest>();
            }
            return int64_t{0};
        });
        // A fresh snapshot is taken on each call because the owner changes while the loop runs. An
        // index beyond the current list counts as not owned by anybody asked about, so the wait
        // goes on instead of reading past the end.
        auto ownerIs = [&](int64_t owner) {
            const BoardSnapshot s = board_.Snapshot();
            return static_cast<size_t>(index) < s.meters.size() &&
                   static_cast<int64_t>(s.meters[static_cast<size_t>(index)].owner) == owner;
        };
        // The outcome of this wait is deliberately not tested: if the meter still has an owner
        // after 5 s, the reservation is posted anyway and the second wait decides.
        loop_.RunUntil([&] { return ownerIs(0); }, std::chrono::seconds(5));
        // Posting answers nothing by itself; success shows when the board lists this window's word
        // as the meter's owner.
        board_.Post(Message(SwitchboardMsg::WM_SB_RESERVE_METER, index, requester_.Word()));
        if (!loop_.RunUntil([&] { return ownerIs(requester_.Word()); }, std::chrono::seconds(5))) {
            err_ << "corvane-cli meters: meter " << index << " is in use\n";
            return false;
        }
        return true;
    }

    // Uses the window word that Reserve registered, so it belongs after Reserve. It posts the
    // message and does not wait for the owner to change.
    void Release(int64_t index)
    {
        board_.Post(Message(SwitchboardMsg::WM_SB_RELEASE_METER, index, requester_.Word()));
    }

    // One job; answers the reply code (0 success) and the request that came back.
    int Job(int64_t index, int64_t command, int64_t periodMs, std::unique_ptr<MeasureRequest>& back)
    {
        // The request carries the window the reply should go to; ownership passes to the message
        // and comes back with the reply.
        auto request = std::make_unique<MeasureRequest>();
        request->requester = requester_;
        request->command = command;
        request->durationMs = periodMs;
        // Without this reset the reply to the previous job would end the wait at once and its
        // readings would be taken for new ones.
        replied_ = false;
        reply_.reset();
        board_.Post(Message(SwitchboardMsg::WM_SB_MEASURE, index, 0, Payload(std::move(request))));
        // The meter needs at most 1.2 x period + 500 ms and 500 ms for the bytes.
        const auto bound = std::chrono::milliseconds(2 * (periodMs * 12 / 10 + 1000) + 2000);
        // For a period of 1000 ms the bound is 2 x (1200 + 1000) + 2000 = 6400 ms, for 10000 ms it
        // is 28000 ms. The wait does not look at g_stop, so a stop signal takes effect after the
        // reply or the bound.
        if (!loop_.RunUntil([&] { return replied_; }, bound))
            return ConnectionError::kDeviceNotResponding;
        back = std::move(reply_);
        if (!back) // the board answered with its state: a search runs or the list changed
            return kBoardRefused;
        // The low word of the reply word holds the result code, with 0 for success.
        return LowWord(replyWord_);
    }

private:
    std::ostream& err_;
    // Members are built in this order and destroyed in reverse. The windows need the loop, the
    // board needs the windows and the host needs all three, so moving a line would hand out
    // references to objects not yet built.
    HeadlessLoop loop_;
    WindowRegistry windows_;
    CSwitchBoard board_;
    MeterHost host_;
    std::unique_ptr<SimulatedMeters> sims_;
    bool restorePortMap_ = false;
    bool usageError_ = false;
    // Meaningful only while restorePortMap_ is true.
    std::string previousPortDir_;
    // Empty until Reserve registers the window; scan and info never do, which is why the
    // destructor tests it.
    WindowHandle requester_;
    // Kept apart from reply_ because a reply can arrive without a request in it.
    bool replied_ = false;
    int64_t replyWord_ = 0;
    std::unique_ptr<MeasureRequest> reply_;
};

// Two codes get wording of their own here; the rest come from the connection error table.
std::string CodeText(int code)
{
    if (code == MetersSession::kBoardRefused)
        return "the switchboard is searching or the meter list changed; scan again";
    if (code == 5)
        return "the meter is reserved by another window";
    return Utf8(ConnectionErrorText(code));
}

// One key and its value per line, except status, which has two fields after the key: the number
// and its text.
void PrintInfo(const structMeterInfo& info, std::ostream& out)
{
    out << "label\t" << Utf8(MeterLabel(info.family, info.link, info.port, info.meterId)) << "\n"
        << "status\t" << info.status << "\t" << Trim(Utf8(MeterStatusText(info.status))) << "\n"
        << "family\t" << info.family << "\nlink\t" << info.link << "\nport\t" << info.port << "\n"
        << "id\t" << info.meterId << "\n"
        << "model\t" << Utf8(info.model) << "\nserial\t" << Utf8(info.serialNumber) << "\n"
        << "hardware\t" << Utf8(info.hardwareVersion) << "\nsoftware\t" << Utf8(info.softwareVersion) << "\n"
        << "loader\t" << Utf8(info.loaderVersion) << "\ntechnician\t" << Utf8(info.technician) << "\n";
    // Link 0 is a meter on a COM port, the one kind that has line settings.
    if (info.link == 0)
        out << "line\t" << PortSettingsText(info) << "\n";
}

} // namespace

// Checks the command line before a session exists, so bad usage costs no search. Then a single
// session searches and carries out the action, and its result becomes the exit code.
int RunMetersCommand(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    // A call without arguments is bad usage, so the text goes to err with code 2; a request for
    // help gets it on out with code 0.
    if (args.empty() || WantsHelp(args)) {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string action = args.front();
    if (action != "scan" && action != "info" && action != "read" && action != "zero") {
        err << "corvane-cli meters: unknown command '" << action << "'\n\n" << kUsage;
        return 2;
    }
    CliOptions options;
    std::string error;
    // The fields are long name, short alias, takes a value, may repeat. Only port-settings
    // repeats, so a second --meter, for example, is refused by Parse.
    const std::vector<CliOptionSpec> specs = {
        {"port-dir", 0, true},  {"rs232", 0, true},   {"no-usb", 0, false}, {"port", 0, true},
        {"simulate", 0, false}, {"signal", 0, true},  {"fault", 0, true},   {"meter", 'm', true},
        {"period", 0, true},    {"count", 'n', true}, {"format", 0, true},  {"port-settings", 0, true, true},
    };
    if (!options.Parse(CliArgs(args.begin() + 1, args.end()), specs, error)) {
        err << "corvane-cli meters: " << error << "\n";
        return 2;
    }
    // -1 stays in place for scan alone, which never uses the index; the other actions must give
    // --meter.
    long long meterIndex = -1, period = 1000, count = 1;
    std::string format;
    if (action != "scan") {
        const auto meter = options.Value("meter");
        if (!meter) {
            err << "corvane-cli meters " << action << ": --meter I is required (I = index from 'meters scan')\n";
            return 2;
        }
        // This checks just the form and range of the number. Whether such a meter exists is known
        // after the search.
        if (!ParseCount(*meter, 0, 0xFFFF, meterIndex)) {
            err << "corvane-cli meters " << action << ": option '--meter' takes an index from 0 to 65535, not '"
                << *meter << "'\n";
            return 2;
        }
        // Has comes first so that an absent option keeps its default and Value is dereferenced
        // only when it holds something. The upper limit is one hour.
        if (options.Has("period") && !ParseCount(*options.Value("period"), 1, 3600000, period)) {
            err << "corvane-cli meters: --period takes milliseconds from 1 to 3600000, not '"
                << *options.Value("period") << "'\n";
            return 2;
        }
        if (options.Has("count") && !ParseCount(*options.Value("count"), 0, 1000000000, count)) {
            err << "corvane-cli meters: --count takes a number of readings (0 = until stopped), not '"
                << *options.Value("count") << "'\n";
            return 2;
        }
        if (!options.Choice("format", {"tsv", "json"}, "tsv", format, error)) {
            err << "corvane-cli meters: " << error << "\n";
            return 2;
        }
    }

    // Tested before the session because Configure would pass the folder on unchecked. With
    // --simulate the folder is not used, so a bad one does not matter.
    if (const auto dir = options.Value("port-dir"); dir && !options.Has("simulate")) {
        if (const std::string problem = PortDirectoryProblem(*dir); !problem.empty()) {
            err << "corvane-cli meters: " << problem << "\n";
            return 2;
        }
    }

    // Cleared before the handlers are installed; the other way round a signal arriving in between
    // would be wiped out.
    g_stop.store(false);
    auto previousInt = std::signal(SIGINT, OnStopSignal);
    auto previousTerm = std::signal(SIGTERM, OnStopSignal);
    int exitCode = 0;
    {
        // The inner block ends the session before the old signal handlers return, so a signal
        // during the shutdown still only sets the flag.
        MetersSession session(err);
        if (!session.Configure(options)) {
            exitCode = session.UsageError() ? 2 : 1;
        } else if (!session.Search()) {
            exitCode = 1;
        } else {
            // One copy serves the rest of the run. The index counts in the list of this run's own
            // search, not of an earlier scan.
            const BoardSnapshot board = session.Snapshot();
            if (action == "scan") {
                for (size_t i = 0; i < board.meters.size(); ++i)
                    out << i << "\t" << Utf8(MeterLabel(board.meters[i].family, board.meters[i].link, board.meters[i].port, board.meters[i].meterId)) << "\t"
                        << Trim(Utf8(MeterStatusText(board.meters[i].status))) << "\n";
                // An empty scan is still a success: the note goes to err, out stays empty and the
                // exit code is 0.
                if (board.meters.empty())
                    err << "corvane-cli meters: no meter found\n";
            } else if (static_cast<size_t>(meterIndex) >= board.meters.size()) {
                err << "corvane-cli meters: no meter with index " << meterIndex << " (" << board.meters.size()
                    << " found)\n";
                exitCode = 1;
            } else if (action == "info") {
                PrintInfo(board.meters[static_cast<size_t>(meterIndex)], out);
            } else if (!session.Reserve(meterIndex)) {
                exitCode = 1;
            } else {
                const int64_t command = action == "zero" ? MeasureRequest::kBlank : MeasureRequest::kSusceptibility;
                // Zeroing is one job whatever --count says. For readings, 0 means no limit, which
                // the loop condition below tests.
                const long long total = action == "zero" ? 1 : count;
                // A multi-frequency meter reads in its own unit; a report records it divided by
                // this factor as SI, and so do we.
                const bool deviceUnit = board.meters[static_cast<size_t>(meterIndex)].family == 2;
                for (long long n = 1; (total == 0 || n <= total) && !g_stop.load(); ++n) {
                    std::unique_ptr<MeasureRequest> back;
                    const int code = session.Job(meterIndex, command, period, back);
                    // Tested again because the signal may have come during the job: the late
                    // reading or error is dropped and the exit code stays 0.
                    if (g_stop.load())
                        break;
                    // The first failed job ends the run; the readings printed before it stay valid
                    // output.
                    if (code != 0) {
                        err << "corvane-cli meters: " << CodeText(code) << "\n";
                        exitCode = 1;
                        break;
                    }
                    if (action == "zero") {
                        out << "Meter " << meterIndex << " zeroed\n";
                        continue;
                    }
                    // A job may bring back several measurements; they are printed on separate
                    // lines with the same n.
                    for (const CMeasurement& reading : back->measurements) {
                        const double raw = reading.rawValue.ToDouble();
                        // The division comes before the rounding to eight digits. A raw value of
                        // 3.0242714074e-4 from a family 2 meter prints as 2; other families print
                        // the raw value.
                        const std::string value = NumberText(deviceUnit ? raw / 1.5121357037e-4 : raw);
                        if (format == "json")
                            out << ReadingJson(n, value, IsoTime(reading.timestamp)) << "\n";
                        else
                            out << n << "\t" << value << "\t" << IsoTime(reading.timestamp) << "\n";
                    }
                    // Flushing after each job lets a program reading the pipe see a reading as it
                    // is taken, which matters most in an endless run.
                    out.flush();
                }
                // The loop leaves by its condition or by break, so the meter is given back after
                // success, error and stop alike.
                session.Release(meterIndex);
            }
        }
    }
    // The session is gone by now, and the caller gets back the signal handling it had before the
    // command.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    return exitCode;
}
