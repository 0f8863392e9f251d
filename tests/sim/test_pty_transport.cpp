/*
 * Runs the simulated serial line against a real terminal device of the operating system: one end
 * is driven through `PtyTransport`, the other is opened by path as a program would open a serial
 * port. Bytes, baud rate, port links, hang-up and pacing are each checked from the end where they
 * take effect. The last test puts a `ScriptedPeer` on the transport's end and sends it a wrong
 * byte to see what it reports. The descriptor from `OpenLine` belongs to the test, which closes
 * it.
 */
#include "sim/PtyTransport.h"
#include "sim/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {
// The program's end of the line, as plain as it gets.
int OpenLine(const std::string& path)
{
    // O_NOCTTY keeps the opened terminal from becoming the controlling terminal of the test
    // process.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        // Raw mode matters here: a terminal in its default mode would echo input, translate line
        // ends and hold bytes back until a newline, and the "+0123" sent below has none.
        termios tio{};
        ::tcgetattr(fd, &tio);
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B1200);
        ::tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}
} // namespace

TEST(PtyTransport, DevicePathOpensAndCarriesBytesBothWays)
{
    std::string error;
    auto pty = PtyTransport::Create(&error);
    ASSERT_NE(pty, nullptr) << error;
    const int line = OpenLine(pty->DevicePath());
    ASSERT_GE(line, 0) << pty->DevicePath() << ": " << std::strerror(errno);

    ASSERT_EQ(::write(line, "TMR\r\n", 5), 5);
    const auto got = pty->ReadExactly(5, Clock::now() + 5s);
    EXPECT_EQ(std::string(got.begin(), got.end()), "TMR\r\n");

    ASSERT_TRUE(pty->Write({'+', '0', '1', '2', '3'}));
    char reading[6] = {};
    size_t have = 0;
    // One read may return only part of the answer, so the loop collects until 5 bytes are there.
    // The sixth byte of `reading` stays zero and ends the string for the comparison.
    while (have < 5) {
        const ssize_t n = ::read(line, reading + have, 5 - have);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_STREQ(reading, "+0123");
    // The rate was set on the opened end by `OpenLine`; the transport has to see it from its own
    // end.
    EXPECT_EQ(pty->LineBaudRate(), 1200u);
    ::close(line);
}

TEST(PtyTransport, LinkNamesThePortInADirectoryUntilUnlinked)
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/corvane-ptylink-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    {
        auto pty = PtyTransport::Create();
        ASSERT_NE(pty, nullptr);
        ASSERT_TRUE(pty->LinkAs(dir.string(), 4));
        EXPECT_EQ(fs::read_symlink(dir / "COM4").string(), pty->DevicePath());
        const int line = OpenLine((dir / "COM4").string());
        EXPECT_GE(line, 0);
        if (line >= 0)
            ::close(line);
    }
    // The transport was destroyed at the end of the block. `symlink_status` looks at the link
    // itself; following it would also report "not there" for a link left dangling.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "COM4")));
    fs::remove_all(dir);
}

TEST(PtyTransport, HangUpMakesTheLineFail)
{
    auto pty = PtyTransport::Create();
    ASSERT_NE(pty, nullptr);
    const int line = OpenLine(pty->DevicePath());
    ASSERT_GE(line, 0);
    pty->HangUp();
    EXPECT_TRUE(pty->HungUp());
    char byte;
    // After a hang-up the read may report end of file (0) or an error (-1); both count as failed.
    EXPECT_LE(::read(line, &byte, 1), 0);
    EXPECT_FALSE(pty->Write({1}));
    ::close(line);
}

TEST(PtyTransport, PacedAnswerTakesAboutTheLineTime)
{
    auto pty = PtyTransport::Create();
    ASSERT_NE(pty, nullptr);
    const int line = OpenLine(pty->DevicePath());
    ASSERT_GE(line, 0);
    // 12 bytes at 1200 baud: 10 bits each, 100 ms in all.
    const auto start = Clock::now();
    ASSERT_TRUE(pty->WritePaced(std::vector<uint8_t>(12, 0x55), 0));
    // The bound leaves 10 ms for rounding. There is no upper bound, since a busy machine may delay
    // the answer.
    EXPECT_GE(Clock::now() - start, 90ms);
    ::close(line);
}

TEST(ScriptedPeer, ReportsWhereTheScriptWentWrong)
{
    auto pty = PtyTransport::Create();
    ASSERT_NE(pty, nullptr);
    const int line = OpenLine(pty->DevicePath());
    ASSERT_GE(line, 0);
    ScriptedPeer peer(*pty);
    // The script wants 'Z' 'R'. The second byte sent below is 'X', so the step fails and its
    // answer is not due.
    peer.Expect({'Z', 'R'}, 2s).Answer({'O', 'K'});
    peer.Start();
    ASSERT_EQ(::write(line, "ZX", 2), 2);
    ASSERT_TRUE(peer.WaitDone(5s));
    EXPECT_FALSE(peer.Ok());
    // The report shows the received bytes in hexadecimal: 'Z' is 5A and 'X' is 58.
    EXPECT_NE(peer.Failure().find("5A 58"), std::string::npos) << peer.Failure();
    EXPECT_EQ(peer.Received(), (std::vector<uint8_t>{'Z', 'X'}));
    ::close(line);
}
