/*
 * Checks the display texts of a meter and the COM port number parser against literal strings. A
 * label is a prefix naming the meter and its link, followed by the text that PortText gives for
 * the same family, port and id, so the rows for the two functions must agree. The remaining tests
 * decode a status byte into words and read a port number back out of a scan message. Unknown
 * numbers yield a fallback or an empty text.
 */
#include "core/MeterTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/MeterInfo.h"
#include "core/Vocabulary.h"

namespace {

TEST(MeterTexts, MeterLabelExamples)
{
    EXPECT_EQ(MeterLabel(1, 0, 3, 5), u"Ozzel Meter Via RS232 - COM:3");
    // Two spaces: one from the label, one leading the identity.
    EXPECT_EQ(MeterLabel(2, 1, 0, 1207), u"Tessivar Meter Via USB  ID: 1207");
    EXPECT_EQ(MeterLabel(2, 0, 4, 12), u"Tessivar Meter Via RS232  ID: 12 - COM:4");
    EXPECT_EQ(MeterLabel(0, 0, -1, -1), u"PC Via RS232 Port:?");
    EXPECT_EQ(MeterLabel(-1, -1, -1, -1), u" Via  Port:?");
}

// The record overload must give what the number overload gives for the same fields. The first
// record's id 7 leaves no trace in its label, and the second has no COM part because its port
// stays at the default -1.
TEST(MeterTexts, MeterLabelOfARecord)
{
    structMeterInfo ozzel;
    ozzel.family = DeviceOzzel;
    ozzel.link = LinkRS232;
    ozzel.port = 3;
    ozzel.meterId = 7;
    EXPECT_EQ(MeterLabel(ozzel), u"Ozzel Meter Via RS232 - COM:3");

    structMeterInfo pryne;
    pryne.family = DevicePryne;
    pryne.link = LinkUSB;
    pryne.meterId = 9999;
    EXPECT_EQ(MeterLabel(pryne), u"Tessivar Meter Via USB  ID: unknown!");
    EXPECT_EQ(MeterLabel(structMeterInfo{}), u" Via  Port:?");
}

// Family 1 prints the port whatever it is, even -1. Family 2 prints the id first, with 9999 as the
// unknown mark, and adds the port only when it is above zero: 4 appears, 0 and -1 do not.
TEST(MeterTexts, PortText)
{
    const struct {
        int64_t family, port, meterId;
        std::u16string text;
    } rows[] = {
        {1, 3, 0, u"- COM:3"},
        {1, 12, 9999, u"- COM:12"},
        {1, -1, 0, u"- COM:-1"},
        {2, 0, 9999, u" ID: unknown!"},
        {2, 4, 12, u" ID: 12 - COM:4"},
        {2, 4, 9999, u" ID: unknown! - COM:4"},
        {2, -1, 0, u" ID: 0"},
        {2, 0, -1, u" ID: -1"},
        {0, 3, 1, u"Port:?"},
        {3, 3, 1, u"Port:?"},
        {-1, 3, 1, u"Port:?"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PortText(row.family, row.port, row.meterId), row.text)
            << row.family << " " << row.port << " " << row.meterId;
}

// The low nibble picks the kind and a single high bit adds the area: 0x42 is 0x40 (Memory) plus
// 0x02 (software error). An area without a kind, such as 0x20, gives an empty text, while 0x00
// reads Standby.
TEST(MeterTexts, MeterStatusText)
{
    const struct {
        int64_t status;
        std::u16string text;
    } rows[] = {
        {0x00, u" Standby"},
        {0x02, u"software error"},
        {0x01, u"hardware error"},
        {0x04, u"hardware warning"},
        {0x08, u"software warning"},
        {0x11, u" Power supply (hardware) error"},
        {0x21, u" Sensor (hardware) error"},
        {0x42, u" Memory (software) error"},
        {0x81, u" Communication (hardware) error"},
        {0x88, u" Communication (software) warning"},
        {0x34, u"hardware warning"}, // two area bits name no area
        {0x23, u""},                 // low nibble 3 is no known kind
        {0x20, u""},
        {0x10, u""},
        {254, u""}, // not identified
        {-1, u""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(MeterStatusText(row.status), row.text) << std::hex << row.status;
}

// Digits count only directly after an upper-case "COM". 65537 is 65536 + 1, so its low 16 bits are
// 1; the long digit run stops at the largest long, whose low 16 bits are all ones.
TEST(MeterTexts, ParseComNumber)
{
    const struct {
        std::u16string text;
        uint16_t number;
    } rows[] = {
        {u"Port COM12 (x)", 12},
        {u"COM3...", 3},
        {u"COMx", 0},
        {u"COM", 0},
        {u"com5", 0},
        {u"Port 5", 0},
        {u"", 0},
        {u"COM 7", 0},
        {u"COMA COM9", 0},     // only the first "COM" counts
        {u"xCOM007y", 7},
        {u"COM65537", 1},      // cut to 16 bits
        {u"COM99999999999999999999999", 0xFFFF}, // saturates first, as atol does
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParseComNumber(row.text), row.number);
}

// The parser stops at the dots, so the scan text can serve as its input.
TEST(MeterTexts, PortScanTextReadsBack)
{
    EXPECT_EQ(PortScanText(3), u"COM3...");
    EXPECT_EQ(PortScanText(15), u"COM15...");
    EXPECT_EQ(ParseComNumber(PortScanText(11)), 11);
}

} // namespace
