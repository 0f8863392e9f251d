// corvane-sim: simulated meters on pseudo-terminals, listed in a port directory that
// corvane and corvane-cli take with --port-dir (or CORVANE_PORT_DIR).
#include "sim/ExchangeFaults.h"
#include "sim/OzzelPtyDevice.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#include <pthread.h>
#include <signal.h>

namespace
{

// The %STEPS% and %PRYNE% entries are placeholders that PrintUsage swaps for option texts defined
// elsewhere. Each must appear exactly once and keep its seven characters, since the replacement
// counts on both.
const char* const kUsage =
    "Usage: corvane-sim [--ozzel N] [--pryne-rs232 N] [options]\n"
    "\n"
    "Starts simulated meters on pseudo-terminals (Ozzel meters with their ASCII protocol, then\n"
    "multi-frequency meters on their RS232 interface) and lists them as COM1, COM2, ... in a\n"
    "port directory. Prints \"Port directory: <D>\" and one line per meter\n"
    "(\"COM<n>\\tozzel\\t<device path>\" or \"COM<n>\\tpryne\\t<device path>\"), then runs until\n"
    "SIGINT or SIGTERM, when it removes what it created and exits 0.\n"
    "\n"
    "Options:\n"
    "  --ozzel N           number of Ozzel meters, 0 to 15 (default 0)\n"
    "  --dir D             port directory to use (created if missing; its COM entries are\n"
    "                      removed at the end); default: a fresh directory under $TMPDIR or /tmp\n"
    "  --signal S          what the meters measure, in SI (default constant:0.00123):\n"
    "                        constant:V | ramp:START:STEP | noise:MEAN:SIGMA[:SEED] |\n"
    "                        drift:START:RATE_PER_S | list:V1,V2,...\n"
    "  --fault F           a fault, may be repeated: none | no-answer | garbage |\n"
    "                        letter (a letter in every reading) | letter-at:N (in answer N only;\n"
    "                        1 = the first, which identifies the meter) | unplug:N (gone after\n"
    "                        N readings) | mute:N (silent after N readings, still plugged in) |\n"
    "                        slow:MS (pause between the bytes of an answer)\n"
    "%STEPS%"
    "  --period 1|10       position of the meter's period switch in seconds (default 1); at 10\n"
    "                      the readings carry one more digit\n"
    "  --measure-ms MS     time from \"TMR\" to the answer (default: the period)\n"
    "  --pace              behave like serial lines: every byte takes its time on the wire at\n"
    "                      the rate and stop bits the program set on its port, both ways, and\n"
    "                      a meter hears nothing from a port set to another rate or number of\n"
    "                      stop bits than its own (Ozzel meters: 1200 baud, 7 data bits, no\n"
    "                      parity, 2 stop bits)\n"
    "%PRYNE%"
    "  --help              show this text\n"
    "  --version           print the version\n"
    "\n"
    "Example: corvane-sim --ozzel 2 & corvane-cli meters scan --port-dir <printed directory>\n"
    "Exit codes: 0 stopped by a signal, 1 the meters could not be started, 2 bad usage.\n";

void PrintUsage(std::ostream& out)
{
    std::string usage = kUsage;
    // find gives npos for a missing placeholder and replace then throws std::out_of_range, so a
    // placeholder cannot be dropped from kUsage without dropping its line here.
    usage.replace(usage.find("%STEPS%"), 7, kStepFaultUsage);
    usage.replace(usage.find("%PRYNE%"), 7, kPryneSimUsage);
    out << usage;
}

// Accepts a whole decimal number from lo to hi, both ends included. With 0 to 15, "12" passes,
// "12x" fails because stoll stops after 2 of 3 characters, and "16" fails on the range. In the
// last two cases out has already been overwritten, so use it only after a true result.
bool ParseInt(const std::string& text, long long lo, long long hi, long long& out)
{
    // stoll throws on text that does not start with a number, such as an empty string, and on
    // values that do not fit long long; both count as bad input.
    try {
        size_t used = 0;
        out = std::stoll(text, &used);
        return used == text.size() && out >= lo && out <= hi;
    } catch (...) {
        return false;
    }
}

} // namespace

// Works in three phases: the arguments fill config and pryne, the meters start and are listed on
// standard output, then the main thread sleeps until a stop signal. Arguments are taken left to
// right and the first bad one ends the run with 2, so "--ozzel 99 --help" reports the error and
// shows no help.
int main(int argc, char** argv)
{
    SimulatedMetersConfig config;
    PryneSimulationConfig pryne;
    std::string error;
    // Without --ozzel the count stays 0, which the check after the loop needs to notice an empty
    // request.
    config.ozzelCount = 0;
    config.pointPortMap = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Fetches the value that follows the current option. It captures i by reference and moves
        // it onto the value, so the loop's own ++i then lands on the next option. At the end of
        // argv it reports the missing value and leaves i alone.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::cerr << "corvane-sim: option '" << arg << "' needs a value\n";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else if (arg == "--version") {
            std::cout << "corvane-sim " << CORVANE_VERSION << "\n";
            return 0;
        } else if (arg == "--ozzel") {
            // The || stops at a missing value, so ParseInt sees a real argument. The range check
            // also makes the later narrowing to int lossless.
            if (!value(v) || !ParseInt(v, 0, 15, n)) {
                std::cerr << "corvane-sim: --ozzel takes a number from 0 to 15\n";
                return 2;
            }
            config.ozzelCount = static_cast<int>(n);
        } else if (arg == "--pace") {
            config.pacedLines = true;
            pryne.pacedLines = true;
        } else if (arg == "--dir") {
            if (!value(v))
                return 2;
            config.directory = v;
        } else if (arg == "--signal") {
            if (!value(v))
                return 2;
            const auto spec = SignalSpec::Parse(v, error);
            if (!spec) {
                std::cerr << "corvane-sim: " << error << "\n";
                return 2;
            }
            // One signal description serves both families, and a repeated --signal replaces the
            // earlier one in both.
            config.ozzel.signal = *spec;
            pryne.device.signal = *spec;
        } else if (arg == "--fault" || arg == "--period" || arg == "--measure-ms") {
            if (!value(v))
                return 2;
            // A --fault value is offered to the step-fault parser first, together with the step
            // settings of both families. A result below 0 ends the run, 0 passes the value on to
            // ParseOzzelSimOption, and above 0 skips that parser. --period and --measure-ms start
            // at 0 and go straight on.
            const int step = arg == "--fault" ? ApplyStepFaultOption(v, config.ozzel.steps, pryne.device.steps, error) : 0;
            if (step < 0) {
                std::cerr << "corvane-sim: " << error << "\n";
                return 2;
            }
            if (step == 0 && ParseOzzelSimOption(arg, v, config.ozzel, error) < 0) {
                std::cerr << "corvane-sim: " << error << "\n";
                return 2;
            }
        } else {
            // The multi-frequency family's own options all take a value.
            const int taken = i + 1 < argc ? ParsePryneSimOption(arg, argv[i + 1], pryne, error) : 0;
            // The option and its value were both used, so i has to step over the value; otherwise
            // the next round would read it as an option.
            if (taken == 1) {
                ++i;
                continue;
            }
            if (taken < 0) {
                std::cerr << "corvane-sim: " << error << "\n";
                return 2;
            }
            std::cerr << "corvane-sim: unknown option '" << arg << "'\n\n";
            PrintUsage(std::cerr);
            return 2;
        }
    }
    if (config.ozzelCount == 0 && pryne.rs232Count == 0) {
        std::cerr << "corvane-sim: nothing to simulate (give --ozzel N or --pryne-rs232 N)\n\n";
        PrintUsage(std::cerr);
        return 2;
    }

    // The signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before the meters start: a thread created with these signals unblocked could
    // receive one and end the process by its default action, skipping the cleanup at the bottom.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed pipe now returns an error instead of killing the process, so the
    // shutdown below still runs if the reader of the output goes away.
    std::signal(SIGPIPE, SIG_IGN);

    auto sims = SimulatedMeters::Start(config, &error);
    // The order of the tests matters: StartPryneSimulation is given *sims, so it may be reached
    // only when Start produced an object.
    if (!sims ||
        ((pryne.rs232Count > 0 || pryne.usbCount > 0) && !StartPryneSimulation(*sims, pryne, &error))) {
        std::cerr << "corvane-sim: " << error << "\n";
        return 1;
    }
    std::cout << "Port directory: " << sims->PortDirectory() << "\n";
    for (size_t i = 0; i < sims->OzzelCount(); ++i)
        std::cout << "COM" << sims->ComNumbers()[i] << "\tozzel\t" << sims->Ozzel(i).DevicePath() << "\n";
    for (const std::string& line : PryneSimulationListing(*sims))
        std::cout << line << "\n";
    // Output to a pipe or file is buffered. Without the flush, a script waiting for the directory
    // line could see nothing, because the next step blocks until a signal.
    std::cout << std::flush;

    int signalNumber = 0;
    // A signal that arrived while the meters were starting stays pending under the mask, so
    // sigwait returns at once for it. The number is not looked at, since both signals stop the
    // program alike.
    sigwait(&stopSignals, &signalNumber);
    sims.reset();
    return 0;
}
