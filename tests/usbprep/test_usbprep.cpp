#include "usbprep/AccessRules.h"
#include "usbprep/CommandLine.h"
#include "usbprep/CommandRunner.h"
#include "usbprep/Texts.h"
#include "usbprep/UsbPrep.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace usbprep;
namespace fs = std::filesystem;

namespace
{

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
    bool question;
};

class ScriptedUi final : public UsbPrepUi
{
public:
    bool answer = true;
    std::vector<Shown> shown;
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

class ScratchRoot
{
public:
    ScratchRoot()
    {
        char pattern[] = "/tmp/usbprep-test-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchRoot() { fs::remove_all(path); }
    void Put(Generation g, bool vendor = false, const std::string& text = "") const
    {
        const auto& info = InfoOf(g);
        Write(vendor ? VendorRulePath(path, info.fileName) : AdminRulePath(path, info.fileName),
              text.empty() ? info.text : text);
    }
    static void Write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    std::set<char> Generations() const
    {
        std::set<char> found;
        for (const auto& rule : DetectRules(path))
            found.insert(InfoOf(rule.generation).letter);
        return found;
    }
    fs::path path;
};

const std::vector<std::string> kReload = {"udevadm", "control", "--reload-rules"};

} // namespace

TEST(UsbPrepRules, EachGenerationIsRecognisedOnlyByItsExactText)
{
    for (const auto& info : Generations()) {
        ScratchRoot root;
        root.Put(info.generation);
        EXPECT_EQ(root.Generations(), std::set<char>{info.letter}) << info.letter;
    }
    ScratchRoot root;
    // Marker of A, but a rule edited by hand: not ours to touch.
    std::string edited = InfoOf(Generation::A).text;
    edited.replace(edited.find("0660"), 4, "0666");
    root.Put(Generation::A, false, edited);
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
    EXPECT_LT(std::string(a.fileName), std::string("73-seat-late.rules"));
    EXPECT_NE(std::string(InfoOf(Generation::B).text).find("MODE=\"0666\""), std::string::npos);
}

TEST(UsbPrepRules, AdministratorFileOverridesAndMasksThePackagesFile)
{
    ScratchRoot root;
    root.Put(Generation::A, true);
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    ScratchRoot::Write(AdminRulePath(root.path, InfoOf(Generation::A).fileName), "");
    EXPECT_TRUE(root.Generations().empty());
}

struct StartCase {
    const char* name;
    std::vector<std::pair<Generation, bool>> present; // generation, in the package's folder
    bool installMode;
    bool answer;
    bool privileged;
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
    const std::set<char> before = root.Generations();
    ScriptedUi ui;
    ui.answer = c.answer;
    FakeRunner runner;
    UsbPrep prep({root.path, c.installMode, c.privileged}, ui, runner);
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
        EXPECT_TRUE(runner.calls.empty());
    }
}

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
    UsbPrep prep({root.path, false, false}, ui, runner);
    prep.Refresh();
    prep.RemoveDriverButton();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, texts::kErrorCaption);
    const std::string& text = ui.shown[0].text;
    EXPECT_EQ(text.rfind(std::string(texts::kRemoveError) + texts::kAdminRights, 0), 0u) << text;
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
    EXPECT_EQ(ui.list, (std::vector<std::string>{texts::kSearching, texts::kNoneDetected}));
    root.Put(Generation::A);
    root.Put(Generation::C, true);
    prep.Refresh();
    ASSERT_EQ(ui.list.size(), 3u);
    EXPECT_EQ(ui.list[1],
              "1 - Corvane meter access rule (current), /etc/udev/rules.d/70-corvane-meter.rules");
    EXPECT_EQ(ui.list[2], "2 - Corvane meter access rule (obsolete), /usr/lib/udev/rules.d/99-corvane.rules");
}

TEST(UsbPrep, InstallButtonWithoutUdevdStillInstallsAndAsksForAReplug)
{
    ScratchRoot root;
    ScriptedUi ui;
    FakeRunner runner;
    runner.fail = true;
    UsbPrep prep({root.path, false, true}, ui, runner);
    prep.InstallLatestButton();
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].caption, texts::kDriverOperation);
    EXPECT_EQ(ui.shown[0].text, texts::kInstalledReplug);
    EXPECT_EQ(runner.calls, std::vector<std::vector<std::string>>{kReload});

    ScriptedUi ui2;
    FakeRunner working;
    UsbPrep again({root.path, false, true}, ui2, working);
    again.InstallLatestButton();
    EXPECT_EQ(ui2.shown[0].text, texts::kInstalledShort);
    ASSERT_EQ(working.calls.size(), 2u);
    EXPECT_EQ(working.calls[1][0], "udevadm");
    EXPECT_EQ(working.calls[1][1], "trigger");
    // Installed rule files are readable by udev and by everyone, writable by root only.
    const auto perms = fs::status(AdminRulePath(root.path, InfoOf(Generation::A).fileName)).permissions();
    EXPECT_EQ(perms & fs::perms::all, fs::perms(0644));
}

TEST(UsbPrep, RemoveButtonMasksThePackagesRuleAndDeletesTheAdministrators)
{
    ScratchRoot root;
    root.Put(Generation::A, true);
    root.Put(Generation::B);
    ScriptedUi ui;
    FakeRunner runner;
    UsbPrep prep({root.path, false, true}, ui, runner);
    prep.Refresh();
    prep.RemoveDriverButton();
    EXPECT_TRUE(root.Generations().empty());
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(fs::exists(VendorRulePath(root.path, InfoOf(Generation::A).fileName)));
    EXPECT_EQ(fs::file_size(AdminRulePath(root.path, InfoOf(Generation::A).fileName)), 0u);
    EXPECT_FALSE(fs::exists(AdminRulePath(root.path, InfoOf(Generation::B).fileName)));
    EXPECT_EQ(ui.list.back(), texts::kNoneDetected);
}

TEST(UsbPrep, InstallAnywhereInTheFirstArgumentSelectsInstallMode)
{
    const char* plain[] = {"usbprep"};
    const char* install[] = {"usbprep", "Install"};
    const char* path[] = {"usbprep", "/opt/Corvane/Install"};
    const char* second[] = {"usbprep", "x", "Install"};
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
    EXPECT_EQ(RunCommandLine({"--status", "--root", root.path.string()}, out, err), 0);
    EXPECT_EQ(out.str(), std::string(texts::kNoneDetected) + "\n");
    root.Put(Generation::A, true);
    root.Put(Generation::B);
    root.Put(Generation::C);
    out.str("");
    EXPECT_EQ(RunCommandLine({"--status", "--root", root.path.string()}, out, err), 0);
    EXPECT_EQ(out.str(), "generation A: /usr/lib/udev/rules.d/70-corvane-meter.rules\n"
                         "generation B: /etc/udev/rules.d/60-corvane-usb.rules\n"
                         "generation C: /etc/udev/rules.d/99-corvane.rules\n");
}

TEST(UsbPrepCommandLine, InstallAndRemoveChangeTheRulesAndAnswerTheExitCode)
{
    ScratchRoot root;
    root.Put(Generation::C);
    std::ostringstream out, err;
    FakeRunner runner;
    EXPECT_EQ(RunCommandLine({"--install", "--root", root.path.string()}, out, err, &runner), 0);
    EXPECT_EQ(root.Generations(), std::set<char>{'A'});
    EXPECT_EQ(RunCommandLine({"--remove", "--root", root.path.string()}, out, err, &runner), 0);
    EXPECT_TRUE(root.Generations().empty());
    EXPECT_FALSE(runner.calls.empty());
}

TEST(UsbPrepCommandLine, BadArgumentsAnswerTwo)
{
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLine({"--status", "--install"}, out, err), 2);
    EXPECT_EQ(RunCommandLine({"--root"}, out, err), 2);
    EXPECT_EQ(RunCommandLine({"--root", "/tmp"}, out, err), 2);
    EXPECT_EQ(RunCommandLine({"--help"}, out, err), 0);
    EXPECT_NE(out.str().find("--status|--install|--remove [--root DIR]"), std::string::npos);
}

TEST(UsbPrepCommandRunner, RunsArgumentVectorsWithoutAShell)
{
    SpawnCommandRunner runner;
    // A shell would split or expand these; test(1) sees them as they are.
    EXPECT_TRUE(runner.Run({"test", "a;b $(x)", "=", "a;b $(x)"}).ok());
    const auto failed = runner.Run({"false"});
    EXPECT_TRUE(failed.started);
    EXPECT_EQ(failed.exitCode, 1);
    const auto missing = runner.Run({"/nonexistent/udevadm", "control"});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.error.empty());
}

TEST(UsbPrepCommandRunner, StopsWaitingAfterTheTimeOut)
{
    SpawnCommandRunner runner(100);
    const auto result = runner.Run({"sleep", "30"});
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
    EXPECT_EQ(text.str(), InfoOf(Generation::A).text);
}
