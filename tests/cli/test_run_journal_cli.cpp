// 'corvane-cli run' killed at random moments of a run on a simulated meter, again and again:
// 'report recover' must give back every record the run had printed as taken, corrected as it
// printed them, and nothing else. CORVANE_JOURNAL_KILLS sets how many kills (20 by default).
#include <gtest/gtest.h>

#include "ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/Utf8Text.h"
#include "report/CorvaneDoc.h"
#include "report/ReportFile.h"
#include "report/RunJournal.h"
#include "sim/SimulatedMeters.h"

namespace fs = std::filesystem;

namespace {

std::string Number(const CGreat& value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.8g", value.ToDouble());
    return text;
}

std::string IsoTime(const SystemTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.milliseconds);
    return text;
}

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(sep, start);
        parts.push_back(line.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

struct Shown {
    std::string name, raw, value, time;
};

// The program's output line by line as it writes it: its standard output is a terminal, so
// nothing waits in a buffer when it is killed.
class ProgramOnTerminal {
public:
    ProgramOnTerminal(const std::vector<std::string>& args, const fs::path& errFile)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        const std::string slave = ptsname(master_);
        const int s = open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios tio {};
        tcgetattr(s, &tio);
        cfmakeraw(&tio);
        tcsetattr(s, TCSANOW, &tio);
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (auto& x : a)
            argv.push_back(x.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, s, 1);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, a[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(s);
    }
    ~ProgramOnTerminal()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            close(master_);
    }
    bool started() const { return pid_ > 0; }

    // Reads what comes within `ms`; false once the program's side is closed.
    bool Read(int ms)
    {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return true;
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        out_.append(buf, static_cast<size_t>(n));
        return true;
    }
    // Kills it and reads what it wrote before.
    void Kill()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        while (Read(0) && HasMore()) {
        }
    }
    bool Exited()
    {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }
    const std::string& Output() const { return out_; }

private:
    bool HasMore()
    {
        pollfd p{master_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    int master_ = -1;
    pid_t pid_ = -1;
    std::string out_;
};

std::map<int64_t, Shown> RecordsOf(const std::string& path)
{
    std::map<int64_t, Shown> records;
    CCorvaneDoc doc;
    if (!LoadReport(path, doc).ok())
        return records;
    for (int64_t id : doc.store.Ids()) {
        CMeasurement m;
        doc.store.Lookup(id, m);
        records[id] = {Utf8(m.sampleId), Number(m.rawValue), Number(m.value), IsoTime(m.timestamp)};
    }
    return records;
}

class RunJournalCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("corvane-journal-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        SimulatedMetersConfig config;
        config.ozzelCount = 1;
        config.pointPortMap = false;
        config.ozzel.measureMs = 40;
        std::string error;
        config.ozzel.signal = *SignalSpec::Parse("list:0.00021,0.00032,0.00043,0.00054,0.00065", error);
        sims_ = SimulatedMeters::Start(config, &error);
        ASSERT_TRUE(sims_) << error;
        report_ = (dir_ / "field.rpx").string();
    }
    void TearDown() override
    {
        sims_.reset();
        unsetenv("XDG_STATE_HOME");
        fs::remove_all(dir_);
    }
    ProgramRun Cli(std::vector<std::string> args) { return RunProgram(CorvaneCli(), std::move(args), dir_); }

    fs::path dir_;
    std::string report_;
    std::unique_ptr<SimulatedMeters> sims_;
};

} // namespace

TEST_F(RunJournalCli, KilledRunsAreRecoveredWithEveryRecordTheyShowed)
{
    // Drift correction is on for sample studies: every cycle's end rewrites its records.
    const ProgramRun made = Cli({"report", "new", report_, "--family", "sample", "--sensor", "2",
                                 "--protocol", "blank,sample:3,blank"});
    ASSERT_EQ(made.code, 0) << made.err;
    int kills = 20;
    if (const char* n = std::getenv("CORVANE_JOURNAL_KILLS"))
        kills = std::max(1, std::atoi(n));
    std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pause(0, 2500);
    int recoveredRuns = 0;

    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k + 1));
        const std::map<int64_t, Shown> before = RecordsOf(report_);
        const int waitMs = pause(rng);
        ProgramOnTerminal run({CorvaneCli(), "run", report_, "--meter", "0", "--port-dir",
                               sims_->PortDirectory(), "--auto", "Core", "--cycles", "1000"},
                              dir_ / ".run-stderr");
        ASSERT_TRUE(run.started());
        // A random moment once the run has begun (its first reading), or before it did.
        const auto start = std::chrono::steady_clock::now();
        bool readingSeen = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            if (!run.Read(20) || run.Exited())
                break;
            if (!readingSeen && run.Output().find("reading\t") != std::string::npos) {
                readingSeen = true;
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
                while (std::chrono::steady_clock::now() < until)
                    run.Read(10);
                break;
            }
        }
        ASSERT_TRUE(readingSeen) << "the run did not begin: " << run.Output();
        run.Kill();

        // What the run showed: the records of each corrected cycle, and the samples since.
        std::map<int64_t, Shown> corrected;
        std::vector<Shown> pending;
        for (std::string line : Split(run.Output(), '\n')) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::vector<std::string> f = Split(line, '\t');
            if (f[0] == "cycle" && f.size() == 3)
                pending.clear();
            else if (f[0] == "record" && f.size() == 5)
                corrected[std::stoll(f[1])] = {f[2], f[3], f[4], {}};
            else if (f[0] == "reading" && f.size() == 6 && f[2] == "sample")
                pending.push_back({f[3], f[4], {}, f[5]});
        }

        const std::string journal = JournalPathFor(report_);
        std::map<int64_t, Shown> after = before;
        if (fs::exists(journal)) {
            const ProgramRun recovered = Cli({"report", "recover", report_});
            ASSERT_EQ(recovered.code, 0) << recovered.err;
            EXPECT_EQ(recovered.out.rfind("recovered\t", 0), 0u) << recovered.out;
            EXPECT_FALSE(fs::exists(journal)) << "a save in place ends the journal";
            after = RecordsOf(report_);
            ++recoveredRuns;
        }
        // What was there before stays as it was.
        for (const auto& [id, was] : before) {
            ASSERT_TRUE(after.count(id)) << "record " << id << " was lost";
            EXPECT_EQ(after[id].name, was.name);
            EXPECT_EQ(after[id].value, was.value);
            after.erase(id);
        }
        // Every record of a corrected cycle, as the run printed it.
        for (const auto& [id, shown] : corrected) {
            ASSERT_TRUE(after.count(id)) << "printed record " << id << " " << shown.name << " is missing";
            EXPECT_EQ(after[id].name, shown.name) << id;
            EXPECT_EQ(after[id].raw, shown.raw) << id;
            EXPECT_EQ(after[id].value, shown.value) << id;
            after.erase(id);
        }
        // Every sample taken since, by its reading and time (its cycle may have been corrected
        // on disk just before the kill, before the run printed it).
        for (const Shown& sample : pending) {
            bool found = false;
            for (auto it = after.begin(); it != after.end(); ++it) {
                if (it->second.raw == sample.raw && it->second.time == sample.time) {
                    after.erase(it);
                    found = true;
                    break;
                }
            }
            EXPECT_TRUE(found) << "sample " << sample.name << " " << sample.raw << " " << sample.time
                               << " is missing";
        }
        // Nothing else, but for the one reading the journal held and the run had not printed yet.
        EXPECT_LE(after.size(), 1u) << "records nobody saw: " << after.size();
    }
    EXPECT_GT(recoveredRuns, 0);
    EXPECT_TRUE(FindLeftJournals().empty());
    std::printf("killed %d runs, %d recovered\n", kills, recoveredRuns);
}
