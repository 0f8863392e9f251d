/*
 * Checks the USB access rule utility from its rule texts up to the built program. Most tests
 * prepare a temporary tree with `ScratchRoot`, run `UsbPrep` or `RunCommandLine` on it, and then
 * look at the rule files, the messages kept by `ScriptedUi` and the commands kept by `FakeRunner`.
 * The state under test is mainly the disk: `DetectRules` reads the tree anew, so the outcome does
 * not rest on what the utility believes. The later tests cover links, foreign files, bad roots and
 * failing file systems, where the utility must refuse, leave files untouched and give the real
 * reason.
 */
#include "usbprep/AccessRules.h"
#include "usbprep/CommandLine.h"
#include "usbprep/CommandRunner.h"
#include "usbprep/Texts.h"
#include "usbprep/UsbPrep.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <cstdlib>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace usbprep;
namespace fs = std::filesystem;

namespace
{

// Records each command instead of running it. With `fail` set it answers as if udevadm could not
// be started at all: not started, exit code -1 and a reason.
class FakeRunner final : public CommandRunner
{
public:
    bool fail = false;
    std::vector<std::vector<std::string>> calls;
    CommandResult Run(const std::vector<std::string>& argv) override
    {
        calls.push_back(argv);
        return fail ? CommandResult{false, -1, "udevadm: No such file or directory"}
                    : CommandResult{true, 0, ""};
    }
};

struct Shown {
    std::string caption;
    std::string text;
    // True for a question asked through `Ask`, false for a plain message.
    bool question;
};

// Stands in for the dialog: it gives the same `answer` to each question and keeps messages and
// questions in one sequence, so their order can be compared.
class ScriptedUi final : public UsbPrepUi
{
public:
    bool answer = true;
    std::vector<Shown> shown;
    // What the list shows now, not a history: `ClearList` empties it before a new search.
    std::vector<std::string> list;
    void ClearList() override { list.clear(); }
    void AddListLine(const std::string& line) override { list.push_back(line); }
    void ShowMessage(const std::string& caption, const std::string& text) override
    {
        shown.push_back({caption, text, false});
    }
    bool Ask(const std::string& caption, const std::string& text, Buttons) override
    {
        shown.push_back({caption, text, true});
        return answer;
    }
    std::vector<std::string> Captions() const
    {
        std::vector<std::string> captions;
        for (const auto& s : shown)
            captions.push_back(s.caption);
        return captions;
    }
};

// A temporary directory used as the root of a system tree. The destructor deletes it with its
// content, so each test starts from an empty tree.
class ScratchRoot
{
public:
    ScratchRoot()
    {
        char pattern[] = "/tmp/usbprep-test-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchRoot() { fs::remove_all(path); }
    // Writes a generation's rule under its own file name, into the package's folder if `vendor` is
    // set. An empty `text` means the generation's own text, so an empty masking file has to be
    // written with `Write`.
    void Put(Generation g, bool vendor = false, const std::string& text = "") const
    {
        const auto& info = InfoOf(g);
        Write(vendor ? VendorRulePath(path, info.fileName) : AdminRulePath(path, info.fileName),
              text.empty() ? info.text : text);
    }
    static void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        // Binary mode and the immediate close put exactly these bytes on disk before the next
        // statement; recognition depends on the exact text.
        std::ofstream(file, std::ios::binary) << text;
    }
    // The letters of the rules detected in this tree. Being a set, it says which generations are
    // in force, not how many files hold them.
    std::set<char> Generations() const
    {
        std::set<char> found;
        for (const auto& rule : DetectRules(path))
            found.insert(InfoOf(rule.generation).letter);
        return found;
    }
    fs::path path;
};

// The command expected first after a change to the running system's rules.
const std::vector<std::string> kReload = {"udevadm", "control", "--reload-rules"};

} // namespace

TEST(UsbPrepRules, EachGenerationIsRecognisedOnlyByItsExactText)
{
    for (const auto& info : Generations()) {
        // A fresh tree for each generation, so that no rule of the previous round can be found
        // again.
        ScratchRoot root;
        root.Put(info.generation);
        EXPECT_EQ(root.Generations(), std::set<char>{info.letter}) << info.letter;
    }
    ScratchRoot root;
    // Marker of A, but a rule edited by hand: not ours to touch.
    std::string edited = InfoOf(Generation::A).text;
    // Only the mode changes, from 0660 to 0666; the rest of A's text stays, which shows that a
    // partial match is not enough.
    edited.replace(edited.find("0660"), 4, "0666");
    root.Put(Generation::A, false, edited);
    // B's exact text, but under a name ending in ".bak": the right content in a wrongly named file
    // must not count either.
    ScratchRoot::Write(root.path / kAdminRulesDir / "70-corvane-meter.rules.bak", InfoOf(Generation::B).text);
    EXPECT_TRUE(root.Generations().empty());
}

TEST(UsbPrepRules, CurrentRuleGrantsConsoleAndRemoteUsersAndSortsBeforeSeatLate)
{
    const auto& a = InfoOf(Generation::A);
    const std::string text = a.text;
    EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos);
    EXPECT_NE(text.find("GROUP=\"plugdev\", MODE=\"0660\""), std::string::npos);
    EXPECT_NE(text.find("ATTR{idVendor}==\"5c3e\", ATTR{idProduct}==\"0701\""), std::string::npos);
    // udev handles rule files in the order of their names, and 73-seat-late acts on the uaccess
    // tag, so the tag must be set by then. "70-" sorts before "73-" at the second character.
    EXPECT_LT(std::string(a.fileName), std::string("73-seat-late.rules"));
    EXPECT_NE(std::string(InfoOf(Generation::B).text).find("MODE=\"0666\""), std::string::npos);
}

TEST(UsbPrepRules, AdministratorFileOverridesAndMasksThePackagesFile)
{
    ScratchRoot root;
    root.Put(Generation::A, true);
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    // For udev, a file in /etc replaces the one of the same name in /usr/lib. An empty one
    // therefore switches the package's rule off without touching it.
    ScratchRoot::Write(AdminRulePath(root.path, InfoOf(Generation::A).fileName), "");
    EXPECT_TRUE(root.Generations().empty());
}

// One start of the utility: the rules present, the mode, the user's answer and rights, then the
// rules, exit state and captions expected afterwards.
struct StartCase {
    const char* name;
    std::vector<std::pair<Generation, bool>> present; // generation, in the package's folder
    bool installMode;
    bool answer;
    bool privileged;
    // The generations still detected at the end; a masked package rule does not count, though its
    // file remains.
    std::set<char> after;
    bool exitWithFailure;
    std::vector<std::string> captions;
};

class UsbPrepStart : public testing::TestWithParam<StartCase>
{
};

TEST_P(UsbPrepStart, DecidesAsTheSetupExpects)
{
    const StartCase& c = GetParam();
    ScratchRoot root;
    for (const auto& [g, vendor] : c.present)
        root.Put(g, vendor);
    // Detected before the start, to tell below whether the run changed anything.
    const std::set<char> before = root.Generations();
    ScriptedUi ui;
    ui.answer = c.answer;
    FakeRunner runner;
    // The last field names the running system's root. Giving the scratch tree there makes changes
    // to it count as changes that udev must hear about.
    UsbPrep prep({root.path, c.installMode, c.privileged, root.path}, ui, runner);
    prep.Start();

    EXPECT_EQ(root.Generations(), c.after);
    EXPECT_EQ(prep.exitWithFailure(), c.exitWithFailure);
    EXPECT_EQ(ui.Captions(), c.captions);
    // Vendor files are masked, never deleted.
    for (const auto& [g, vendor] : c.present) {
        if (vendor) {
            EXPECT_TRUE(fs::exists(VendorRulePath(root.path, InfoOf(g).fileName)));
        }
    }
    // udev is told after every change, and not bothered otherwise.
    if (before != c.after) {
        ASSERT_FALSE(runner.calls.empty());
        EXPECT_EQ(runner.calls.front(), kReload);
    } else if (!c.exitWithFailure) {
        // Only runs that end well are held to this; for a failed start the commands are not
        // checked.
        EXPECT_TRUE(runner.calls.empty());
    }
}

// Each case is read from left to right. CInstallReplaces starts with C in install mode and answers
// yes, so C goes and A is written. CInstallCancelled is the same with no: C stays, and the exit
// reports failure because the install did not happen. BInstallKeepsIt asks nothing, since B still
// serves and is not replaced. Declining an uninstall is no failure. The case names become test
// names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsbPrepStart,
    testing::Values(
        StartCase{"NoneInstall", {}, true, true, true, {'A'}, false, {"INSTALL!", "Installed!"}},
        StartCase{"NonePlainStart", {}, false, true, true, {}, false, {}},
        StartCase{"AInstallKeepsIt", {{Generation::A, false}}, true, true, true, {'A'}, false, {}},
        StartCase{"BInstallKeepsIt", {{Generation::B, false}}, true, true, true, {'B'}, false, {}},
        StartCase{"AUninstallYes",
                  {{Generation::A, false}},
                  false,
                  true,
                  true,
                  {},
                  false,
                  {"Remove Driver?", "WARNING!", "Driver Removed!"}},
        StartCase{
            "AUninstallNo", {{Generation::A, false}}, false, false, true, {'A'}, false, {"Remove Driver?"}},
        StartCase{"AShippedUninstallYes",
                  {{Generation::A, true}},
                  false,
                  true,
                  true,
                  {},
                  false,
                  {"Remove Driver?", "WARNING!", "Driver Removed!"}},
        StartCase{"CInstallReplaces",
                  {{Generation::C, false}},
                  true,
                  true,
                  true,
                  {'A'},
                  false,
                  {"Old Driver Detected", "WARNING!", "INSTALL!", "Installed!", "WARNING!"}},
        StartCase{"CInstallCancelled",
                  {{Generation::C, false}},
                  true,
                  false,
                  true,
                  {'C'},
                  true,
                  {"Old Driver Detected", "ERROR!"}},
        StartCase{"CShippedInstallReplaces",
                  {{Generation::C, true}},
                  true,
                  true,
                  true,
                  {'A'},
                  false,
                  {"Old Driver Detected", "WARNING!", "INSTALL!", "Installed!", "WARNING!"}},
        StartCase{"ACInstallReplacesBoth",
                  {{Generation::A, false}, {Generation::C, false}},
                  true,
                  true,
                  true,
                  {'A'},
                  false,
                  {"Old Driver Detected", "WARNING!", "INSTALL!", "Installed!", "WARNING!"}},
        StartCase{"ACUninstallAsksOnlyAboutTheOldOne",
                  {{Generation::A, false}, {Generation::C, false}},
                  false,
                  true,
                  true,
                  {},
                  false,
                  {"Old Driver Detected", "WARNING!", "Driver Removed!"}},
        StartCase{"BCUninstallNo",
                  {{Generation::B, false}, {Generation::C, false}},
                  false,
                  false,
                  true,
                  {'B', 'C'},
                  false,
                  {"Old Driver Detected"}},
        StartCase{"NotRootInstallFails", {}, true, true, false, {}, true, {"INSTALL!", "ERROR!", "ERROR!"}},
        StartCase{"NotRootReplaceFails",
                  {{Generation::C, false}},
                  true,
                  true,
                  false,
                  {'C'},
                  true,
                  {"Old Driver Detected", "WARNING!", "ERROR!", "ERROR!"}}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(UsbPrep, NotRootSaysSoAndGivesTheCommand)
{
    ScratchRoot root;
    root.Put(Generation::A);
    ScriptedUi ui;
    FakeRunner runner;
    // The last flag says that there are no administrator rights, whatever rights the test itself
    // runs with.
    UsbPrep prep({root.path, false, false}, ui, runner);
    prep.Refresh();
    prep.RemoveDriverButton();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, texts::kErrorCaption);
    const std::string& text = ui.shown[0].text;
    // The message must begin with the removal error directly followed by the remark about rights.
    EXPECT_EQ(text.rfind(std::string(texts::kRemoveError) + texts::kAdminRights, 0), 0u) << text;
    // The suggested command carries the root, so that it acts on the same tree as the button did.
    EXPECT_NE(text.find("sudo usbprep --remove --root " + root.path.string()), std::string::npos) << text;
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
}

TEST(UsbPrep, ListShowsNumberedRulesOrNone)
{
    ScratchRoot root;
    ScriptedUi ui;
    FakeRunner runner;
    UsbPrep prep({root.path, false, true}, ui, runner);
    prep.Refresh();
    // The heading stays in the list after the search and the result follows it.
    EXPECT_EQ(ui.list, (std::vector<std::string>{texts::kSearching, texts::kNoneDetected}));
    root.Put(Generation::A);
    root.Put(Generation::C, true);
    prep.Refresh();
    ASSERT_EQ(ui.list.size(), 3u);
    // Numbers start at 1 and run on across both folders. The paths leave out the scratch root.
    EXPECT_EQ(ui.list[1],
              "1 - Corvane meter access rule (current), /etc/udev/rules.d/70-corvane-meter.rules");
    EXPECT_EQ(ui.list[2], "2 - Corvane meter access rule (obsolete), /usr/lib/udev/rules.d/99-corvane.rules");
}

TEST(UsbPrep, InstallButtonWithoutUdevdStillInstallsAndAsksForAReplug)
{
    ScratchRoot root;
    ScriptedUi ui;
    FakeRunner runner;
    // Commands cannot be started, as on a system without udevadm. The rule file is still written;
    // only the message changes, to ask for a replug.
    runner.fail = true;
    UsbPrep prep({root.path, false, true, root.path}, ui, runner);
    prep.InstallLatestButton();
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, texts::kDriverOperation);
    EXPECT_EQ(ui.shown[0].text, texts::kInstalledReplug);
    // After the failed reload no trigger is tried, so one command is all there is.
    EXPECT_EQ(runner.calls, std::vector<std::vector<std::string>>{kReload});

    ScriptedUi ui2;
    FakeRunner working;
    UsbPrep again({root.path, false, true, root.path}, ui2, working);
    again.InstallLatestButton();
    EXPECT_EQ(ui2.shown[0].text, texts::kInstalledShort);
    // With a working runner the reload is followed by a trigger, which applies the new rule to
    // devices already plugged in.
    ASSERT_EQ(working.calls.size(), 2u);
    EXPECT_EQ(working.calls[1][0], "udevadm");
    EXPECT_EQ(working.calls[1][1], "trigger");
    // Installed rule files are readable by udev and by everyone, writable by root only.
    const auto perms = fs::status(AdminRulePath(root.path, InfoOf(Generation::A).fileName)).permissions();
    // The mask keeps the nine permission bits and drops special ones before the comparison.
    EXPECT_EQ(perms & fs::perms::all, fs::perms(0644));
}

TEST(UsbPrep, RemoveButtonMasksThePackagesRuleAndDeletesTheAdministrators)
{
    ScratchRoot root;
    // A lies in the package's folder and B in the administrator's, so one click has to take both
    // ways of removal.
    root.Put(Generation::A, true);
    root.Put(Generation::B);
    ScriptedUi ui;
    FakeRunner runner;
    UsbPrep prep({root.path, false, true}, ui, runner);
    prep.Refresh();
    prep.RemoveDriverButton();
    EXPECT_TRUE(root.Generations().empty());
    // The button acts without a question, unlike the uninstall in `Start`.
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(fs::exists(VendorRulePath(root.path, InfoOf(Generation::A).fileName)));
    // Zero bytes under A's name in the administrator's folder are the mask; B had no package file
    // beneath it, so its file is simply gone.
    EXPECT_EQ(fs::file_size(AdminRulePath(root.path, InfoOf(Generation::A).fileName)), 0u);
    EXPECT_FALSE(fs::exists(AdminRulePath(root.path, InfoOf(Generation::B).fileName)));
    EXPECT_EQ(ui.list.back(), texts::kNoneDetected);
}

TEST(UsbPrep, InstallAnywhereInTheFirstArgumentSelectsInstallMode)
{
    const char* plain[] = {"usbprep"};
    const char* install[] = {"usbprep", "Install"};
    // The word may sit anywhere in the first argument, so a path that ends in it counts too.
    const char* path[] = {"usbprep", "/opt/Corvane/Install"};
    // Later arguments are not looked at.
    const char* second[] = {"usbprep", "x", "Install"};
    // The match is case-sensitive.
    const char* lower[] = {"usbprep", "install"};
    EXPECT_FALSE(IsInstallMode(1, plain));
    EXPECT_TRUE(IsInstallMode(2, install));
    EXPECT_TRUE(IsInstallMode(2, path));
    EXPECT_FALSE(IsInstallMode(3, second));
    EXPECT_FALSE(IsInstallMode(2, lower));
}

TEST(UsbPrepCommandLine, StatusReportsEachGeneration)
{
    ScratchRoot root;
    std::ostringstream out, err;
    // Finding no rule is a valid answer, hence exit code 0.
    EXPECT_EQ(RunCommandLine({"--status", "--root", root.path.string()}, out, err), 0);
    EXPECT_EQ(out.str(), std::string(texts::kNoneDetected) + "\n");
    root.Put(Generation::A, true);
    root.Put(Generation::B);
    root.Put(Generation::C);
    // Empties the stream, so the next comparison sees only the second report.
    out.str("");
    EXPECT_EQ(RunCommandLine({"--status", "--root", root.path.string()}, out, err), 0);
    // The report goes by generation letter. By file name, B's "60-" would come before A's "70-".
    EXPECT_EQ(out.str(), "generation A: /usr/lib/udev/rules.d/70-corvane-meter.rules\n"
                         "generation B: /etc/udev/rules.d/60-corvane-usb.rules\n"
                         "generation C: /etc/udev/rules.d/99-corvane.rules\n");
}

TEST(UsbPrepCommandLine, InstallAndRemoveChangeTheRulesAndAnswerTheExitCode)
{
    ScratchRoot root;
    // Starting from the obsolete rule shows that the install removes it as well as adding A; on
    // the command line no question is asked.
    root.Put(Generation::C);
    std::ostringstream out, err;
    FakeRunner runner;
    // The last argument declares the scratch tree to be the running system, so the runner is used.
    EXPECT_EQ(RunCommandLine({"--install", "--root", root.path.string()}, out, err, &runner, root.path), 0);
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    EXPECT_EQ(RunCommandLine({"--remove", "--root", root.path.string()}, out, err, &runner, root.path), 0);
    EXPECT_TRUE(root.Generations().empty());
    EXPECT_FALSE(runner.calls.empty());
}

TEST(UsbPrepCommandLine, BadArgumentsAnswerTwo)
{
    std::ostringstream out, err;
    // Refused in turn: two actions at once, `--root` without a directory, and `--root` without an
    // action.
    EXPECT_EQ(RunCommandLine({"--status", "--install"}, out, err), 2);
    EXPECT_EQ(RunCommandLine({"--root"}, out, err), 2);
    EXPECT_EQ(RunCommandLine({"--root", "/tmp"}, out, err), 2);
    // Asking for help is no error: the exit code is 0 and the text goes to the normal output.
    EXPECT_EQ(RunCommandLine({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("--status|--install|--remove [--root DIR]"), std::string::npos);
}

TEST(UsbPrepCommandRunner, RunsArgumentVectorsWithoutAShell)
{
    SpawnCommandRunner runner;
    // A shell would split or expand these; test(1) sees them as they are.
    EXPECT_TRUE(runner.Run({"test", "a;b $(x)", "=", "a;b $(x)"}).ok());
    const auto failed = runner.Run({"false"});
    // `started` separates a program that ran and answered 1 from one that could not be run, which
    // has an `error` text instead.
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitCode, 1);
    const auto missing = runner.Run({"/nonexistent/udevadm", "control"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

TEST(UsbPrepCommandRunner, StopsWaitingAfterTheTimeOut)
{
    // The limit of 100 ms is far below the 30 s sleep, so the time-out must end the wait.
    SpawnCommandRunner runner(100);
    const auto result = runner.Run({"sleep", "30"});
    // A time-out differs from a failed start: the program did start, yet the result is not ok and
    // its error says why.
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("did not end in time"), std::string::npos);
}

TEST(UsbPrepRules, ThePackagesRuleIsTheCurrentGeneration)
{
    const fs::path shipped =
        fs::path(CORVANE_TEST_DATA) / "../../packaging/udev" / InfoOf(Generation::A).fileName;
    std::ifstream in(shipped, std::ios::binary);
    ASSERT_TRUE(in) << shipped;
    std::ostringstream text;
    text << in.rdbuf();
    // The comparison is byte for byte, because a rule is recognised only by its exact text: one
    // changed space in the packaged file would leave it undetected by the utility.
    EXPECT_EQ(text.str(), InfoOf(Generation::A).text);
}

// --- Running as root on trees that others may have prepared ---------------------------------

namespace
{

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts each message on its own line with its caption, both for searching and as the explanation of
// a failed check.
std::string AllShown(const ScriptedUi& ui)
{
    std::string all;
    for (const auto& s : ui.shown)
        all += s.caption + " " + s.text + "\n";
    return all;
}

} // namespace

TEST(UsbPrepAsRoot, PlantedLinksAreNeverFollowed)
{
    const std::string rule = InfoOf(Generation::A).fileName;
    ScratchRoot root;
    ScratchRoot elsewhere;
    // The file lies outside the tree being installed to, so it can change only if a link is
    // followed.
    const fs::path victim = elsewhere.path / "victim";
    ScratchRoot::Write(victim, "precious\n");
    // The narrow mode is a second witness: a writer that set 0644 through a link would show here
    // even if the content survived.
    fs::permissions(victim, fs::perms(0600));
    const fs::path rules = root.path / kAdminRulesDir;
    fs::create_directories(rules);
    // Links at every name a writer might use beside the rule: none may reach the victim.
    for (const std::string& name : {"." + rule + ".tmp", "." + rule + ".tmp~", rule + ".tmp"})
        fs::create_symlink(victim, rules / name);

    ScriptedUi ui;
    FakeRunner runner;
    UsbPrep prep({root.path, false, true}, ui, runner);
    prep.InstallLatestButton();
    EXPECT_EQ(root.Generations(), std::set<char>{'A'}) << AllShown(ui);
    EXPECT_EQ(ReadAll(victim), "precious\n");
    EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all, fs::perms(0600));
    // The planted link is still there, so the installer neither wrote through it nor took its name
    // over.
    EXPECT_TRUE(fs::is_symlink(rules / ("." + rule + ".tmp")));

    // A link with the rule's own name is refused, and the file it names left alone.
    fs::remove(rules / rule);
    // The first install left a regular file of this name, which had to go first, as a link cannot
    // be created over an existing name.
    fs::create_symlink(victim, rules / rule);
    ScriptedUi ui2;
    UsbPrep again({root.path, false, true}, ui2, runner);
    again.InstallLatestButton();
    EXPECT_TRUE(fs::is_symlink(rules / rule));
    EXPECT_EQ(ReadAll(victim), "precious\n");
    ASSERT_FALSE(ui2.shown.empty());
    EXPECT_EQ(ui2.shown.back().caption, texts::kErrorCaption);
    // The error names the exact path that is in the way, so that the user can look at it.
    EXPECT_NE(ui2.shown.back().text.find((rules / rule).string()), std::string::npos) << AllShown(ui2);
}

TEST(UsbPrepAsRoot, ALinkedRulesFolderIsRefused)
{
    ScratchRoot root;
    ScratchRoot elsewhere;
    // Only the last folder of the path is a link; those above it are real.
    fs::create_directories(root.path / "etc/udev");
    fs::create_directory_symlink(elsewhere.path, root.path / kAdminRulesDir);
    std::ostringstream out, err;
    FakeRunner runner;
    EXPECT_EQ(RunCommandLine({"--install", "--root", root.path.string()}, out, err, &runner), 1) << out.str();
    EXPECT_TRUE(fs::is_empty(elsewhere.path));
    // More rights would not help against a link, so the message must not suggest them.
    EXPECT_EQ(out.str().find(texts::kAdminRights), std::string::npos) << out.str();
}

TEST(UsbPrepAsRoot, AForeignFileWithTheRulesNameIsKeptAndNamed)
{
    const auto& a = InfoOf(Generation::A);
    // One text has nothing in common with ours; the other is A's text with one line added. Both
    // belong to someone else.
    for (const std::string& foreign : {std::string("# my own rule\nSUBSYSTEM==\"usb\", MODE=\"0600\"\n"),
                                       std::string(a.text) + "# edited\n"}) {
        ScratchRoot root;
        const fs::path file = AdminRulePath(root.path, a.fileName);
        ScratchRoot::Write(file, foreign);
        std::ostringstream out, err;
        FakeRunner runner;
        EXPECT_EQ(RunCommandLine({"--install", "--root", root.path.string()}, out, err, &runner), 1);
        EXPECT_EQ(ReadAll(file), foreign);
        EXPECT_NE(out.str().find(file.string()), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("is not a Corvane rule"), std::string::npos) << out.str();
        // No success may be claimed beside the refusal.
        EXPECT_EQ(out.str().find("Installed!"), std::string::npos) << out.str();
    }
    // Our own mask (an empty file left by --remove) is ours to replace.
    ScratchRoot root;
    // The state that a removal leaves behind: the package's rule below and an empty file of the
    // same name above it.
    root.Put(Generation::A, true);
    ScratchRoot::Write(AdminRulePath(root.path, a.fileName), "");
    std::ostringstream out, err;
    FakeRunner runner;
    EXPECT_EQ(RunCommandLine({"--install", "--root", root.path.string()}, out, err, &runner), 0) << out.str();
    // The mask is replaced by the full rule, so the administrator's folder now holds A itself.
    EXPECT_EQ(ReadAll(AdminRulePath(root.path, a.fileName)), a.text);
}

TEST(UsbPrepAsRoot, AMissingRootOrAFileAsRootIsRefused)
{
    ScratchRoot scratch;
    const fs::path typo = scratch.path / "typo";
    const fs::path file = scratch.path / "file";
    ScratchRoot::Write(file, "x");
    struct Case {
        fs::path root;
        const char* reason;
    } cases[] = {{typo, "No such file or directory"}, {file, "Not a directory"}};
    for (const auto& c : cases) {
        // Even `--status` refuses such a root; otherwise a mistyped path would be reported as a
        // system without rules.
        for (const char* action : {"--install", "--remove", "--status"}) {
            std::ostringstream out, err;
            FakeRunner runner;
            // Exit code 2 is also the answer to bad arguments, while an install that was tried and
            // failed gives 1.
            EXPECT_EQ(RunCommandLine({action, "--root", c.root.string()}, out, err, &runner), 2) << action;
            EXPECT_NE(err.str().find(c.root.string() + ": " + c.reason), std::string::npos) << err.str();
            EXPECT_EQ(out.str().find("Installed!"), std::string::npos) << out.str();
            EXPECT_TRUE(runner.calls.empty());
        }
    }
    // The install must not create the mistyped directory.
    EXPECT_FALSE(fs::exists(typo));
    EXPECT_EQ(ReadAll(file), "x");
}

TEST(UsbPrepAsRoot, AFailureThatIsNotAboutRightsGivesItsRealReason)
{
    // The rules folder cannot be made: "etc" is a file.
    ScratchRoot root;
    ScratchRoot::Write(root.path / "etc", "");
    ScriptedUi ui;
    FakeRunner runner;
    // The rights flag is set, so a failure cannot be put down to missing rights.
    UsbPrep prep({root.path, true, true}, ui, runner);
    prep.Start();
    EXPECT_TRUE(prep.exitWithFailure());
    const std::string shown = AllShown(ui);
    EXPECT_EQ(shown.find(texts::kAdminRights), std::string::npos) << shown;
    // The path in the message is the one that blocks, "etc" itself, and not the deeper folder that
    // was wanted.
    EXPECT_NE(shown.find(std::string(texts::kInstallError) + " " + (root.path / "etc").string() +
                         ": Not a directory"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(runner.calls.empty());
}

TEST(UsbPrepAsRoot, AReadOnlyFileSystemIsNamedAsSuch)
{
    if (::geteuid() != 0) {
        // Without root no file system can be mounted read-only here; the reason is checked on
        // a file below the root instead (above).
        SUCCEED();
        return;
    }
    ScratchRoot root;
    // A private mount namespace in a child, so nothing outside the test sees the mount.
    int pipeFds[2];
    // The pipe carries the messages out of the child, whose memory is separate from the parent's.
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes no test checks, as the parent would not learn of them. It sends text and
    // leaves through `_exit`, which skips destructors and exit handlers; otherwise its copy of
    // `root` would delete the tree under the parent.
    if (child == 0) {
        ::close(pipeFds[0]);
        // This text is sent unchanged if the namespace or either mount cannot be had.
        std::string result = "no namespace";
        // The order counts. A new namespace starts with the propagation settings of the old one,
        // so the mounts are made private before the tmpfs is mounted; with shared mounts it would
        // otherwise appear outside as well.
        if (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", root.path.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) {
            ScriptedUi ui;
            FakeRunner runner;
            UsbPrep prep({root.path, false, true}, ui, runner);
            prep.InstallLatestButton();
            result = AllShown(ui);
        }
        const auto written = ::write(pipeFds[1], result.data(), result.size());
        (void)written;
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string shown;
    char buffer[4096];
    // The read returns 0 once no write end is open, which is why the parent closed its own first.
    // Reading comes before waiting, so a long message cannot block the child on a full pipe.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A missing namespace fails the test here, so it cannot pass without having tried the
    // read-only mount.
    ASSERT_NE(shown, "no namespace");
    EXPECT_NE(shown.find("Read-only file system"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(texts::kAdminRights), std::string::npos) << shown;
    // The parent does not see the child's mount; it looks at the directory beneath, which must be
    // empty too.
    EXPECT_TRUE(root.Generations().empty());
}

TEST(UsbPrepAsRoot, UdevIsToldOnlyAboutTheRunningSystemsRoot)
{
    // Browse... moves the utility from the running system to a tree that is not it.
    ScratchRoot other;
    fs::create_directories(other.path / kAdminRulesDir);
    ScriptedUi ui;
    FakeRunner runner;
    UsbPrep prep({"/", false, true}, ui, runner);
    // This has to succeed before a button is used: `prep` was created on "/", and after a failed
    // change of root the install would write to the real system.
    ASSERT_TRUE(prep.UseRoot(other.path));
    prep.InstallLatestButton();
    EXPECT_EQ(other.Generations(), std::set<char>{'A'}) << AllShown(ui);
    EXPECT_TRUE(runner.calls.empty());
    // Lets `prep` see the rule just installed before the removal; neither step may produce a
    // command.
    prep.Refresh();
    prep.RemoveDriverButton();
    EXPECT_TRUE(other.Generations().empty());
    EXPECT_TRUE(runner.calls.empty());
}

TEST(UsbPrepAsRoot, TheSetupsInstallRunsWithoutADisplay)
{
    ScratchRoot root;
    const fs::path program = fs::path(CORVANE_BINARY_DIR) / "src/usbprep/usbprep";
    const fs::path log = root.path / "log";
    // Removes the variables through which Qt would find a display or be told which platform plugin
    // to use.
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string install =
        env + program.string() + " Install --root " + root.path.string() + " >" + log.string() + " 2>&1";
    // `std::system` returns a wait status, so `WEXITSTATUS` has a meaning only after `WIFEXITED`
    // holds.
    const int status = std::system(install.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << ReadAll(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(log);
    EXPECT_EQ(root.Generations(), std::set<char>{'A'}) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find("Installed!"), std::string::npos) << ReadAll(log);

    // The window itself cannot be shown: say so instead of aborting.
    const int plain = std::system((env + program.string() + " >" + log.string() + " 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(plain)) << ReadAll(log);
    // The log was opened with ">" again, so it now holds only this run's output. Exit code 2 and
    // the mention of `--status` lead the user to the command line.
    EXPECT_EQ(WEXITSTATUS(plain), 2) << ReadAll(log);
    EXPECT_NE(ReadAll(log).find("--status"), std::string::npos) << ReadAll(log);
}
