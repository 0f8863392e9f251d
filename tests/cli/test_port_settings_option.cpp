// --port-settings N:BAUD,DATA,PARITY,STOP: parsing, storing in the switchboard's saved port
// settings, and what the meters commands make of it.
#include "cli/Commands.h"
#include "cli/PortSettingsOption.h"
#include "meters/SwitchBoard.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/WindowRegistry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{

// Follows a port setting from its text to a meter search. ParsePortSettings turns one text into an
// entry of bit masks, ApplyPortSettings merges a list of texts into the switchboard's saved
// entries, and the meters and run commands take the same texts as options. The later of two values
// for one port wins at both levels. A bad value is refused with a message that names the option,
// and the commands then exit with 2.
TEST(PortSettingsOption, ValuesBecomeTheFourMasks)
{
    // Each setting becomes a single bit, and the baud bits do not follow the speed: 57600 is
    // 0x40000 while the faster 115200 is 0x20000. Compare masks by bit, not by size. The
    // lower-case m shows that the parity letter may be written either way.
    const struct {
        std::string text;
        int64_t port;
        uint32_t baud;
        uint16_t data, parity, stop;
    } cases[] = {
        {"1:1200,8,N,2", 1, 0x40, 0x8, 0x100, 0x4},        {"15:9600,7,E,1", 15, 0x800, 0x4, 0x400, 0x1},
        {"3:115200,5,O,1.5", 3, 0x20000, 0x1, 0x200, 0x2}, {"2:57600,6,m,2", 2, 0x40000, 0x2, 0x800, 0x4},
        {"4:1200,8,S,2", 4, 0x40, 0x8, 0x1000, 0x4},
    };
    for (const auto& c : cases) {
        structMeterInfo entry;
        std::string error;
        ASSERT_TRUE(ParsePortSettings(c.text, entry, error)) << c.text << ": " << error;
        EXPECT_EQ(entry.port, c.port) << c.text;
        EXPECT_EQ(entry.link, 0);
        EXPECT_EQ(entry.status, 0);
        EXPECT_EQ(entry.baudMask, c.baud) << c.text;
        EXPECT_EQ(entry.dataBitsMask, c.data) << c.text;
        EXPECT_EQ(entry.parityMask, c.parity) << c.text;
        EXPECT_EQ(entry.stopBitsMask, c.stop) << c.text;
    }
}

TEST(PortSettingsOption, BadValuesNameTheOption)
{
    // Ports 0 and 16 lie just outside the range, as 15 is accepted above. The other texts have a
    // part missing, one too many, an unknown value, or a trailing blank.
    for (const char* text : {"", "1", "1:", "0:1200,8,N,2", "16:1200,8,N,2", "x:1200,8,N,2", "1:1201,8,N,2",
                             "1:1200,9,N,2", "1:1200,4,N,2", "1:1200,8,X,2", "1:1200,8,NN,2", "1:1200,8,N,3",
                             "1:1200,8,N", "1:1200,8,N,2,1", "1:-1200,8,N,2", "1:1200,8,N,2 "}) {
        structMeterInfo entry;
        std::string error;
        EXPECT_FALSE(ParsePortSettings(text, entry, error)) << text;
        EXPECT_NE(error.find("'--port-settings'"), std::string::npos) << text << ": " << error;
    }
}

TEST(PortSettingsOption, AnEntryReplacesTheOneForItsPort)
{
    HeadlessLoop loop;
    WindowRegistry windows(loop);
    CSwitchBoard board(windows);
    structMeterInfo usb; // an entry of another link is not a port's setting and stays
    usb.link = 1;
    usb.port = 1;
    structMeterInfo old;
    old.link = 0;
    old.port = 2;
    // A status that differs from the parsed one, so the 0 expected later proves that the old entry
    // was replaced and not just given new masks.
    old.status = -1;
    board.SetSavedPortSettings({usb, old});

    std::string error;
    // Three texts and two stored entries should leave three: the USB one, port 2 replaced, and
    // port 1 once, because its second text overrides the first.
    ASSERT_TRUE(ApplyPortSettings({"2:9600,8,N,2", "1:1200,7,N,2", "1:1200,8,N,2"}, board, error)) << error;
    const auto saved = board.SavedPortSettings();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0], usb);
    EXPECT_EQ(saved[1].port, 2);
    EXPECT_EQ(saved[1].baudMask, 0x800u);
    EXPECT_EQ(saved[1].status, 0);
    EXPECT_EQ(saved[2].port, 1);
    EXPECT_EQ(saved[2].dataBitsMask, 0x8); // the later value for COM1 counts
    // The USB entry also has port 1 and stands first in the list, so the lookup must compare the
    // link as well as the port.
    ASSERT_TRUE(board.FindSavedPortSettings(1));
    EXPECT_EQ(board.FindSavedPortSettings(1)->link, 0);

    // One bad value stores nothing.
    EXPECT_FALSE(ApplyPortSettings({"3:2400,8,N,2", "4:bad"}, board, error));
    // The good text for port 3 came before the bad one, so the texts have to be parsed in full
    // before the board is changed.
    EXPECT_EQ(board.SavedPortSettings().size(), 3u);
}

TEST(PortSettingsOption, MetersCommandsSearchWithTheSettings)
{
    std::ostringstream out, err;
    // COM2 of the simulated Ozzel meters with other settings, given twice: the last counts.
    const int code =
        RunMetersCommand({"info", "--simulate", "--no-usb", "--meter", "1", "--port-settings", "2:9600,8,E,1",
                          "--port-settings", "2:2400,7,O,2", "--port-settings", "1:1200,7,N,2"},
                         out, err);
    ASSERT_EQ(code, 0) << err.str();
    EXPECT_NE(out.str().find("port\t2\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("line\t2400,7,O,2\n"), std::string::npos) << out.str();

    // In the second command a good setting comes before the bad port 99, and the command must
    // still be refused as a whole.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"scan", "--simulate", "--no-usb", "--port-settings", "1:1200,8,N"},
             {"read", "--meter", "0", "--simulate", "--port-settings", "1:1200,8,N,2", "--port-settings",
              "99:1"},
         }) {
        std::ostringstream o, e;
        EXPECT_EQ(RunMetersCommand(args, o, e), 2) << e.str();
        EXPECT_NE(e.str().find("--port-settings"), std::string::npos) << e.str();
    }
    std::ostringstream o, e;
    EXPECT_EQ(RunRunCommand({"none.rpx", "--meter", "0", "--port-settings", "1:1200,8,Q,2"}, o, e), 2);
    EXPECT_NE(e.str().find("--port-settings"), std::string::npos) << e.str();

    std::ostringstream help, none;
    EXPECT_EQ(RunMetersCommand({"--help"}, help, none), 0);
    EXPECT_NE(help.str().find("--port-settings N:BAUD,DATA,PARITY,STOP"), std::string::npos);
    std::ostringstream runHelp;
    EXPECT_EQ(RunRunCommand({"--help"}, runHelp, none), 0);
    EXPECT_NE(runHelp.str().find("--port-settings N:BAUD,DATA,PARITY,STOP"), std::string::npos);
}

} // namespace
