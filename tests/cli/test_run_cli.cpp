// Black-box tests of 'corvane-cli run': a report made by 'report new' is run against a
// simulated Ozzel meter on a pty (started by this test) through the real program.
#include <gtest/gtest.h>

#include "ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli/AnswerFile.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "runtime/ScriptedDialogs.h"
#include "sim/PryneSimulation.h"
#include "sim/SimulatedMeters.h"

namespace fs = std::filesystem;

namespace {

using CliResult = ProgramRun;


// Splits on line feeds and keeps the lines that begin with prefix, in order. A last line without a
// line feed still counts, which matters when the output of a running program is read halfway; a
// trailing line feed adds no empty line.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // Searching backwards from position 0 can match only at position 0, so this is a plain
        // "starts with" test.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        // When no line feed was left, end equals text.size(), so start moves past it and the loop
        // ends.
        start = end + 1;
    }
    return lines;
}

// Gives each test its own directory, a report path in it and one simulated meter, which the tests
// address as meter 0 through sims->PortDirectory().
class RunCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name together keep tests that run at the same time in
        // separate directories.
        dir = fs::temp_directory_path() /
              ("corvane-run-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same id would bring old reports into
        // this test, so it is cleared before it is created.
        fs::remove_all(dir);
        fs::create_directories(dir);
        SimulatedMetersConfig config;
        config.ozzelCount = 1;
        config.pointPortMap = false;
        config.ozzel.measureMs = 50;
        std::string error;
        config.ozzel.signal = *SignalSpec::Parse("list:0.0002,0.0003,0.0004", error);
        sims = SimulatedMeters::Start(config, &error);
        // A fatal failure here makes the framework skip the test body, so the tests can use sims
        // without checking it. TearDown still runs then, and resetting an empty pointer does
        // nothing.
        ASSERT_TRUE(sims) << error;
        report = (dir / "study.rpx").string();
    }
    void TearDown() override
    {
        sims.reset();
        fs::remove_all(dir);
    }

    CliResult Cli(std::vector<std::string> args) { return RunProgram(CorvaneCli(), std::move(args), dir); }

    // Makes the report at the fixture's path with default cycles, drift and meter family; tests
    // that need other options call Cli themselves. The fatal assertion returns from this helper
    // only, so the calling test goes on after a failure.
    void NewStudy(const std::string& protocol)
    {
        const CliResult made = Cli({"report", "new", report, "--family", "sample", "--sensor", "2",
                                    "--protocol", protocol});
        ASSERT_EQ(made.code, 0) << made.err;
    }

    // Reads the saved file back through the report library, so the checks don't rest on what the
    // program printed. A report that can't be loaded gives an empty list, just as one without
    // records does.
    std::vector<CMeasurement> Stored(const std::string& path)
    {
        CCorvaneDoc doc;
        std::vector<CMeasurement> records;
        if (LoadReport(path, doc).status != ReportReadStatus::Ok)
            return records;
        for (int64_t id : doc.store.Ids()) {
            CMeasurement m;
            if (doc.store.Lookup(id, m))
                records.push_back(m);
        }
        return records;
    }

    fs::path dir;
    std::string report;
    std::unique_ptr<SimulatedMeters> sims;
};

} // namespace

TEST_F(RunCli, AutomaticRunRecordsCorrectsNamesAndSaves)
{
    NewStudy("blank,sample:3,blank");
    const CliResult r = Cli({"run", report, "--meter", "0", "--port-dir", sims->PortDirectory(),
                             "--auto", "Core", "--save"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // One opening blank, three samples and one closing blank make five readings, but only the
    // three samples become records.
    EXPECT_EQ(LinesStartingWith(r.out, "reading\t").size(), 5u) << r.out;
    const auto cycles = LinesStartingWith(r.out, "cycle\t");
    ASSERT_EQ(cycles.size(), 1u) << r.out;
    EXPECT_EQ(cycles[0], "cycle\t1\t3");
    const auto records = LinesStartingWith(r.out, "record\t");
    ASSERT_EQ(records.size(), 3u);
    // The tab after the name is part of the prefix: without it, "Core_0001" would pass for "Core"
    // as well.
    EXPECT_EQ(records[0].rfind("record\t1\tCore\t", 0), 0u) << records[0];
    EXPECT_EQ(records[1].rfind("record\t2\tCore_0001\t", 0), 0u) << records[1];
    // Comparing the whole list also checks that the line appears exactly once.
    EXPECT_EQ(LinesStartingWith(r.out, "saved\t"), std::vector<std::string>{"saved\t" + report});

    const auto stored = Stored(report);
    ASSERT_EQ(stored.size(), 3u);
    std::vector<std::u16string> names;
    for (const CMeasurement& m : stored) {
        names.push_back(m.sampleId);
        EXPECT_GT(m.value.ToDouble(), 0.0);
    }
    // Sorting makes the comparison independent of the order in which the store lists its ids.
    std::sort(names.begin(), names.end());
    // The first sample takes the name as given; the following ones get _0001 and _0002 added.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Core", u"Core_0001", u"Core_0002"}));
    EXPECT_TRUE(fs::exists(report));
    EXPECT_FALSE(fs::exists(dir / "study_tmp.rpx")) << "the write check leaves nothing behind";
}

TEST_F(RunCli, AnswerFileCancelOffersTheFinalBlankAndOutputGoesElsewhere)
{
    NewStudy("blank,sample:3,blank");
    // The answers are used in turn: the opening blank is measured and named Rock, the first sample
    // is measured, the second is cancelled, and the box about the missing final blank is
    // confirmed. That leaves one record out of the three planned samples.
    std::ofstream(dir / "answers.txt") << "# first blank, its name\nprompt next Rock\n"
                                          "prompt next\nprompt cancel\nbox ok\n";
    const std::string output = (dir / "out.rpx").string();
    const CliResult r = Cli({"run", report, "--meter", "0", "--port-dir", sims->PortDirectory(),
                             "--answers", (dir / "answers.txt").string(), "-o", output});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const auto messages = LinesStartingWith(r.out, "message\t");
    ASSERT_EQ(messages.size(), 1u) << r.out;
    // The expected text holds a backslash followed by n, not a line break, so the whole message
    // stays on one output line.
    EXPECT_EQ(messages[0],
              "message\tWARNING: NO FINAL BLANK MEASUREMENT\tTo enable drift correction, a blank "
              "measurement will be added at the end of the cycle \\n Please remove any sample from "
              "the sensing range before clicking 'OK'");
    const auto records = LinesStartingWith(r.out, "record\t");
    ASSERT_EQ(records.size(), 1u) << r.out;
    // The name was typed at the blank's prompt, yet the sample's record carries it.
    EXPECT_EQ(records[0].rfind("record\t1\tRock\t", 0), 0u) << records[0];
    EXPECT_EQ(Stored(output).size(), 1u);
    EXPECT_TRUE(Stored(report).empty()) << "the original stays as it was";
}

TEST_F(RunCli, CyclesOptionChangesTheRunNotTheReport)
{
    const CliResult made = Cli({"report", "new", report, "--family", "sample", "--sensor", "2", "--protocol",
                                "blank,sample,blank", "--cycles", "3"});
    ASSERT_EQ(made.code, 0) << made.err;
    const CliResult r = Cli({"run", report, "--meter", "0", "--port-dir", sims->PortDirectory(), "--auto",
                             "Core", "--cycles", "1", "--save"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "cycle\t").size(), 1u) << r.out;
    CCorvaneDoc doc;
    ASSERT_EQ(LoadReport(report, doc).status, ReportReadStatus::Ok);
    // The report was made with three cycles and is saved with three, although the run did one. The
    // single record comes from one cycle with one sample.
    EXPECT_EQ(doc.cycles, 3);
    EXPECT_EQ(doc.store.Count(), 1);
}

TEST_F(RunCli, ARunPausedForRepeatsIsCorrectedWhenItEnds)
{
    // Without drift correction: the paused cycle has no closing blank yet.
    const CliResult made = Cli({"report", "new", report, "--family", "sample", "--sensor", "2", "--protocol",
                                "blank,sample,blank", "--drift", "off"});
    ASSERT_EQ(made.code, 0) << made.err;
    // The closing blank's prompt repeats the sample, then goes on: the run pauses to resolve.
    std::ofstream(dir / "answers.txt") << "prompt next Core\nprompt next\nprompt repeat\nprompt next\n";
    const CliResult r = Cli({"run", report, "--meter", "0", "--port-dir", sims->PortDirectory(), "--answers",
                             (dir / "answers.txt").string(), "--save"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The pause notice is expected on the error stream, apart from the tab-separated result lines.
    EXPECT_NE(r.err.find("paused for repeated measurements"), std::string::npos) << r.err;
    const auto cycles = LinesStartingWith(r.out, "cycle\t");
    ASSERT_EQ(cycles.size(), 1u) << r.out;
    // The sample was measured once in its turn and once more for the repeat answer, so cycle 1
    // ends with two records.
    EXPECT_EQ(cycles[0], "cycle\t1\t2");
    std::vector<std::u16string> names;
    for (const CMeasurement& m : Stored(report))
        names.push_back(m.sampleId);
    // Both measurements of the repeated sample are kept, told apart by *01 and *02. The list isn't
    // sorted here, so the order of the stored ids is checked too.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Core*01", u"Core*02"}));
}

// SIGINT and SIGTERM stop the run; what was measured is saved and printed, and the program
// ends soon after. Each signal with each way of saving.
TEST_F(RunCli, AStopSignalEndsTheRunSavesAndFlushes)
{
    // At 50 ms a measurement, 500 samples take about 25 s, far longer than the wait before the
    // signal, so the signal arrives in the middle of the cycle.
    NewStudy("blank,sample:500,blank");
    struct Case {
        int signal;
        bool toOutput;
    };
    // Both cases start from the same report, and the first saves into it. The second therefore
    // opens a report that already holds records, and writes its result to out.rpx.
    for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(c.signal);
        const std::string saved = c.toOutput ? (dir / "out.rpx").string() : report;
        const std::string out = (dir / "run.out").string(), err = (dir / "run.err").string();
        std::vector<std::string> args = {"run", report, "--meter", "0", "--port-dir", sims->PortDirectory(),
                                         "--auto", "Core"};
        if (c.toOutput)
            args.insert(args.end(), {"-o", saved});
        else
            args.push_back("--save");
        // Unlike Cli, this returns while the program is still running, which lets the test signal
        // it.
        const pid_t pid = StartProgram(CorvaneCli(), args, out, err);
        // Must hold before the kill below: a process id of 0 or less would address a whole group
        // of processes, this test included.
        ASSERT_GT(pid, 0);
        // Output to a file is buffered: wait for the file's reading lines or, at the latest,
        // the time a few of them take.
        for (int i = 0; i < 100 && LinesStartingWith(ReadWholeFile(out), "reading\t").size() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The loop above gives up after 100 waits of 50 ms, about 5 s, because buffered lines may
        // not have reached the file by then.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, c.signal);
        const int code = WaitForExit(pid, std::chrono::seconds(20));
        // The value -2 stands for a wait that ran out; any other exit code is accepted here.
        ASSERT_NE(code, -2) << "still running 20 s after the signal\n" << ReadWholeFile(err);
        const std::string printed = ReadWholeFile(out);
        EXPECT_EQ(LinesStartingWith(printed, "saved\t"), std::vector<std::string>{"saved\t" + saved})
            << printed << ReadWholeFile(err);
        // The lower bound of 2 is the opening blank and one sample. The full cycle would give 500
        // samples and 2 blanks, 502 readings, so anything below that was cut short.
        const size_t readings = LinesStartingWith(printed, "reading\t").size();
        EXPECT_GE(readings, 2u) << printed;
        EXPECT_LT(readings, 502u) << "the run stopped early";
        // Every sample reading printed is in the saved report.
        size_t samples = 0;
        // Blanks print reading lines too but aren't stored as records, so only lines with a sample
        // field are counted.
        for (const std::string& line : LinesStartingWith(printed, "reading\t"))
            samples += line.find("\tsample\t") != std::string::npos ? 1 : 0;
        EXPECT_GE(Stored(saved).size(), samples) << printed;
        EXPECT_GE(samples, 1u) << printed;
        // The next case uses the same two paths; old reading lines left there could end its wait
        // loop too early.
        fs::remove(out);
        fs::remove(err);
    }
}

// The run searches as 'meters' does: --rs232 chooses the COM ports' family (by default the
// report's), and a meter of the other family is refused with the hardware settings' text.
TEST_F(RunCli, SearchesTheReportsFamilyAndRefusesTheOther)
{
    PryneSimulationConfig pryne;
    pryne.rs232Count = 1; // COM2, next to the Ozzel meter on COM1
    pryne.device.measureMs = 50;
    std::string error;
    ASSERT_TRUE(StartPryneSimulation(*sims, pryne, &error)) << error;
    const std::string multi = (dir / "multi.rpx").string();
    const CliResult made = Cli({"report", "new", multi, "--family", "sample", "--sensor", "2", "--meter-family",
                                "pryne", "--protocol", "blank,sample,blank"});
    ASSERT_EQ(made.code, 0) << made.err;
    NewStudy("blank,sample,blank");

    // A multi-frequency report finds its meter on a COM port without being told the family.
    CliResult r = Cli({"run", multi, "--meter", "0", "--port-dir", sims->PortDirectory(), "--no-usb", "--auto",
                       "Core", "--save"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Stored(multi).size(), 1u) << r.out;

    // Stops before the hardware's name, which differs between the two cases.
    const std::string refusal = "INCOMPATIBLE HARDWARE! The current hardware is '";
    // Each report is paired with the family it was not made for: multi is a pryne report, and
    // report has the default family, which matches the Ozzel meter.
    const struct {
        std::string report, rs232;
    } wrong[] = {{multi, "ozzel"}, {report, "pryne"}};
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.rs232);
        r = Cli({"run", c.report, "--meter", "0", "--port-dir", sims->PortDirectory(), "--no-usb", "--rs232",
                 c.rs232, "--auto", "Core", "--save"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("device type can not be selected at this stage."), std::string::npos) << r.err;
        EXPECT_TRUE(LinesStartingWith(r.out, "reading\t").empty()) << r.out;
    }
    // The one record is from the successful run above, so neither refusal added to the file or
    // replaced it.
    EXPECT_EQ(Stored(multi).size(), 1u) << "a refused run changes nothing";
    EXPECT_TRUE(Stored(report).empty());
}

TEST_F(RunCli, RefusesBadAnswersManualReportsAndMissingMeters)
{
    NewStudy("blank,sample,blank");
    std::ofstream(dir / "bad.txt") << "prompt next\nprompt sideways\n";
    CliResult r = Cli({"run", report, "--meter", "0", "--answers", (dir / "bad.txt").string()});
    // In this test, a bad answer file or a missing option ends with 2, while a run that can't go
    // ahead with its report or meter ends with 1.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("bad.txt:2: prompt takes next, repeat or cancel"), std::string::npos) << r.err;

    r = Cli({"run", report});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--meter I is required"), std::string::npos) << r.err;

    // The fixture simulates a single meter, index 0, so index 3 can't be found.
    r = Cli({"run", report, "--meter", "3", "--port-dir", sims->PortDirectory(), "--auto", "X"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("meter 3 was not found"), std::string::npos) << r.err;

    const std::string manual = (dir / "manual.rpx").string();
    ASSERT_EQ(Cli({"report", "new", manual, "--family", "sample", "--sensor", "2", "--meter-family", "none"}).code, 0);
    r = Cli({"run", manual, "--meter", "0", "--port-dir", sims->PortDirectory()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Manual Entry"), std::string::npos) << r.err;

    r = Cli({"run", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("--answers FILE"), std::string::npos);
    EXPECT_NE(r.out.find("record   <id> <name> <raw value> <corrected value>"), std::string::npos);
}

TEST(AnswerFile, EachLineAnswersItsKindOfQuestion)
{
    const fs::path file = fs::temp_directory_path() / ("corvane-answers-" + std::to_string(::getpid()));
    // Mixes in a comment, an empty line, leading spaces and a CR LF ending, all of which the
    // loader has to accept.
    std::ofstream(file) << "# comment\n\n  prompt repeat Core_7\r\nbox no\nnumber 12.5\ntext cancel\n"
                           "select 1\nlater yes\nprompt cancel\n";
    ScriptedDialogs dialogs;
    std::string error;
    ASSERT_TRUE(LoadAnswerFile(file.string(), dialogs, error)) << error;
    // The answers are already held by dialogs, so the file can go before the first question is
    // asked.
    fs::remove(file);

    NextMeasPrompt prompt;
    EXPECT_EQ(dialogs.PromptNextMeas(prompt), kPromptRepeat);
    EXPECT_EQ(prompt.idText, u"Core_7");
    EXPECT_EQ(dialogs.MessageBox(u"q", u"c", MB_ICONNONE, MB_YESNO), IDNO);
    NumberQuestion number;
    EXPECT_EQ(dialogs.AskNumber(number), 12.5);
    TextQuestion text;
    EXPECT_EQ(dialogs.AskText(text), kPromptCancel);
    RecordSelection selection;
    selection.candidates = {{3, u"a"}, {4, u"b"}};
    // The index counts from 0: answer 1 picks the second candidate, id 4, named "b".
    EXPECT_EQ(dialogs.SelectRecord(selection), 1);
    EXPECT_EQ(selection.chosenName, u"b");
    ResolveRepeatsRequest resolve;
    dialogs.ResolveRepeats(resolve);
    EXPECT_TRUE(resolve.laterChecked);
    NextMeasRepeatPrompt repeat;
    // The second prompt line of the file answers this question, so both kinds of measurement
    // prompt draw on the same answers.
    EXPECT_EQ(dialogs.PromptNextMeasRepeat(repeat), kPromptCancel);
}

TEST(AnswerFile, AutomaticAnswersConfirmAndNameFromThePattern)
{
    // The number replaces the # sign, so "S#-x" with 12 gives "S12-x"; a pattern without # ignores
    // the number.
    EXPECT_EQ(PatternName("Core", 3), u"Core");
    EXPECT_EQ(PatternName("S#-x", 12), u"S12-x");
    ScriptedDialogs dialogs;
    SetAutomaticAnswers(dialogs, "Hole#");
    NextMeasPrompt ask;
    ask.idEnabled = true;
    EXPECT_EQ(dialogs.PromptNextMeas(ask), kPromptNext);
    // Numbering starts at 1, so the first empty name becomes Hole1.
    EXPECT_EQ(ask.idText, u"Hole1");
    NextMeasPrompt proposed;
    proposed.idEnabled = true;
    proposed.idText = u"Hole_0002";
    dialogs.PromptNextMeas(proposed);
    EXPECT_EQ(proposed.idText, u"Hole_0002") << "a proposal is kept";
    // idEnabled is left at its default here, and the automatic answer then fills in no name.
    NextMeasPrompt noId;
    dialogs.PromptNextMeas(noId);
    EXPECT_EQ(noId.idText, u"");
    // The automatic answer follows the buttons offered: Yes where there is a Yes button, otherwise
    // OK.
    EXPECT_EQ(dialogs.MessageBox(u"q", u"c", MB_ICONNONE, MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(dialogs.MessageBox(u"q", u"c", MB_ICONNONE, MB_OKCANCEL), IDOK);
}
