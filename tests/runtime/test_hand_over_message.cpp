/*
 * Checks the byte format that carries file names from EncodeHandOver to HandOverReader: each name
 * is followed by a NUL and is otherwise passed on byte for byte. The reader keeps an unfinished
 * name between calls to Feed, so the cases are fed both whole and one byte at a time. Empty and
 * overlong names are dropped without ending the stream.
 */
#include "runtime/HandOverMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace std::string_literals;
using Names = std::vector<std::string>;

Names FeedWhole(const std::string& message)
{
    HandOverReader reader;
    return reader.Feed(message.data(), message.size());
}

// One byte per call is the finest possible split, so every boundary between calls is covered. The
// same reader must serve the whole message, because it holds the partial name.
Names FeedByteByByte(const std::string& message)
{
    HandOverReader reader;
    Names names;
    for (const char byte : message)
        for (std::string& name : reader.Feed(&byte, 1))
            names.push_back(std::move(name));
    return names;
}

struct ReadCase {
    // This also becomes the test's name through the generator below, so it must be unique and made
    // only of letters and digits.
    const char* name;
    std::string message;
    Names expected;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandOverRead : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(HandOverRead, WholeAndByteByByteGiveTheSameNames)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(FeedWhole(c.message), c.expected);
    EXPECT_EQ(FeedByteByByte(c.message), c.expected);
}

const std::string kLongest(kHandOverMaxName, 'a');
const std::string kTooLong(kHandOverMaxName + 1, 'b');

// The s suffix is needed on the messages: it keeps the embedded NULs, where a plain literal
// converted to std::string would end at the first one.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverRead,
    ::testing::Values(
        ReadCase{"TwoNames", "/srv/a.rpx\0/srv/b c.rpx\0"s, {"/srv/a.rpx", "/srv/b c.rpx"}},
        ReadCase{"SpacesAtTheEndsStay", " /srv/a.rpx \0"s, {" /srv/a.rpx "}},
        ReadCase{"NewlinesAndTabsStay",
                 "/srv/x\ny.rpx\0\t/srv/z.rpx\r\n\0"s,
                 {"/srv/x\ny.rpx", "\t/srv/z.rpx\r\n"}},
        ReadCase{"NotUtf8Stays", "/srv/\xff\xfe\xc3(.rpx\0"s, {"/srv/\xff\xfe\xc3(.rpx"}},
        ReadCase{"EmptyNamesAreIgnored", "\0\0/srv/a.rpx\0\0"s, {"/srv/a.rpx"}},
        ReadCase{"AnUnendedNameIsNotYetComplete", "/srv/a.rpx\0/srv/b"s, {"/srv/a.rpx"}},
        ReadCase{"TheLongestNameIsKept", kLongest + '\0', {kLongest}},
        ReadCase{"ATooLongNameIsDroppedUpToItsNul", kTooLong + '\0' + "/srv/next.rpx\0"s, {"/srv/next.rpx"}},
        ReadCase{"AVeryLongNameIsDroppedUpToItsNul",
                 std::string(1 << 20, 'c') + '\0' + "/srv/after.rpx\0"s,
                 {"/srv/after.rpx"}},
        ReadCase{"NothingAtAll", std::string(), {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(HandOverMessage, WhatIsEncodedArrivesUnchanged)
{
    const Names names = {"/srv/a.rpx", " spaced ", "/srv/x\ny.rpx", "/srv/\xff\xfe.rpx", kLongest};
    const std::string message = EncodeHandOver(names);
    EXPECT_EQ(FeedWhole(message), names);
    EXPECT_EQ(FeedByteByByte(message), names);
}

TEST(HandOverMessage, NamesTheReaderWouldDropAreNotSent)
{
    // The second name is left out as a whole; sent as it is, its inner NUL would make the reader
    // see two names, /srv/a and b.rpx.
    const Names names = {"", "/srv/a\0b.rpx"s, kTooLong, "/srv/kept.rpx"};
    EXPECT_EQ(EncodeHandOver(names), "/srv/kept.rpx\0"s);
    EXPECT_EQ(EncodeHandOver({}), "");
}

// A reader goes on after a dropped name: the next messages on the same connection are read.
TEST(HandOverMessage, AReaderGoesOnAfterATooLongName)
{
    HandOverReader reader;
    // These bytes fill the limit exactly without a NUL, so nothing is complete yet. The y then
    // makes the name too long, and it is dropped up to its NUL, while the trailing /srv/ waits for
    // the third call.
    const std::string start(kHandOverMaxName, 'x');
    EXPECT_TRUE(reader.Feed(start.data(), start.size()).empty());
    const std::string rest = "yz\0/srv/a.rpx\0/srv/"s;
    EXPECT_EQ(reader.Feed(rest.data(), rest.size()), Names({"/srv/a.rpx"}));
    const std::string end = "b.rpx\0"s;
    EXPECT_EQ(reader.Feed(end.data(), end.size()), Names({"/srv/b.rpx"}));
}

} // namespace
