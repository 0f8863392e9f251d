// corvane-cli report new: a report from options, as the new-report wizard would create it from
// the same choices, with the wizard's defaults and the checks that apply without a screen.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "cli/CliOptions.h"
#include "cli/GridColoursOption.h"
#include "cli/ReportCommands.h"
#include "core/Utf8Text.h"
#include "core/TableColumn.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"
#include "report/WizardResult.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/model/CorrectionPage.h"
#include "setup/model/GraphPage.h"
#include "setup/model/NotationPage.h"
#include "setup/model/PositionPage.h"
#include "setup/model/ReportTypes.h"

namespace
{

const char* const kCommand = "corvane-cli report new";

const char* const kUsage =
    "Usage: corvane-cli report new OUT.rpx --family F --sensor S [options]\n"
    "\n"
    "Creates a report as the new-report wizard would, from options instead of pages.\n"
    "\n"
    "  --family F           sample (1), core (2), surface (3) or drift (4)\n"
    "  --sensor S           0 (none) or 1..9 (Ozzel-1 .. Ozzel-9), as the family takes them:\n"
    "                       sample 2, 5, 7, 9; core 3, 5, 8, 9; surface 4, 6, 9; drift 0\n"
    "                       (the default for drift)\n"
    "  --meter-family M     ozzel (default), pryne, or none (the report is entered by hand)\n"
    "  --protocol P         the protocol entries, comma-separated: KIND[:ITERATIONS[:MS]] with\n"
    "                       KIND blank, sample, lf, hf or delay (default: 1 iteration, 1000 ms);\n"
    "                       default: the family's default protocol\n"
    "  --cycles N           number of cycles (default 1)\n"
    "  --drift on|off       drift correction (default: on for sample studies, else off)\n"
    "  --fd on|off          frequency-dependence calculation (Ozzel-2 only; default off)\n"
    "  --correction K       none, mass, volume, diameter or height (as the sensor offers)\n"
    "  --reference R        the correction's reference value (default: the correction's own)\n"
    "  --constant C         the same sample value for every sample (mass: the sample volume)\n"
    "  --container VALUE    container susceptibility in SI (sample studies)\n"
    "  --depth START,INCREMENT,MAX   automatic depths (core surveys and drift checks)\n"
    "  --depth-stop         stop the run at the maximum depth\n"
    "  --grid X0,Y0,DX,DY,NX,NY      automatic grid positions (surface surveys, drift checks)\n"
    "  --notation N         engineering (default), scientific or fixed\n"
    "  --exponent E         exponent of the fixed notation, -15 .. 15 (default -4)\n"
    "  --digits D           digits after the decimal point, 0 .. 9 (default 4)\n"
    "  --grid-colours LOW,HIGH   colours of the grid map's lowest and highest values: Black,\n"
    "                       White, Red, Yellow, Green or Blue (default White,Black)\n"
    "  --author TEXT, --note TEXT\n"
    "\n"
    "Prints one line: OUT.rpx<TAB><entries> entries<TAB><cycles> cycles.\n"
    "A choice the wizard refuses prints its message; the exit code is then 1.\n"
    "Exit codes: 0 created, 1 refused or not written, 2 bad usage.\n";

bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    return in && in.peek() == EOF && std::isfinite(out);
}

bool ParseInt(const std::string& text, int64_t lo, int64_t hi, int64_t& out)
{
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseDoubles(const std::string& text, size_t count, std::vector<double>& out)
{
    out.clear();
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, ',')) {
        double v = 0;
        if (!ParseDouble(part, v))
            return false;
        out.push_back(v);
    }
    return out.size() == count;
}

bool OnOff(const CliOptions& options, const std::string& name, bool fallback, bool& value, std::string& error)
{
    std::string text;
    if (!options.Choice(name, {"on", "off"}, fallback ? "on" : "off", text, error))
        return false;
    value = text == "on";
    return true;
}

struct KindName {
    const char* name;
    int64_t code;
};
constexpr KindName kKinds[] = {
    {"blank", 100}, {"sample", 200}, {"lf", 201}, {"hf", 202}, {"delay", 99},
};

bool ParseNumber(const std::string& text, double lo, double hi, double& out)
{
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && out >= lo && out <= hi;
}

// KIND[:ITERATIONS[:MS]] entries separated by commas.
bool ParseProtocolText(const std::string& text, Protocol& protocol, std::string& error)
{
    Protocol result;
    // Every comma separates two entries: an empty one (",," or a trailing comma) is a typing
    // slip, not nothing.
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    for (const std::string& item : items) {
        if (item.empty()) {
            error = "option '--protocol' has an empty entry: '" + text + "'";
            return false;
        }
        std::vector<std::string> parts;
        std::istringstream fields(item);
        std::string part;
        while (std::getline(fields, part, ':'))
            parts.push_back(part);
        if (parts.empty() || parts.size() > 3) {
            error = "protocol entry '" + item + "' is not KIND[:ITERATIONS[:MS]]";
            return false;
        }
        structCommand entry;
        entry.code = -1;
        for (const KindName& k : kKinds)
            if (parts[0] == k.name)
                entry.code = k.code;
        if (entry.code < 0) {
            error = "unknown protocol command '" + parts[0] + "' (blank, sample, lf, hf or delay)";
            return false;
        }
        int64_t iterations = 1;
        double period = 1000;
        if (parts.size() > 1 && !ParseInt(parts[1], 1, 2147483647, iterations)) {
            error = "iterations of '" + item + "' must be a whole number from 1";
            return false;
        }
        if (parts.size() > 2 && !ParseNumber(parts[2], 1, kLongestPeriodMs, period)) {
            error = "period of '" + item + "' must be a number of milliseconds from 1 to " +
                    std::to_string(static_cast<int64_t>(kLongestPeriodMs));
            return false;
        }
        entry.iterations = iterations;
        entry.period = static_cast<float>(period);
        // Blanks take one iteration, as the measuring page makes them.
        if (entry.code == 100)
            entry.iterations = 1;
        result.push_back(entry);
    }
    if (result.empty()) {
        error = "the protocol has no entries";
        return false;
    }
    protocol = std::move(result);
    return true;
}

// What the wizard refuses: its message box, as a failure line.
int Refused(std::ostream& err, const std::u16string& title, const std::u16string& text)
{
    err << kCommand << ": " << Utf8(title) << " " << Utf8(text) << "\n";
    return 1;
}

// Which --sensor values a family takes, for a refused one: "--family core takes --sensor 3
// (Ozzel-3), 5 (Ozzel-5), 8 (Ozzel-8) or 9 (Ozzel-9)".
std::string SensorsTaken(const std::string& family, const std::vector<int64_t>& sensors)
{
    std::string text = "--family " + family + " takes --sensor ";
    for (size_t i = 0; i < sensors.size(); ++i) {
        if (i > 0)
            text += i + 1 == sensors.size() ? " or " : ", ";
        text += std::to_string(sensors[i]) + " (" +
                (sensors[i] == SensorNone ? std::string("none") : Utf8(SensorCodeText(sensors[i]))) + ")";
    }
    return text;
}

// Each message a wizard check showed, as failure lines.
int RefusedAll(std::ostream& err, const ScriptedDialogs& shown)
{
    for (const auto& message : shown.shown())
        Refused(err, message.caption, message.text);
    return 1;
}

} // namespace

int RunReportNew(const CliArgs& args, std::ostream& out, std::ostream& err)
{
    if (WantsHelp(args)) {
        out << kUsage;
        return 0;
    }
    CliOptions options;
    std::string error;
    const std::vector<CliOptionSpec> specs = {
        {"family", 0, true},      {"sensor", 0, true},   {"meter-family", 0, true}, {"protocol", 0, true},
        {"cycles", 0, true},      {"drift", 0, true},    {"fd", 0, true},           {"correction", 0, true},
        {"reference", 0, true},   {"constant", 0, true}, {"container", 0, true},    {"depth", 0, true},
        {"depth-stop", 0, false}, {"grid", 0, true},     {"notation", 0, true},     {"exponent", 0, true},
        {"digits", 0, true},      {"author", 0, true},   {"note", 0, true},       {"grid-colours", 0, true},
    };
    if (!options.Parse(args, specs, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "one output file OUT.rpx is needed", err);
    const std::string path = options.Positional().front();

    WizardResult w;
    w.physicalQuantity = 1;
    w.unitTable = DefaultUnitTable();
    w.notationStyle = 0;
    w.notationDigits = 4;
    w.notationExponent = -4;
    // The graph page's colours when it is never opened.
    const GraphSettings graph;
    w.graphBackgroundColour = graph.background;
    w.graphAxisColour = graph.axis;
    w.graphPlotColour = graph.plot;
    w.gridLowestColour = graph.lowest;
    w.gridHighestColour = graph.highest;

    std::string family;
    if (!options.Choice("family", {"sample", "core", "surface", "drift", "1", "2", "3", "4"}, "", family,
                        error) ||
        family.empty())
        return UsageError(kCommand, family.empty() && error.empty() ? "--family is required" : error, err);
    w.reportFamily = family == "sample" || family == "1"    ? ReportSampleStudy
                     : family == "core" || family == "2"    ? ReportLinearStudy
                     : family == "surface" || family == "3" ? ReportSurfaceStudy
                                                            : ReportDriftCheck;
    const FamilyDefaults defaults = DefaultsOfFamily(w.reportFamily);
    w.tableColumns = defaults.tableColumns;
    w.graphKind = defaults.graphKind;

    const std::string sensorText = options.ValueOr("sensor", w.reportFamily == ReportDriftCheck ? "0" : "");
    if (!ParseInt(sensorText, 0, 9, w.sensorKind))
        return UsageError(kCommand, "--sensor takes 0 .. 9", err);
    if (!SensorOffered(w.reportFamily, w.sensorKind)) {
        const std::vector<int64_t> offered = w.reportFamily == ReportDriftCheck
                                                 ? std::vector<int64_t>{kDriftCheckSensor}
                                                 : SensorsOfFamily(w.reportFamily);
        Refused(err, u"NO DEVICE TYPE!",
                u"Please select a device type or 'Drift Check' from the 'Report type' list.");
        err << kCommand << ": " << SensorsTaken(family, offered) << "\n";
        return 1;
    }

    std::string meter;
    if (!options.Choice("meter-family", {"ozzel", "pryne", "none"}, "ozzel", meter, error))
        return UsageError(kCommand, error, err);
    const bool manual = meter == "none";
    if (manual) {
        w.meterName = u"Manual Entry";
        w.storedMeterIndex = -2;
    } else {
        w.meterInfo.family = meter == "pryne" ? DevicePryne : DeviceOzzel;
        w.meterInfo.link = meter == "pryne" ? 1 : 0;
        w.meterName = DeviceFamilyText(w.meterInfo.family);
    }
    w.author = FromUtf8(options.ValueOr("author", ""));
    w.note = FromUtf8(options.ValueOr("note", ""));

    // Correction page, as it stands after its first showing and the correction chosen.
    CorrectionPage page;
    page.FirstShow(w.reportFamily, w.sensorKind, manual);
    bool drift = false, fd = false;
    if (!OnOff(options, "drift", page.drift, drift, error) || !OnOff(options, "fd", false, fd, error))
        return UsageError(kCommand, error, err);
    if (drift && !page.driftEnabled)
        return UsageError(kCommand, "drift correction is not offered for this report", err);
    if (fd && !page.fdEnabled)
        return UsageError(kCommand, "the frequency-dependence calculation needs the Ozzel-2 sensor", err);
    page.drift = drift;
    page.fd = fd;

    std::string kindName;
    if (!options.Choice("correction", {"none", "mass", "volume", "diameter", "height"}, "none", kindName,
                        error))
        return UsageError(kCommand, error, err);
    const int64_t kind = kindName == "mass"       ? 1
                         : kindName == "volume"   ? 2
                         : kindName == "diameter" ? 3
                         : kindName == "height"   ? 4
                                                  : 0;
    if (std::find(page.kinds.begin(), page.kinds.end(), kind) == page.kinds.end())
        return UsageError(kCommand, "the sensor does not offer the correction '" + kindName + "'", err);
    // "None" is selected when the page opens; choosing another kind loads its defaults.
    if (kind != 0)
        page.Choose(kind);
    if (const auto text = options.Value("reference")) {
        if (!page.referenceEditable)
            return UsageError(kCommand, "the reference of this correction cannot be changed", err);
        if (!ParseDouble(*text, page.reference))
            return UsageError(kCommand, "--reference takes a number", err);
    }
    if (const auto text = options.Value("constant")) {
        if (kind == 0)
            return UsageError(kCommand, "--constant needs a correction", err);
        double constant = 0;
        if (!ParseDouble(*text, constant))
            return UsageError(kCommand, "--constant takes a number", err);
        // Volume and height take a constant only with "same value for all samples" ticked.
        if (page.sameValueEnabled)
            page.SetSameValue(true);
        page.constant = constant;
    }
    if (const auto text = options.Value("container")) {
        if (!page.containerBoxEnabled)
            return UsageError(kCommand, "the container correction is not offered for this report", err);
        double container = 0;
        if (!ParseDouble(*text, container))
            return UsageError(kCommand, "--container takes a number", err);
        page.SetContainer(true);
        page.container = container;
    }
    page.WriteTo(w);

    // Position page.
    if (const auto text = options.Value("depth")) {
        if (w.reportFamily != ReportLinearStudy && w.reportFamily != ReportDriftCheck)
            return UsageError(kCommand, "automatic depths are offered for core surveys and drift checks",
                              err);
        std::vector<double> v;
        if (!ParseDoubles(*text, 3, v))
            return UsageError(kCommand, "--depth takes START,INCREMENT,MAX", err);
        w.autoDepth = 1;
        w.depthStart = v[0];
        w.depthIncrement = v[1];
        w.maxDepth = v[2];
        w.depthInterruption = options.Has("depth-stop") ? 1 : 0;
    } else if (options.Has("depth-stop")) {
        return UsageError(kCommand, "--depth-stop needs --depth", err);
    }
    if (const auto text = options.Value("grid")) {
        if (w.reportFamily != ReportSurfaceStudy && w.reportFamily != ReportDriftCheck)
            return UsageError(
                kCommand, "automatic grid positions are offered for surface surveys and drift checks", err);
        std::vector<double> v;
        if (!ParseDoubles(*text, 6, v) || v[4] != std::trunc(v[4]) || v[5] != std::trunc(v[5]) ||
            std::fabs(v[4]) > 1e9 || std::fabs(v[5]) > 1e9)
            return Refused(err, u"INVALID INPUT!", u"Please enter a (whole) number");
        w.autoGrid = 1;
        w.gridStartX = v[0];
        w.gridStartY = v[1];
        w.gridIncrementX = v[2];
        w.gridIncrementY = v[3];
        w.gridColumns = static_cast<int32_t>(v[4]);
        w.gridRows = static_cast<int32_t>(v[5]);
        w.gridSizeX = GridSize(w.gridColumns, w.gridIncrementX);
        w.gridSizeY = GridSize(w.gridRows, w.gridIncrementY);
    }
    PositionValues positions;
    positions.autoDepth = w.autoDepth != 0;
    positions.depthInterruption = w.depthInterruption != 0;
    positions.autoGrid = w.autoGrid != 0;
    positions.depthStart = w.depthStart;
    positions.depthIncrement = w.depthIncrement;
    positions.maxDepth = w.maxDepth;
    positions.gridStartX = w.gridStartX;
    positions.gridStartY = w.gridStartY;
    positions.gridIncrementX = w.gridIncrementX;
    positions.gridIncrementY = w.gridIncrementY;
    positions.gridColumns = w.gridColumns;
    positions.gridRows = w.gridRows;
    ScriptedDialogs positionMessages;
    if (!CheckPositions(positionMessages, positions, true))
        return RefusedAll(err, positionMessages);

    if (const auto text = options.Value("grid-colours")) {
        if (!ParseGridColours(*text, w.gridLowestColour, w.gridHighestColour))
            return UsageError(kCommand, "--grid-colours takes LOW,HIGH: Black, White, Red, Yellow, Green or Blue", err);
    }

    // Number format page.
    std::string notation;
    if (!options.Choice("notation", {"engineering", "scientific", "fixed"}, "engineering", notation, error))
        return UsageError(kCommand, error, err);
    w.notationStyle = notation == "scientific" ? 1 : notation == "fixed" ? 2 : 0;
    if (const auto text = options.Value("digits")) {
        if (!ParseInt(*text, 0, 9, w.notationDigits))
            return UsageError(kCommand, "--digits takes 0 .. 9", err);
    }
    if (const auto text = options.Value("exponent")) {
        int64_t exponent = 0;
        if (!ParseInt(*text, INT32_MIN, INT32_MAX, exponent))
            return UsageError(kCommand, "--exponent takes a whole number", err);
        ScriptedDialogs exponentMessage;
        if (!CheckExponent(exponentMessage, w.notationStyle, exponent))
            return RefusedAll(err, exponentMessage);
        w.notationExponent = ExponentKept(w.notationStyle, exponent);
    }

    // Measuring page: the family's default protocol unless one is given.
    int64_t cycles = 1;
    if (const auto text = options.Value("cycles")) {
        if (!ParseInt(*text, 1, 2147483647, cycles))
            return UsageError(kCommand, "option '--cycles' takes a number from 1, not '" + *text + "'", err);
    }
    if (!manual) {
        DefaultProtocolInput input;
        input.reportFamily = w.reportFamily;
        input.fdCalculation = fd;
        input.driftCorrection = drift;
        input.deviceFamily = w.meterInfo.family;
        input.autoDepth = w.autoDepth;
        input.depthInterruption = w.depthInterruption;
        input.depthStart = w.depthStart;
        input.depthIncrement = w.depthIncrement;
        input.maxDepth = w.maxDepth;
        DefaultProtocol defaults = DefaultProtocolFor(input);
        w.protocol = defaults.entries;
        w.protocolMode = defaults.protocolMode;
        if (const auto text = options.Value("protocol")) {
            if (!ParseProtocolText(*text, w.protocol, error))
                return UsageError(kCommand, error, err);
        }
        w.cycles = ClampCycles(cycles);
        // The protocol check; with drift correction it may complete the protocol with a final
        // blank and ask to look again, as the page does.
        ScriptedDialogs dialogs;
        for (int pass = 0; pass < 2; ++pass) {
            const size_t before = w.protocol.size();
            if (Validate(dialogs, w.protocol, drift, fd) == 1)
                break;
            if (pass == 1 || w.protocol.size() == before) {
                const auto& last = dialogs.Last();
                return Refused(err, last.caption.empty() ? u"Invalid Protocol!" : last.caption, last.text);
            }
        }
        // The file keeps the planned total in 32 bits.
        uint64_t perCycle = 0;
        for (const structCommand& entry : w.protocol)
            perCycle += static_cast<uint64_t>(entry.iterations);
        if (w.cycles > 0 && perCycle > 2147483647u / static_cast<uint64_t>(w.cycles))
            return UsageError(kCommand,
                              "option '--protocol' '" + options.ValueOr("protocol", "") + "' with --cycles " +
                                  std::to_string(w.cycles) + " plans more than 2147483647 readings",
                              err);
        w.plannedCount = PlannedCount(w.protocol, w.cycles);
    } else {
        w.cycles = ClampCycles(cycles);
    }

    CCorvaneDoc doc;
    physicalQuantity = 1;
    doc.CreateFromWizard(w);
    ScriptedDialogs saveDialogs;
    if (!doc.SaveReport(path, saveDialogs)) {
        if (saveDialogs.Count() > 0)
            return Refused(err, saveDialogs.Last().caption, saveDialogs.Last().text);
        err << kCommand << ": " << path << ": " << doc.LastSaveError() << "\n";
        return 1;
    }
    out << path << "\t" << doc.protocol.size() << " entries\t" << doc.cycles << " cycles\n";
    return 0;
}
