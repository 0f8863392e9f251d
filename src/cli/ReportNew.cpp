// corvane-cli report new: a report from options. The options are the choices of the new-report
// wizard's pages, made on the wizard's own model in the order a user walks the pages, so its
// defaults, its checks and its result are those of the wizard.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <sstream>

#include "cli/CliOptions.h"
#include "cli/GridColoursOption.h"
#include "cli/ReportCommands.h"
#include "core/Utf8Text.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/Protocol.h"
#include "report/WizardResult.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/model/WizardModel.h"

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
    {"blank", CmdBlank}, {"sample", CmdSample}, {"lf", CmdSampleLF}, {"hf", CmdSampleHF}, {"delay", CmdDelay},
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
        if (entry.code == CmdBlank)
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

// A question's text on one line: its line breaks and the spaces around them become one space.
std::string OneLine(const std::u16string& text)
{
    std::string line;
    for (char c : Utf8(text)) {
        const bool space = c == '\n' || c == ' ';
        if (space && (line.empty() || line.back() == ' '))
            continue;
        line += space ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The questions the correction page asked again when it was left, as failure lines: nobody is
// there to answer them, and a dismissed question would silently put 0 in place of the value
// that was given.
int AskedAgain(std::ostream& err, const ScriptedDialogs& asked)
{
    for (const NumberQuestion& question : asked.numbersAsked())
        err << kCommand << ": " << OneLine(question.question) << "\n";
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
        {"digits", 0, true},      {"author", 0, true},   {"note", 0, true},         {"grid-colours", 0, true},
    };
    if (!options.Parse(args, specs, error))
        return UsageError(kCommand, error, err);
    if (options.Positional().size() != 1)
        return UsageError(kCommand, "one output file OUT.rpx is needed", err);
    const std::string path = options.Positional().front();

    // The wizard's model, walked page by page: each page's check runs as the page is left, and
    // the messages of a check that keeps the wizard on its page are the refusal.
    WizardModel wizard;
    ScriptedDialogs dialogs;
    auto go = [&wizard, &dialogs](WizardPage page) {
        dialogs.Clear();
        return wizard.Select(page, dialogs) == page;
    };

    // Type page.
    std::string family;
    if (!options.Choice("family", {"sample", "core", "surface", "drift", "1", "2", "3", "4"}, "", family,
                        error) ||
        family.empty())
        return UsageError(kCommand, family.empty() && error.empty() ? "--family is required" : error, err);
    TypeChoice type;
    type.family = family == "sample" || family == "1"    ? ReportSampleStudy
                  : family == "core" || family == "2"    ? ReportLinearStudy
                  : family == "surface" || family == "3" ? ReportSurfaceStudy
                                                         : ReportDriftCheck;
    const std::string sensorText = options.ValueOr("sensor", type.family == ReportDriftCheck ? "0" : "");
    if (!ParseInt(sensorText, 0, 9, type.sensor))
        return UsageError(kCommand, "--sensor takes 0 .. 9", err);
    if (!SensorOffered(type.family, type.sensor)) {
        const std::vector<int64_t> offered = type.family == ReportDriftCheck
                                                 ? std::vector<int64_t>{kDriftCheckSensor}
                                                 : SensorsOfFamily(type.family);
        Refused(err, u"NO DEVICE TYPE!",
                u"Please select a device type or 'Drift Check' from the 'Report type' list.");
        err << kCommand << ": " << SensorsTaken(family, offered) << "\n";
        return 1;
    }
    if (!go(WizardPage::Type))
        return RefusedAll(err, dialogs);
    wizard.ChooseType(type);

    // Hardware and text page. There is no meter list behind the command line: the report names
    // its meter by the family, and index 0 stands for the list's first line (no file keeps it).
    std::string meter;
    if (!options.Choice("meter-family", {"ozzel", "pryne", "none"}, "ozzel", meter, error))
        return UsageError(kCommand, error, err);
    const bool manual = meter == "none";
    if (!go(WizardPage::Hardware))
        return RefusedAll(err, dialogs);
    if (manual) {
        wizard.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    } else {
        structMeterInfo info;
        info.family = meter == "pryne" ? DevicePryne : DeviceOzzel;
        info.link = meter == "pryne" ? LinkUSB : LinkRS232;
        wizard.ChooseMeter(0, info, DeviceFamilyText(info.family));
    }
    wizard.author = FromUtf8(options.ValueOr("author", ""));
    wizard.note = FromUtf8(options.ValueOr("note", ""));
    // Leaving the hardware page for a report by hand tells the user so; that is no refusal.
    if (!go(WizardPage::Correction))
        return RefusedAll(err, dialogs);

    // Correction page, as it stands after its first showing and the correction chosen.
    CorrectionPage& page = wizard.correction;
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
    const int64_t kind = kindName == "mass"       ? SpecificMass
                         : kindName == "volume"   ? SpecificVolume
                         : kindName == "diameter" ? SpecificDiameter
                         : kindName == "height"   ? SpecificHeight
                                                  : SpecificNone;
    if (std::find(page.kinds.begin(), page.kinds.end(), kind) == page.kinds.end())
        return UsageError(kCommand, "the sensor does not offer the correction '" + kindName + "'", err);
    // "None" is selected when the page opens; choosing another kind loads its defaults.
    if (kind != SpecificNone)
        page.Choose(kind);
    std::optional<double> reference, constant;
    if (const auto text = options.Value("reference")) {
        if (!page.referenceEditable)
            return UsageError(kCommand, "the reference of this correction cannot be changed", err);
        if (!ParseDouble(*text, page.reference))
            return UsageError(kCommand, "--reference takes a number", err);
        reference = page.reference;
    }
    if (const auto text = options.Value("constant")) {
        if (kind == SpecificNone)
            return UsageError(kCommand, "--constant needs a correction", err);
        double value = 0;
        if (!ParseDouble(*text, value))
            return UsageError(kCommand, "--constant takes a number", err);
        // Volume and height take a constant only with "same value for all samples" ticked.
        if (page.sameValueEnabled)
            page.SetSameValue(true);
        page.constant = value;
        constant = value;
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

    // Position page: what is typed into it.
    PositionValues typed;
    if (const auto text = options.Value("depth")) {
        if (!DepthOffered(type.family))
            return UsageError(kCommand, "automatic depths are offered for core surveys and drift checks",
                              err);
        std::vector<double> v;
        if (!ParseDoubles(*text, 3, v))
            return UsageError(kCommand, "--depth takes START,INCREMENT,MAX", err);
        typed.autoDepth = true;
        typed.depthStart = v[0];
        typed.depthIncrement = v[1];
        typed.maxDepth = v[2];
        typed.depthInterruption = options.Has("depth-stop");
    } else if (options.Has("depth-stop")) {
        return UsageError(kCommand, "--depth-stop needs --depth", err);
    }
    if (const auto text = options.Value("grid")) {
        if (!GridOffered(type.family))
            return UsageError(
                kCommand, "automatic grid positions are offered for surface surveys and drift checks", err);
        std::vector<double> v;
        if (!ParseDoubles(*text, 6, v) || v[4] != std::trunc(v[4]) || v[5] != std::trunc(v[5]) ||
            std::fabs(v[4]) > 1e9 || std::fabs(v[5]) > 1e9) {
            ScriptedDialogs notWhole;
            ShowNotWholeNumber(notWhole);
            return RefusedAll(err, notWhole);
        }
        typed.autoGrid = true;
        typed.gridStartX = v[0];
        typed.gridStartY = v[1];
        typed.gridIncrementX = v[2];
        typed.gridIncrementY = v[3];
        typed.gridColumns = static_cast<int32_t>(v[4]);
        typed.gridRows = static_cast<int32_t>(v[5]);
        // Typing the numbers of measurements sets the grid's size.
        LinkSizes(typed);
    }

    // Leaving the correction page asks again for a value its correction cannot use.
    if (!go(wizard.HasItem(WizardPage::Position) ? WizardPage::Position : WizardPage::Number))
        return RefusedAll(err, dialogs);
    if ((reference && page.reference != *reference) || (constant && page.constant != *constant))
        return AskedAgain(err, dialogs);

    // The graph page is opened only for the grid map's colours: the report of a wizard whose
    // graph page was never opened keeps the colours it starts with.
    const std::optional<std::string> coloursText = options.Value("grid-colours");
    const bool graphPage = coloursText && wizard.HasItem(WizardPage::Graph);
    if (wizard.Current() == WizardPage::Position) {
        wizard.positions = typed;
        if (!go(graphPage ? WizardPage::Graph : WizardPage::Number))
            return RefusedAll(err, dialogs);
    }
    uint32_t lowest = 0, highest = 0;
    if (coloursText && !ParseGridColours(*coloursText, lowest, highest))
        return UsageError(kCommand, "--grid-colours takes LOW,HIGH: Black, White, Red, Yellow, Green or Blue",
                          err);
    bool coloursTaken = false;
    if (graphPage) {
        wizard.graph.gridLowest = lowest;
        wizard.graph.gridHighest = highest;
        coloursTaken = wizard.graph.grid;
        if (!go(WizardPage::Number))
            return RefusedAll(err, dialogs);
    }

    // Number format page.
    std::string notation;
    if (!options.Choice("notation", {"engineering", "scientific", "fixed"}, "engineering", notation, error))
        return UsageError(kCommand, error, err);
    wizard.notation.style = notation == "scientific" ? 1 : notation == "fixed" ? 2 : 0;
    if (const auto text = options.Value("digits")) {
        if (!ParseInt(*text, 0, 9, wizard.notation.digits))
            return UsageError(kCommand, "--digits takes 0 .. 9", err);
    }
    if (const auto text = options.Value("exponent")) {
        if (!ParseInt(*text, INT32_MIN, INT32_MAX, wizard.notation.exponent))
            return UsageError(kCommand, "--exponent takes a whole number", err);
    }
    // A report by hand has no measuring page; the number page is left for the table page, which
    // changes nothing without a table option.
    if (!go(manual ? WizardPage::Table : WizardPage::Measuring))
        return RefusedAll(err, dialogs);

    // Measuring page: the family's default protocol unless one is given.
    int64_t cycles = 1;
    if (const auto text = options.Value("cycles")) {
        if (!ParseInt(*text, 1, 2147483647, cycles))
            return UsageError(kCommand, "option '--cycles' takes a number from 1, not '" + *text + "'", err);
    }
    // A report by hand keeps its cycles all the same.
    wizard.protocol.cycles = cycles;
    if (!manual) {
        Protocol& entries = wizard.protocol.entries;
        if (const auto text = options.Value("protocol")) {
            if (!ParseProtocolText(*text, entries, error))
                return UsageError(kCommand, error, err);
        }
        // Leaving the page checks the protocol; with drift correction the check may first
        // complete it with a final blank and keep the user on the page to look at it, and
        // leaving again takes it.
        dialogs.Clear();
        for (int pass = 0;; ++pass) {
            const size_t before = entries.size();
            if (wizard.Select(WizardPage::Number, dialogs) == WizardPage::Number)
                break;
            if (pass == 1 || entries.size() == before) {
                const auto& last = dialogs.Last();
                return Refused(err, last.caption.empty() ? u"Invalid Protocol!" : last.caption, last.text);
            }
        }
        // The file keeps the planned total in 32 bits.
        const int64_t kept = ClampCycles(cycles);
        uint64_t perCycle = 0;
        for (const structCommand& entry : entries)
            perCycle += static_cast<uint64_t>(entry.iterations);
        if (kept > 0 && perCycle > 2147483647u / static_cast<uint64_t>(kept))
            return UsageError(kCommand,
                              "option '--protocol' '" + options.ValueOr("protocol", "") + "' with --cycles " +
                                  std::to_string(kept) + " plans more than 2147483647 readings",
                              err);
    }

    dialogs.Clear();
    std::optional<WizardResult> result = wizard.Finish(dialogs);
    if (!result)
        return RefusedAll(err, dialogs);
    // The graph page takes the grid map's colours only with the grid map ticked, and a sample
    // study has no graph page; the report keeps them all the same, for when its graph settings
    // turn to a grid map.
    if (coloursText && !coloursTaken) {
        result->gridLowestColour = lowest;
        result->gridHighestColour = highest;
    }

    CCorvaneDoc doc;
    doc.CreateFromWizard(result);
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
