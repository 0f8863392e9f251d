// 'report new' against the wizard: the same choices, made once on the wizard's pages as the
// window's pages make them and once as options of the command, give the same saved report, for
// every report type, meter, correction and protocol kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cli/ReportCommands.h"
#include "core/MeterTexts.h"
#include "core/Utf8Text.h"
#include "core/Vocabulary.h"
#include "report/CorvaneDoc.h"
#include "report/CorvaneDocGlobals.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"
#include "setup/model/WizardModel.h"

namespace fs = std::filesystem;

namespace
{

// ByHand means values are typed in with no meter attached. Such a row skips the measuring page and
// passes "none" as the meter family.
enum class Meter { Ozzel, Pryne, ByHand };
// Default leaves the protocol alone on both sides. The other two replace it with CustomEntries,
// and WithoutFinalBlank drops the closing blank.
enum class ProtocolKind { Default, Custom, WithoutFinalBlank };

// An empty optional means that nothing was typed: the wizard side leaves the page's value alone
// and the command side leaves the option out. That keeps "not given" apart from a typed zero.
struct CorrectionChoice {
    int64_t kind = SpecificNone;
    std::optional<double> reference;
    std::optional<double> constant;
};

// With stop set, the wizard's depthInterruption is ticked and the command gets --depth-stop.
struct Depth {
    double start, increment, max;
    bool stop;
};

// The members are in the order in which --grid takes its six numbers.
struct Grid {
    double startX, startY, incrementX, incrementY;
    int32_t columns, rows;
};

// Each part is independent, so a row may set the style and digits and leave the exponent at its
// default.
struct Notation {
    std::optional<int64_t> style; // 0 engineering, 1 scientific, 2 fixed
    std::optional<int64_t> digits;
    std::optional<int64_t> exponent;
};

// The command is given the name and the wizard's page the number, so the two must mean the same
// colour or the reports will differ.
struct Colour {
    const char* name;
    uint32_t rgb;
};

// One row of the comparison. MadeByTheWizard and Options both read it, so a new member has to be
// handled in both; otherwise the two sides no longer make the same choices.
struct Choices {
    int64_t family = 0;
    int64_t sensor = 0;
    Meter meter = Meter::Ozzel;
    CorrectionChoice correction;
    std::optional<bool> drift; // unset: the box as the page shows it
    bool fd = false;
    std::optional<double> container;
    ProtocolKind protocol = ProtocolKind::Default;
    std::optional<Depth> depth;
    std::optional<Grid> grid;
    Notation notation;
    // The first colour is for the lowest grid value, the second for the highest.
    std::optional<std::pair<Colour, Colour>> colours;
    std::string author;
    std::string note;
    // Finish right after the correction page, the optional pages never opened.
    bool basicPagesOnly = false;
};

// The shortest text that reads back as the same double.
std::string Number(double value)
{
    // The shortest form of a double needs at most 24 characters, so 40 are enough. No terminator
    // is written, hence the string is cut at the returned end.
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The custom protocols a user builds on the measuring page: blanks, samples (or both
// frequencies), a delay, several cycles; one of them without the final blank that drift
// correction needs. Periods are ones the page offers for the meter.
Protocol CustomEntries(const Choices& c)
{
    // The Pryne meter gets shorter periods than the Ozzel: 500 and 2000 against 1000 and 10000.
    const float shortPeriod = c.meter == Meter::Pryne ? 500.0f : 1000.0f;
    const float longPeriod = c.meter == Meter::Pryne ? 2000.0f : 10000.0f;
    const bool finished = c.protocol == ProtocolKind::Custom;
    Protocol p;
    // The fourth field of a command is left at 0 for all entries. Options does not pass it on
    // either, as the command's syntax here is code, iterations and period.
    auto add = [&p](int64_t code, int64_t iterations, float period) {
        p.push_back({code, iterations, period, 0});
    };
    add(CmdBlank, 1, shortPeriod);
    // With frequency dependence the low and high frequency samples each stand between blanks. The
    // finished list has six entries here and five in the other branch, one fewer each without the
    // final blank.
    if (c.fd) {
        add(CmdSampleLF, 3, shortPeriod);
        add(CmdBlank, 1, shortPeriod);
        add(CmdBlank, 1, longPeriod);
        add(CmdSampleHF, 3, shortPeriod);
    } else {
        add(CmdSample, 3, shortPeriod);
        add(CmdDelay, 1, 5000.0f);
        add(CmdSample, 2, longPeriod);
    }
    if (finished)
        add(CmdBlank, 1, shortPeriod);
    return p;
}

// The counts differ between the kinds, so a mix-up of protocols also shows in the cycles. Both
// sides ask for the count only when the protocol is not the default.
int64_t Cycles(const Choices& c)
{
    return c.protocol == ProtocolKind::Custom ? 3 : c.protocol == ProtocolKind::WithoutFinalBlank ? 2 : 1;
}

// Stands in for a line of the hardware page's meter list. Anything but Pryne gives the Ozzel
// entry, so callers sort out ByHand before they ask.
structMeterInfo MeterOnTheList(Meter meter)
{
    structMeterInfo info;
    info.family = meter == Meter::Pryne ? DevicePryne : DeviceOzzel;
    info.link = meter == Meter::Pryne ? LinkUSB : LinkRS232;
    info.port = meter == Meter::Pryne ? -1 : 3;
    info.meterId = meter == Meter::Pryne ? 4711 : 1;
    return info;
}

// The wizard, as its window drives it: a page is reached by its tree item, each control hands
// its value to the page's model as the widget does, and no question is answered (a number
// question is dismissed, a message box confirmed).
bool MadeByTheWizard(const Choices& c, const fs::path& file, std::string& failure)
{
    // The model and its dialogs live for one report only, so no choice carries over from one row
    // to the next.
    WizardModel m;
    ScriptedDialogs dialogs;
    // Select returns the page the wizard ends up on. If that is not the wanted one, the move was
    // refused, and the last dialog's text says why.
    auto go = [&](WizardPage page) {
        if (m.Select(page, dialogs) == page)
            return true;
        failure =
            "the wizard stayed on " + Utf8(WizardItemText(m.Current())) + ": " + Utf8(dialogs.Last().text);
        return false;
    };
    if (!go(WizardPage::Type))
        return false;
    m.ChooseType({c.family, c.sensor});
    if (!go(WizardPage::Hardware))
        return false;
    if (c.meter == Meter::ByHand) {
        // Entry by hand has its own index in place of a list position, and comes with an empty
        // meter and no label.
        m.ChooseMeter(kManualEntryIndex, structMeterInfo(), u"");
    } else {
        const structMeterInfo info = MeterOnTheList(c.meter);
        m.ChooseMeter(0, info, MeterLabel(info));
    }
    // Both texts are set while the hardware page is open, before the move to the correction page.
    m.author = FromUtf8(c.author);
    m.note = FromUtf8(c.note);
    if (!go(WizardPage::Correction))
        return false;

    // A reference and not a copy: the changes below must reach the model, and the drift and fd
    // values are read again when protocol entries are added.
    CorrectionPage& page = m.correction;
    if (c.drift)
        page.drift = *c.drift;
    page.fd = c.fd;
    // The kind is chosen before the reference and constant are written, so that typed values are
    // the last to be set and stand over whatever the choice filled in.
    if (c.correction.kind != SpecificNone)
        page.Choose(c.correction.kind);
    if (c.correction.reference)
        page.reference = *c.correction.reference;
    if (c.correction.constant) {
        // The box is ticked only where the page enables it. Elsewhere the constant is written
        // directly, as for a page where the box cannot be changed.
        if (page.sameValueEnabled)
            page.SetSameValue(true);
        page.constant = *c.correction.constant;
    }
    if (c.container) {
        // The box comes first and the value second, so the typed value is the one that stays.
        page.SetContainer(true);
        page.container = *c.container;
    }

    // Moving to the Optional item makes the wizard leave the correction page, so a refusal there
    // is still noticed. The remaining pages stay closed, and Finish has to work with their
    // defaults.
    if (c.basicPagesOnly) {
        if (!go(WizardPage::Optional))
            return false;
    } else {
        // The tree is asked first because the position item need not be there for the chosen
        // report type.
        if (m.HasItem(WizardPage::Position)) {
            if (!go(WizardPage::Position))
                return false;
            // Without a depth choice the page is still opened and left untouched, which also
            // compares its defaults with the command's.
            if (c.depth) {
                m.positions.autoDepth = true;
                m.positions.depthStart = c.depth->start;
                m.positions.depthIncrement = c.depth->increment;
                m.positions.maxDepth = c.depth->max;
                m.positions.depthInterruption = c.depth->stop;
            }
            if (c.grid) {
                m.positions.autoGrid = true;
                m.positions.gridStartX = c.grid->startX;
                m.positions.gridStartY = c.grid->startY;
                m.positions.gridIncrementX = c.grid->incrementX;
                m.positions.gridIncrementY = c.grid->incrementY;
                m.positions.gridColumns = c.grid->columns;
                m.positions.gridRows = c.grid->rows;
                // Called after the starts, increments and counts are in place, since it works on
                // the positions as they stand.
                LinkSizes(m.positions);
            }
        }
        // The graph page is opened only for rows that change colours. Other rows compare the
        // colours of a page that was never visited.
        if (c.colours) {
            if (!go(WizardPage::Graph))
                return false;
            m.graph.gridLowest = c.colours->first.rgb;
            m.graph.gridHighest = c.colours->second.rgb;
        }
        // Opened even when the row sets no notation, so that merely visiting the page must not
        // change the report.
        if (!go(WizardPage::Number))
            return false;
        if (c.notation.style)
            m.notation.style = *c.notation.style;
        if (c.notation.digits)
            m.notation.digits = *c.notation.digits;
        if (c.notation.exponent)
            m.notation.exponent = *c.notation.exponent;
        // Rows entered by hand do not visit this page. EqualityTable gives them the default
        // protocol only, so no protocol choice is lost.
        if (c.meter != Meter::ByHand) {
            if (!go(WizardPage::Measuring))
                return false;
            if (c.protocol != ProtocolKind::Default) {
                // The page starts with the default entries. Without clearing them the custom ones
                // would be appended, and the command's --protocol would describe a different list.
                m.protocol.RemoveAll();
                for (const structCommand& entry : CustomEntries(c))
                    if (!m.protocol.Add(dialogs, entry, page.drift, page.fd)) {
                        failure = "the measuring page refused an entry: " + Utf8(dialogs.Last().text);
                        return false;
                    }
                // The cycles are set together with the entries, just as Options passes --cycles
                // only along with --protocol.
                m.protocol.cycles = Cycles(c);
            }
            // A protocol that drift correction completes keeps the user on the page once, to
            // look at the final blank it gained.
            if (m.Select(WizardPage::Number, dialogs) != WizardPage::Number && !go(WizardPage::Number))
                return false;
        }
    }
    // An empty result means that the wizard refused to finish, and the reason is the text of its
    // last dialog.
    const std::optional<WizardResult> result = m.Finish(dialogs);
    if (!result) {
        failure = "Finish refused: " + Utf8(dialogs.Last().text);
        return false;
    }
    // The report goes through the document and a real file, so the comparison covers what is saved
    // and not just the wizard's result.
    CCorvaneDoc doc;
    doc.CreateFromWizard(result);
    // Saving gets its own dialogs, apart from those that the wizard's pages used. A failed save is
    // reported through LastSaveError instead.
    ScriptedDialogs saving;
    if (!doc.SaveReport(file.string(), saving)) {
        failure = "the wizard's report was not saved: " + doc.LastSaveError();
        return false;
    }
    return true;
}

// Turns the same row into the arguments that follow "report new", with the file first. A choice
// that is not set adds no option, so the command's own default is compared with the page's.
std::vector<std::string> Options(const Choices& c, const fs::path& file)
{
    // These tables are read with at(), which throws on a value that has no entry, so a new family,
    // kind or command cannot slip through under a wrong name.
    static const std::map<int64_t, const char*> kFamilies = {{ReportSampleStudy, "sample"},
                                                             {ReportLinearStudy, "core"},
                                                             {ReportSurfaceStudy, "surface"},
                                                             {ReportDriftCheck, "drift"}};
    static const std::map<int64_t, const char*> kKinds = {{SpecificMass, "mass"},
                                                          {SpecificVolume, "volume"},
                                                          {SpecificDiameter, "diameter"},
                                                          {SpecificHeight, "height"}};
    static const std::map<int64_t, const char*> kCommands = {{CmdBlank, "blank"},
                                                             {CmdSample, "sample"},
                                                             {CmdSampleLF, "lf"},
                                                             {CmdSampleHF, "hf"},
                                                             {CmdDelay, "delay"}};
    // Indexed directly by the notation style, so the order must stay 0 engineering, 1 scientific,
    // 2 fixed.
    static const char* const kStyles[] = {"engineering", "scientific", "fixed"};

    std::vector<std::string> args = {file.string(), "--family", kFamilies.at(c.family), "--sensor",
                                     std::to_string(c.sensor)};
    // For the Ozzel nothing is passed, which makes these rows depend on the command taking that
    // family by default.
    if (c.meter != Meter::Ozzel)
        args.insert(args.end(), {"--meter-family", c.meter == Meter::Pryne ? "pryne" : "none"});
    // Unset and off are different here: unset passes nothing, off passes "--drift off".
    if (c.drift)
        args.insert(args.end(), {"--drift", *c.drift ? "on" : "off"});
    if (c.fd)
        args.insert(args.end(), {"--fd", "on"});
    if (c.correction.kind != SpecificNone)
        args.insert(args.end(), {"--correction", kKinds.at(c.correction.kind)});
    if (c.correction.reference)
        args.insert(args.end(), {"--reference", Number(*c.correction.reference)});
    if (c.correction.constant)
        args.insert(args.end(), {"--constant", Number(*c.correction.constant)});
    if (c.container)
        args.insert(args.end(), {"--container", Number(*c.container)});
    // A walk from 0 in steps of 0.05 to 0.2 becomes "0,0.05,0.2". Number gives text that reads
    // back as the same double, so no rounding can cause a difference.
    if (c.depth) {
        args.insert(args.end(), {"--depth", Number(c.depth->start) + "," + Number(c.depth->increment) + "," +
                                                Number(c.depth->max)});
        if (c.depth->stop)
            args.push_back("--depth-stop");
    }
    // A grid at 0,0 with steps of 1 and three columns by two rows becomes "0,0,1,1,3,2".
    if (c.grid)
        args.insert(args.end(),
                    {"--grid", Number(c.grid->startX) + "," + Number(c.grid->startY) + "," +
                                   Number(c.grid->incrementX) + "," + Number(c.grid->incrementY) + "," +
                                   std::to_string(c.grid->columns) + "," + std::to_string(c.grid->rows)});
    if (c.colours)
        args.insert(args.end(),
                    {"--grid-colours", std::string(c.colours->first.name) + "," + c.colours->second.name});
    if (c.notation.style)
        args.insert(args.end(), {"--notation", kStyles[*c.notation.style]});
    if (c.notation.digits)
        args.insert(args.end(), {"--digits", std::to_string(*c.notation.digits)});
    if (c.notation.exponent)
        args.insert(args.end(), {"--exponent", std::to_string(*c.notation.exponent)});
    // For the Ozzel without frequency dependence the finished protocol reads
    // "blank:1:1000,sample:3:1000,delay:1:5000,sample:2:10000,blank:1:1000". The comma goes in
    // front of each entry but the first.
    if (c.protocol != ProtocolKind::Default) {
        std::string text;
        for (const structCommand& entry : CustomEntries(c))
            text += (text.empty() ? "" : ",") + std::string(kCommands.at(entry.code)) + ":" +
                    std::to_string(entry.iterations) + ":" + Number(entry.period);
        args.insert(args.end(), {"--protocol", text, "--cycles", std::to_string(Cycles(c))});
    }
    // An empty author or note is left out, so the command must then store the same empty text as
    // the wizard.
    if (!c.author.empty())
        args.insert(args.end(), {"--author", c.author});
    if (!c.note.empty())
        args.insert(args.end(), {"--note", c.note});
    return args;
}

// The corrections each sensor offers, at their defaults and with values typed.
std::vector<CorrectionChoice> CorrectionsOf(int64_t sensor)
{
    switch (sensor) {
    // The empty braces in front mean no correction. Then volume and mass follow, each first at its
    // defaults: volume again with a constant of 8, mass again with 12.5 as reference and 40 as
    // constant.
    case SensorOzzel2:
        return {{},
                {SpecificVolume, {}, {}},
                {SpecificVolume, {}, 8.0},
                {SpecificMass, {}, {}},
                {SpecificMass, 12.5, 40.0}};
    case SensorOzzel3:
        // Diameter without a typed value: the question that asks for it is dismissed.
        return {{}, {SpecificDiameter, {}, {}}, {SpecificDiameter, {}, 30.0}, {SpecificDiameter, 40.0, 30.0}};
    case SensorOzzel7:
        return {{}, {SpecificHeight, {}, {}}, {SpecificHeight, {}, 20.0}};
    // The remaining sensors, the drift check's among them, are compared without a correction.
    default:
        return {{}};
    }
}

std::vector<std::pair<std::optional<Depth>, std::optional<Grid>>> PositionsOf(int64_t family)
{
    // The two walks differ in start, step, end and stop flag, and the two grids in all six
    // numbers, so values that were swapped or left at a default would show.
    const Depth walk{0.0, 0.05, 0.2, false};
    const Depth stopping{0.5, 0.25, 2.0, true};
    const Grid small{0.0, 0.0, 1.0, 1.0, 3, 2};
    const Grid offset{1.0, 2.0, 0.5, 0.25, 4, 3};
    switch (family) {
    case ReportLinearStudy:
        return {{}, {walk, {}}, {stopping, {}}};
    case ReportSurfaceStudy:
        return {{}, {{}, small}, {{}, offset}};
    // A drift check accepts depths as well as a grid, and its last row sets both in one report.
    case ReportDriftCheck:
        return {{}, {stopping, {}}, {{}, small}, {walk, offset}};
    // One pair with neither depth nor grid, not an empty list: with no pair at all the table would
    // get no rows for the family.
    default:
        return {{}};
    }
}

// Every report type the wizard offers × meter × correction × frequency dependence × drift box ×
// positions × protocol kind; container, notation, colours and texts turn with the case number.
std::vector<Choices> EqualityTable()
{
    // The empty first entry keeps the defaults. The third sets a style and digits but no exponent,
    // so an exponent that was not given is compared next to ones that were.
    const std::vector<Notation> notations = {{}, {2, 2, -5}, {1, 0, {}}, {0, 9, 7}};
    // The names are written in different cases on purpose of the comparison: "red", "Blue" and
    // "GREEN" must all be understood by the command.
    const Colour blue{"Blue", 0xFF0000}, red{"red", 0x0000FF}, green{"GREEN", 0x00FF00},
        yellow{"Yellow", 0x00FFFF};
    const std::vector<std::optional<std::pair<Colour, Colour>>> colours = {
        {}, {{blue, red}}, {{green, yellow}}};
    // The accented name checks that UTF-8 arrives unchanged, and the note holds a comma and a
    // semicolon that must not split it.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"", ""}, {"Zoë Ørsted", ""}, {"A. Field", "Pit 3, north wall; 2 m below the ridge"}};

    std::vector<Choices> table;
    size_t group = 0; // one meter, correction, fd and drift choice, with its positions and protocols
    for (int64_t family : TypeFamilies()) {
        // A drift check has a single fixed sensor value in place of a family's list.
        const std::vector<int64_t> sensors =
            family == ReportDriftCheck ? std::vector<int64_t>{kDriftCheckSensor} : SensorsOfFamily(family);
        for (int64_t sensor : sensors)
            for (Meter meter : {Meter::Ozzel, Meter::Pryne, Meter::ByHand})
                for (const CorrectionChoice& correction : CorrectionsOf(sensor))
                    for (bool fd :
                         sensor == SensorOzzel2 ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
                        // A throwaway page is opened with the same family, sensor and meter
                        // choice, only to learn which boxes it enables and how the drift box
                        // stands at first.
                        CorrectionPage shown;
                        shown.FirstShow(family, sensor, meter == Meter::ByHand);
                        // The box is tried as shown and, where it can be changed, also the other
                        // way round. If it is shown ticked, the two rows are "not given" and
                        // "off".
                        std::vector<std::optional<bool>> drifts = {std::nullopt};
                        if (shown.driftEnabled)
                            drifts.push_back(!shown.drift);
                        for (const std::optional<bool>& drift : drifts) {
                            // Without a meter there is no measuring page to build a protocol on,
                            // so rows by hand keep the default one.
                            const auto protocols =
                                meter == Meter::ByHand
                                    ? std::vector<ProtocolKind>{ProtocolKind::Default}
                                    : std::vector<ProtocolKind>{ProtocolKind::Default, ProtocolKind::Custom,
                                                                ProtocolKind::WithoutFinalBlank};
                            for (const auto& [depth, grid] : PositionsOf(family))
                                for (ProtocolKind protocol : protocols) {
                                    Choices c;
                                    c.family = family;
                                    c.sensor = sensor;
                                    c.meter = meter;
                                    c.correction = correction;
                                    c.fd = fd;
                                    c.drift = drift;
                                    c.protocol = protocol;
                                    c.depth = depth;
                                    c.grid = grid;
                                    // Odd groups get a container where the page enables its box,
                                    // so reports with and without one both occur.
                                    if (shown.containerBoxEnabled && group % 2 == 1)
                                        c.container = 0.25;
                                    // Adding the group shifts the turn, so notations are not tied
                                    // to fixed places in the loops. With group 5 and six rows so
                                    // far, (5 + 6) % 4 picks the last notation.
                                    c.notation = notations[(group + table.size()) % notations.size()];
                                    // The group is halved so that each colour choice meets an even
                                    // and an odd group: 0 and 1 take the first, 2 and 3 the
                                    // second, 4 and 5 the third.
                                    if (family == ReportSurfaceStudy)
                                        c.colours = colours[(group / 2) % colours.size()];
                                    // The texts turn with the row number alone, so neighbouring
                                    // rows have different ones.
                                    std::tie(c.author, c.note) = texts[table.size() % texts.size()];
                                    // Only a row that needs nothing from the optional pages can
                                    // finish early. This holds for even groups, so odd ones take
                                    // the same kind of row through the pages.
                                    c.basicPagesOnly = protocol == ProtocolKind::Default && !c.depth &&
                                                       !c.grid && !c.colours && group % 2 == 0;
                                    // The number page is not opened in such a row, so a notation
                                    // would reach the command but not the wizard.
                                    if (c.basicPagesOnly)
                                        c.notation = {};
                                    table.push_back(c);
                                }
                            // Counted once per drift choice, after all its positions and
                            // protocols, so those rows share the container decision.
                            ++group;
                        }
                    }
    }
    return table;
}

// Names a row in a failure by the command that would make it. The brackets show where an argument
// begins and ends, as notes contain spaces.
std::string Describe(const Choices& c)
{
    std::string text = "report new";
    for (const std::string& arg : Options(c, "OUT.rpx"))
        text += " [" + arg + "]";
    return text +
           (c.basicPagesOnly ? "; wizard finished after its basic pages" : "; wizard through its pages");
}

// Every setting the report file keeps, by name, as text; the times are left out.
std::vector<std::pair<std::string, std::string>> SavedSettings(const CCorvaneDoc& d, int64_t quantity)
{
    // The fields are added in a fixed order and number, whatever the report holds, so two lists
    // can be compared position by position.
    std::vector<std::pair<std::string, std::string>> f;
    auto add = [&f](const char* name, const std::string& value) { f.emplace_back(name, value); };
    // Equal text means equal doubles, because Number writes enough digits to read back the same
    // value.
    auto great = [](const CGreat& g) { return Number(g.ToDouble()); };
    add("protocolMode", std::to_string(d.protocolMode));
    add("cycles", std::to_string(d.cycles));
    add("plannedCount", std::to_string(d.plannedCount));
    std::string entries;
    // An entry with code 200, five iterations and a period of 1000 becomes "200x5@1000". Order and
    // count of the entries are thus compared too.
    for (const structCommand& e : d.protocol)
        entries += std::to_string(e.code) + "x" + std::to_string(e.iterations) + "@" + Number(e.period) + " ";
    add("protocol", entries);
    add("meterName", Utf8(d.meterName));
    add("meter link", std::to_string(d.storedMeterInfo.link));
    add("author", Utf8(d.author));
    add("note", Utf8(d.note));
    add("reportFamily", std::to_string(d.reportFamily));
    // Taken from the parameter because the quantity is not a member of the document; Read saves it
    // for each file.
    add("physicalQuantity", std::to_string(quantity));
    add("sensorKind", std::to_string(d.sensorKind));
    std::string units;
    for (const structMeasureUnit& u : d.unitTable)
        units += std::to_string(u.quantity) + ":" + std::to_string(u.unit) + " ";
    add("unitTable", units);
    add("specificKind", std::to_string(d.specificKind));
    add("driftCorrection", std::to_string(d.driftCorrection));
    add("sameSampleValue", std::to_string(d.sameSampleValue));
    add("containerCorrection", std::to_string(d.containerCorrection));
    add("fdCalculation", std::to_string(d.fdCalculation));
    add("specificReference", great(d.specificReference));
    add("constantSampleValue", great(d.constantSampleValue));
    add("containerSusceptibility", great(d.containerSusceptibility));
    add("depthStart", great(d.depthStart));
    add("depthIncrement", great(d.depthIncrement));
    add("maxDepth", great(d.maxDepth));
    add("gridIncrementX", great(d.gridIncrementX));
    add("gridIncrementY", great(d.gridIncrementY));
    add("gridStartX", great(d.gridStartX));
    add("gridStartY", great(d.gridStartY));
    add("gridColumns", std::to_string(d.gridColumns));
    add("gridRows", std::to_string(d.gridRows));
    add("autoDepth", std::to_string(d.autoDepth));
    add("depthInterruption", std::to_string(d.depthInterruption));
    add("autoGrid", std::to_string(d.autoGrid));
    add("positionReserve", std::to_string(d.positionReserve));
    add("graphKind", std::to_string(d.graphKind));
    add("graphBackgroundColour", std::to_string(d.graphBackgroundColour));
    add("graphAxisColour", std::to_string(d.graphAxisColour));
    add("graphPlotColour", std::to_string(d.graphPlotColour));
    add("gridLowestColour", std::to_string(d.gridLowestColour));
    add("gridHighestColour", std::to_string(d.gridHighestColour));
    add("tableColumns", std::to_string(d.tableColumns));
    add("notationExponent", std::to_string(d.notationExponent));
    add("notationDigits", std::to_string(d.notationDigits));
    add("notationStyle", std::to_string(d.notationStyle));
    return f;
}

// Keeps a document together with the quantity that belongs to it, so two reports can be held side
// by side.
struct Saved {
    CCorvaneDoc doc;
    int64_t quantity = 0; // the file's, which reading puts into the program-wide value
};

bool Read(const fs::path& file, Saved& saved)
{
    if (LoadReport(file.string(), saved.doc).status != ReportReadStatus::Ok)
        return false;
    // Copied at once, since the next report that is read overwrites the program-wide value.
    saved.quantity = physicalQuantity;
    return true;
}

// The settings as a save writes them (the file's header and settings, before the records),
// with the times as they are.
std::vector<uint8_t> SettingsBytes(CCorvaneDoc& doc)
{
    // The image reports through this variable where the settings end, and everything behind that
    // point is cut off.
    size_t end = 0;
    std::vector<uint8_t> bytes = ReportSettingsImage(doc, &end);
    bytes.resize(end);
    return bytes;
}

// Gives each test an empty directory named after the process. Unlike the program tests, these call
// RunReportNew directly, so its output arrives in string streams.
class ReportNewWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("corvane-report-new-wizard-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

} // namespace

// Each row is saved once by the wizard and once by the command. Both files are read back and
// compared twice: by named settings, which makes a failure readable, and then by the settings'
// bytes.
TEST_F(ReportNewWizard, TheWizardAndTheCommandMakeEqualReports)
{
    const std::vector<Choices> table = EqualityTable();
    // What the table must reach: every protocol kind with every position kind of each family.
    std::set<std::tuple<int64_t, ProtocolKind, bool, bool, bool>> reached;
    size_t compared = 0;
    for (const Choices& c : table) {
        // Adds the row's description to any failure up to the end of this pass of the loop.
        SCOPED_TRACE(Describe(c));
        const fs::path byWizard = dir / "wizard.rpx";
        const fs::path byCommand = dir / "command.rpx";
        // All rows use the same two names. Removing the files first keeps a save that did not
        // happen from being hidden by the previous row's report.
        fs::remove(byWizard);
        fs::remove(byCommand);
        std::string failure;
        ASSERT_TRUE(MadeByTheWizard(c, byWizard, failure)) << failure;
        std::ostringstream out, err;
        ASSERT_EQ(RunReportNew(Options(c, byCommand), out, err), 0) << err.str();
        EXPECT_EQ(err.str(), "");

        // New for each row, so nothing read earlier remains in the documents.
        Saved wizard, command;
        ASSERT_TRUE(Read(byWizard, wizard));
        ASSERT_TRUE(Read(byCommand, command));
        // The counts come from the wizard's report, so the line that the command prints is checked
        // against the other side and not against its own file.
        EXPECT_EQ(out.str(), byCommand.string() + "\t" + std::to_string(wizard.doc.protocol.size()) +
                                 " entries\t" + std::to_string(wizard.doc.cycles) + " cycles\n");
        // The command line has no meter list: its report names the meter by the family alone,
        // where the wizard names the chosen meter's line, which starts the same.
        if (c.meter != Meter::ByHand) {
            // rfind with position 0 looks only at the start, so this asks whether the wizard's
            // name begins with the command's.
            EXPECT_EQ(wizard.doc.meterName.rfind(command.doc.meterName, 0), 0u)
                << Utf8(command.doc.meterName) << " / " << Utf8(wizard.doc.meterName);
            EXPECT_EQ(command.doc.meterName, DeviceFamilyText(MeterOnTheList(c.meter).family));
            // The known difference has been checked above. The names are made equal so that it
            // does not fail the comparisons below.
            command.doc.meterName = wizard.doc.meterName;
        }
        const auto expected = SavedSettings(wizard.doc, wizard.quantity);
        const auto actual = SavedSettings(command.doc, command.quantity);
        // Stops here on unequal lengths, because the loop indexes both lists by the length of one.
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(actual[i].second, expected[i].second) << expected[i].first << " differs";
        // Whatever the list above might miss: the settings' bytes but for the two times.
        command.doc.createdTime = wizard.doc.createdTime;
        // The two reports were made one after the other, so their times may differ without the
        // settings being different.
        command.doc.modifiedTime = wizard.doc.modifiedTime;
        const std::vector<uint8_t> commandBytes = SettingsBytes(command.doc),
                                   wizardBytes = SettingsBytes(wizard.doc);
        // With both ends given, the search stops at the end of the shorter vector. If one is
        // merely the beginning of the other, the position equals the shorter size, which is why
        // both sizes are printed as well.
        const auto [at, unused] =
            std::mismatch(commandBytes.begin(), commandBytes.end(), wizardBytes.begin(), wizardBytes.end());
        EXPECT_TRUE(commandBytes == wizardBytes)
            << "the files differ from byte " << (at - commandBytes.begin()) << " (" << commandBytes.size()
            << " and " << wizardBytes.size() << " bytes)";
        ++compared;
        // Rows by hand are not counted as coverage, so each combination below must have been
        // reached with a meter and its measuring page.
        if (c.meter != Meter::ByHand)
            reached.insert(
                {c.family, c.protocol, c.depth.has_value(), c.depth && c.depth->stop, c.grid.has_value()});
    }
    EXPECT_EQ(compared, table.size());
    // Core surveys: no depths, depths, depths that stop the run; surface surveys: no grid,
    // grids; drift checks: none, stopping depths, a grid, both; sample studies: none.
    for (ProtocolKind protocol :
         {ProtocolKind::Default, ProtocolKind::Custom, ProtocolKind::WithoutFinalBlank})
        for (const auto& [family, depth, stop, grid] :
             std::vector<std::tuple<int64_t, bool, bool, bool>>{{ReportSampleStudy, false, false, false},
                                                                {ReportLinearStudy, false, false, false},
                                                                {ReportLinearStudy, true, false, false},
                                                                {ReportLinearStudy, true, true, false},
                                                                {ReportSurfaceStudy, false, false, false},
                                                                {ReportSurfaceStudy, false, false, true},
                                                                {ReportDriftCheck, false, false, false},
                                                                {ReportDriftCheck, true, true, false},
                                                                {ReportDriftCheck, false, false, true},
                                                                {ReportDriftCheck, true, false, true}})
            EXPECT_EQ(reached.count({family, protocol, depth, stop, grid}), 1u)
                << "family " << family << " protocol " << static_cast<int>(protocol) << " depth " << depth
                << " stop " << stop << " grid " << grid;
}

// A value given on the command line that the correction page asks for again when it is left
// (nobody answers there) is refused with the page's question, and nothing is written.
TEST_F(ReportNewWizard, AValueTheCorrectionPageAsksForAgainIsRefused)
{
    // The message is the complete error output, with the program's prefix and the closing newline,
    // unlike a search for a part of it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--family", "sample", "--sensor", "2", "--correction", "mass", "--reference", "-1"},
         "corvane-cli report new: The mass set cannot be zero or negative. Please set it again.\n"},
        {{"--family", "sample", "--sensor", "2", "--correction", "volume", "--constant", "-2"},
         "corvane-cli report new: The volume set cannot be zero or negative. The volume of the sample cannot "
         "be "
         "greater than the volume of the container. Please set it again.\n"},
        {{"--family", "core", "--sensor", "3", "--correction", "diameter", "--reference", "-4", "--constant",
          "2"},
         "corvane-cli report new: The diameter set cannot be zero or negative. Please set it again.\n"},
    };
    // The values are negative, yet they must be read as values of their options: "-1" after
    // --reference leads to the page's question and not to an unknown option.
    for (const Case& c : cases) {
        std::vector<std::string> args = {(dir / "bad.rpx").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        // The command returns 1 for these, as for other refusals by the wizard's checks, and does
        // not throw.
        EXPECT_EQ(RunReportNew(args, out, err), 1) << c.message;
        EXPECT_EQ(err.str(), c.message);
        // The line with path, entries and cycles belongs to a saved report only, so a refusal
        // leaves standard output empty.
        EXPECT_EQ(out.str(), "");
        EXPECT_FALSE(fs::exists(dir / "bad.rpx")) << c.message;
    }
}
