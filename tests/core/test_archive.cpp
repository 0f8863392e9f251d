// The report archive: primitive forms byte for byte, text length prefixes, CGreat records,
// truncated and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/Archive.h"
#include "core/Great.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs a writer against a fresh storing archive and returns the bytes it left. The parameter is a
// plain function pointer, so only lambdas without captures can be passed. A failed archive is
// reported but doesn't stop the helper, so the caller still compares whatever bytes came out.
Bytes Stored(void (*write)(Archive&))
{
    Archive ar = Archive::ForStoring();
    write(ar);
    EXPECT_TRUE(ar.ok());
    return ar.TakeBytes();
}

TEST(Archive, PrimitiveFormsAreLittleEndian)
{
    const Bytes bytes = Stored([](Archive& ar) {
        ar.WriteInt(-2);
        ar.WriteWord(0x1234);
        ar.WriteFlag(true);
        ar.WriteFlag(false);
        ar.WriteReal(1.0f);
        ar.WriteDouble(2.5);
        ar.WriteUInt64(0x0102030405060708ull);
    });
    // The fields lie back to back without padding or type tags: 4 + 2 + 1 + 1 + 4 + 8 + 8 = 28
    // bytes. For example, -2 is 0xFFFFFFFE and goes out as FE FF FF FF, and 1.0f is 0x3F800000 and
    // goes out as 00 00 80 3F.
    const Bytes want = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00, 0x80, 0x3F,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40,
                        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(bytes, want);

    // Since nothing in the bytes names a field, the reads must repeat the order and widths of the
    // writes. The final check that nothing remains catches a read that takes a different width
    // from its write.
    Archive in = Archive::ForLoading(bytes);
    EXPECT_EQ(in.ReadInt(), -2);
    EXPECT_EQ(in.ReadWord(), 0x1234);
    EXPECT_TRUE(in.ReadFlag());
    EXPECT_FALSE(in.ReadFlag());
    EXPECT_EQ(in.ReadReal(), 1.0f);
    EXPECT_EQ(in.ReadDouble(), 2.5);
    EXPECT_EQ(in.ReadUInt64(), 0x0102030405060708ull);
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.remaining(), 0u);
}

// Reading is looser than writing: the writer stores true as 0x01, but the reader must not compare
// with 1, or 0x02 and 0xFF would come back false.
TEST(Archive, AnyNonZeroFlagByteIsTrue)
{
    Archive in = Archive::ForLoading({0x02, 0xFF, 0x00});
    EXPECT_TRUE(in.ReadFlag());
    EXPECT_TRUE(in.ReadFlag());
    EXPECT_FALSE(in.ReadFlag());
}

TEST(Archive, TimeIsSevenWordsInFileOrder)
{
    SystemTime t;
    t.year = 2024;
    t.month = 3;
    t.dayOfWeek = 5;
    t.day = 15;
    t.hour = 13;
    t.minute = 45;
    t.second = 30;
    t.milliseconds = 250;
    Archive out = Archive::ForStoring();
    out.WriteTime(t);
    // Word by word this is day 15, hour 13, milliseconds 250, minute 45, month 3, second 30 and
    // year 0x07E8 = 2024. The order isn't that of the struct, and the weekday set above appears
    // nowhere.
    const Bytes want = {15, 0, 13, 0, 250, 0, 45, 0, 3, 0, 30, 0, 0xE8, 0x07};
    EXPECT_EQ(out.bytes(), want);

    SystemTime read;
    read.dayOfWeek = 2; // not stored: keeps its value
    Archive in = Archive::ForLoading(out.TakeBytes());
    in.ReadTime(read);
    // The weekday 5 of the written time must not turn up in the result; the reader's own 2 has to
    // survive, while the other seven fields come from the bytes.
    SystemTime expected = t;
    expected.dayOfWeek = 2;
    EXPECT_EQ(read, expected);
}

// Pins the record layout: 8 + 4 + 1 + 4 + 4 = 21 bytes. A value of 2.5 has exponent 0, and the
// default resolution exponent -10 is stored as 0xFFFFFFF6, low byte first.
TEST(Archive, GreatIsTwentyOneBytes)
{
    Archive out = Archive::ForStoring();
    CGreat g(2.5);
    g.Serialize(out);
    const Bytes want = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x40, // mantissa
                        0x00, 0x00, 0x00, 0x00,                         // exponent
                        0x01,                                           // valid
                        0x08, 0x00, 0x00, 0x00,                         // maxDigits
                        0xF6, 0xFF, 0xFF, 0xFF};                        // resolutionExponent
    EXPECT_EQ(out.bytes(), want);
    EXPECT_EQ(out.bytes().size(), CGreat::kSerializedSize);
}

// A record marked invalid keeps its other fields, so storing must not skip or reset them when the
// flag is false.
TEST(Archive, GreatRoundTripsBitForBit)
{
    CGreat odd;
    odd.mantissa = -std::nan("0x5"); // a payload survives too
    odd.exponent = -60;
    odd.valid = false;
    odd.maxDigits = 12;
    odd.resolutionExponent = -3;
    CGreat plain(-0.0125);

    Archive out = Archive::ForStoring();
    odd.Serialize(out);
    plain.Serialize(out);
    ASSERT_EQ(out.bytes().size(), 2 * CGreat::kSerializedSize);

    Archive in = Archive::ForLoading(out.TakeBytes());
    // Both records share one archive, so they are read in the order they were stored; the second
    // starts at byte 21, and a wrong size for the first would spoil it.
    for (const CGreat* original : {&odd, &plain}) {
        CGreat back;
        back.Serialize(in);
        ASSERT_TRUE(in.ok());
        // Compares the bytes of the mantissa because a NaN is unequal even to itself, and == would
        // not see its sign or payload either.
        EXPECT_EQ(std::memcmp(&back.mantissa, &original->mantissa, sizeof(double)), 0);
        EXPECT_EQ(back.exponent, original->exponent);
        EXPECT_EQ(back.valid, original->valid);
        EXPECT_EQ(back.maxDigits, original->maxDigits);
        EXPECT_EQ(back.resolutionExponent, original->resolutionExponent);
    }
}

// Loading must take the fields as they stand. A mantissa of 25.0 with exponent -1 is worth 2.5,
// and normalising it would give 2.5 with exponent 0, which would then be written back as different
// bytes. The 32-bit exponent FF FF FF FF must widen to -1, not to 4294967295.
TEST(Archive, GreatReadsWithoutNormalisingAndSignExtends)
{
    const Bytes bytes = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x39, 0x40, // 25.0
                         0xFF, 0xFF, 0xFF, 0xFF,                         // -1
                         0x07,                                           // non-zero: valid
                         0x46, 0x00, 0x00, 0x00,                         // 70
                         0x00, 0x00, 0x00, 0x80};                        // INT32_MIN
    Archive in = Archive::ForLoading(bytes);
    CGreat g;
    g.Serialize(in);
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(g.mantissa, 25.0);
    EXPECT_EQ(g.exponent, -1);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(g.maxDigits, 70);
    EXPECT_EQ(g.resolutionExponent, INT32_MIN);
}

TEST(Archive, GreatWritesLowThirtyTwoBits)
{
    CGreat g(1.0);
    // Needs 33 bits: storing keeps the low 32, which are 5, and drops the high bit.
    g.maxDigits = 0x100000005;
    Archive out = Archive::ForStoring();
    g.Serialize(out);
    // The digits field follows the 8-byte mantissa, the 4-byte exponent and the flag, so it fills
    // bytes 13 to 16. Its lowest byte is 5 and its highest is 0.
    EXPECT_EQ(out.bytes()[13], 0x05);
    EXPECT_EQ(out.bytes()[16], 0x00);
}

TEST(Archive, TruncatedGreatFailsWithEndOfFile)
{
    Archive out = Archive::ForStoring();
    CGreat(1.5).Serialize(out);
    Bytes bytes = out.TakeBytes();
    // Leaves 20 of the 21 bytes, so the earlier fields still read well and only the last one, with
    // three of its four bytes, runs into the end.
    bytes.pop_back();
    Archive in = Archive::ForLoading(bytes);
    CGreat g;
    g.Serialize(in);
    EXPECT_FALSE(in.ok());
    EXPECT_EQ(in.error(), Archive::Error::EndOfFile);
    // Sticky: later reads answer zero and keep the first error.
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_EQ(in.error(), Archive::Error::EndOfFile);
}

// A text length in UTF-16 units, and the prefix bytes expected in front of that text.
struct LengthCase {
    size_t length;
    Bytes prefix;
};

// The marker FF FE FF announces wide text, and the length follows in the shortest form that fits.
// FF in the byte form means that a word follows, so 255 already needs the word form. The marker
// itself reads as FF and then the word 0xFFFE, so that length can't stand in a word either, and
// 0xFFFE moves on to four bytes.
TEST(ArchiveText, WritesShortestWidePrefix)
{
    const LengthCase cases[] = {
        {0, {0xFF, 0xFE, 0xFF, 0x00}},
        {2, {0xFF, 0xFE, 0xFF, 0x02}},
        {254, {0xFF, 0xFE, 0xFF, 0xFE}},
        {255, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
        {300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
        {0xFFFD, {0xFF, 0xFE, 0xFF, 0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // U+20AC has two different bytes, so a swapped byte order would show; it must come out as
        // AC 20.
        std::u16string text(c.length, u'\x20AC');
        Archive out = Archive::ForStoring();
        out.WriteText(text);
        const Bytes& b = out.bytes();
        // The prefix counts units, not bytes: 300 units make 6 + 600 = 606 bytes. This has to stop
        // the test on failure, since the lines below index into the bytes.
        ASSERT_EQ(b.size(), c.prefix.size() + 2 * c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin()));
        if (c.length > 0) {
            EXPECT_EQ(b[c.prefix.size()], 0xAC);
            EXPECT_EQ(b[c.prefix.size() + 1], 0x20);
        }
        Archive in = Archive::ForLoading(out.TakeBytes());
        EXPECT_EQ(in.ReadText(), text);
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(in.remaining(), 0u);
    }
}

// The reader accepts more than the writer produces: narrow text, and length forms wider than
// needed, such as a word holding 1. Each form is reached through an escape of all-ones in the one
// before: FF leads to a word, FF FF to four bytes, FF FF FF FF to eight. Narrow bytes are decoded
// as Windows-1252, with the unassigned 0x81 kept as U+0081, and a lone surrogate such as D83B
// passes through unchanged.
TEST(ArchiveText, ReadsEveryPrefixForm)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"narrow byte", {0x03, 'a', 'b', 'c'}, u"abc"},
        {"narrow empty", {0x00}, u""},
        {"narrow code page", {0x04, 0x80, 0xE9, 0x9F, 0x81}, u"\u20AC\u00E9\u0178\u0081"},
        {"narrow word", {0xFF, 0x02, 0x00, 'h', 'i'}, u"hi"},
        {"narrow dword", {0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 'i'}, u"hi"},
        {"narrow qword",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0, 0, 'x'},
         u"x"},
        {"wide byte", {0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00}, u"A"},
        {"wide word", {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x00, 0x42, 0x00}, u"B"},
        {"wide dword",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x43, 0x00},
         u"C"},
        {"wide qword",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0,
          0, 0x3B, 0xD8},
         u"\xD83B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Archive in = Archive::ForLoading(c.bytes);
        EXPECT_EQ(in.ReadText(), c.text);
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(in.remaining(), 0u);
    }
}

// Two failures are told apart. If the prefix is complete but promises more than is left, the error
// is BadLength; if the bytes end inside the prefix, it is EndOfFile. The length has to be checked
// before any buffer is sized from it: 2^62 wide units would ask for 2^63 bytes. In both cases the
// caller gets an empty text.
TEST(ArchiveText, LengthsBeyondTheDataFailWithoutAllocating)
{
    struct Case {
        const char* name;
        Bytes bytes;
        Archive::Error error;
    };
    const Case cases[] = {
        {"narrow one short", {0x04, 'a', 'b', 'c'}, Archive::Error::BadLength},
        {"wide odd byte", {0xFF, 0xFE, 0xFF, 0x01, 0x41}, Archive::Error::BadLength},
        {"wide 2^62",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40},
         Archive::Error::BadLength},
        {"narrow 2^64-1",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF},
         Archive::Error::BadLength},
        {"prefix cut short", {0xFF, 0xFE, 0xFF, 0xFF, 0x01}, Archive::Error::EndOfFile},
        {"empty", {}, Archive::Error::EndOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Archive in = Archive::ForLoading(c.bytes);
        EXPECT_EQ(in.ReadText(), u"");
        EXPECT_EQ(in.error(), c.error);
    }
}

// Reading from a storing archive answers zero, and writing to a loading one is refused; either way
// the archive records the error instead of throwing. The loading archive has four bytes, so
// running out of data can't be the cause.
TEST(Archive, WrongDirectionIsAnError)
{
    Archive out = Archive::ForStoring();
    EXPECT_EQ(out.ReadInt(), 0);
    EXPECT_EQ(out.error(), Archive::Error::WrongDirection);

    Archive in = Archive::ForLoading({1, 2, 3, 4});
    in.WriteInt(5);
    EXPECT_EQ(in.error(), Archive::Error::WrongDirection);
}

TEST(Archive, RawBlocks)
{
    Archive out = Archive::ForStoring();
    const char header[] = "Version=5;";
    // Ten characters, without the terminating zero. Raw blocks carry no length prefix, so the
    // reader has to know the size, and the next read of one byte finds nothing left.
    out.WriteRaw(header, 10);
    Archive in = Archive::ForLoading(out.TakeBytes());
    char back[10] = {};
    EXPECT_TRUE(in.ReadRaw(back, 10));
    EXPECT_EQ(std::string(back, 10), "Version=5;");
    EXPECT_FALSE(in.ReadRaw(back, 1));
    EXPECT_EQ(in.error(), Archive::Error::EndOfFile);
}

TEST(Archive, LoadsWholeFilesAndRefusesTheRest)
{
    char dir[] = "/tmp/corvane-archive-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/a.rpx";
    // Fills the file with a pattern that repeats every 256 bytes, so lost or wrong bytes show up
    // in the comparison below.
    Bytes big(100000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    {
        // The inner block closes the stream, which flushes it; loading before that could find the
        // file incomplete.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    }
    Archive file = Archive::ForLoadingFile(path);
    EXPECT_TRUE(file.ok());
    EXPECT_EQ(file.bytes(), big);

    EXPECT_EQ(Archive::ForLoadingFile(std::string(dir) + "/missing.rpx").error(),
              Archive::Error::Io);
    // A directory exists and can even be opened for reading on Linux, but it has no bytes to read,
    // so it must end in the same Io error as a missing file.
    EXPECT_EQ(Archive::ForLoadingFile(dir).error(), Archive::Error::Io);
    // The file goes first because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace

// A comparing archive matches only the very bytes it expects, wherever a difference lies:
// within the first chunk it holds, in a later one, or in the length.
TEST(ArchiveCompare, MatchesOnlyTheExpectedBytes)
{
    // The term i / 251 breaks the 256-byte period that i * 7 alone would have. Without it, a
    // comparison against the wrong chunk could still match.
    Bytes expected(200 * 1024);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<uint8_t>(i * 7 + i / 251);
    // Copies the expected bytes and flips one bit, so the byte at that place is certain to differ
    // whatever its value was.
    auto changed = [&](size_t at) {
        Bytes b = expected;
        b[at] ^= 0x10;
        return b;
    };
    const struct {
        const char* name;
        Bytes written;
        bool matches;
    } cases[] = {
        {"the same", expected, true},
        {"first byte", changed(0), false},
        {"in a later chunk", changed(150 * 1024 + 3), false},
        {"last byte", changed(expected.size() - 1), false},
        {"one byte short", Bytes(expected.begin(), expected.end() - 1), false},
        {"one byte more", [&] { Bytes b = expected; b.push_back(0); return b; }(), false},
        {"nothing", Bytes(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Archive ar = Archive::ForComparing(expected);
        // A comparing archive counts as storing, so code that serves both directions takes its
        // write branch and needs no change to be compared.
        ASSERT_TRUE(ar.IsStoring());
        // Written in fields of varying sizes, as a report is.
        size_t at = 0;
        // Field sizes run from 1 to 13 and start again, and the last is cut to fit. For the full
        // 204800 bytes, 2250 rounds of 91 make 204750; then come fields of 1 to 9 bytes, and the
        // tenth is cut from 10 to 5.
        for (size_t field = 1; at < c.written.size(); field = field % 13 + 1) {
            const size_t size = std::min(field, c.written.size() - at);
            ar.WriteRaw(c.written.data() + at, size);
            at += size;
        }
        // Ask for the match before the error: when the written bytes are a mere prefix of the
        // expected ones, no write differs, and only the end shows that some are lacking.
        EXPECT_EQ(ar.Matches(), c.matches);
        EXPECT_EQ(ar.error(), c.matches ? Archive::Error::None : Archive::Error::Mismatch);
    }
}

// A streaming archive hands on exactly the bytes a storing archive holds, in order, however the
// fields fall across its chunks (a text longer than a chunk included), and nothing after its
// sink refused a chunk.
TEST(ArchiveStream, HandsOnTheStoredBytesInOrder)
{
    // An ordinary round writes 4 + 1 + 8 + 16 = 29 bytes, so the fields drift across chunk
    // borders. Rounds 0, 10000, 20000 and 30000 write a text of 400010 bytes with its prefix.
    auto write = [](Archive& ar) {
        for (int i = 0; i < 40000; ++i) {
            ar.WriteInt(i);
            ar.WriteFlag(i % 3 == 0);
            ar.WriteDouble(i * 0.5);
            ar.WriteText(i % 10000 == 0 ? std::u16string(200000, u'x') : u"trench");
        }
    };
    Archive whole = Archive::ForStoring();
    write(whole);
    const Bytes expected = whole.TakeBytes();
    ASSERT_GT(expected.size(), 4u * 256 * 1024);

    Bytes received;
    size_t calls = 0;
    Archive stream = Archive::ForStreaming([&](const uint8_t* data, size_t size) {
        ++calls;
        received.insert(received.end(), data, data + size);
        return true;
    });
    write(stream);
    // The position counts what was written, including bytes the sink hasn't received yet; Flush
    // then hands on the rest.
    EXPECT_EQ(stream.position(), expected.size());
    EXPECT_TRUE(stream.Flush());
    EXPECT_EQ(received, expected);
    EXPECT_GT(calls, 4u); // in chunks, not at the end only

    size_t refusedCalls = 0;
    Archive refused = Archive::ForStreaming([&](const uint8_t*, size_t) {
        ++refusedCalls;
        return false;
    });
    // The writer carries on after the refusal without noticing. The archive has to remember the
    // failure, so the sink is called once and Flush reports false.
    write(refused);
    EXPECT_FALSE(refused.Flush());
    EXPECT_EQ(refused.error(), Archive::Error::Io);
    EXPECT_EQ(refusedCalls, 1u);

    // Read back where they lie, the bytes give the fields again.
    Archive in = Archive::ForLoadingView(received.data(), received.size());
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_TRUE(in.ReadFlag());
    EXPECT_EQ(in.ReadDouble(), 0.0);
    EXPECT_EQ(in.ReadText().size(), 200000u);
    EXPECT_EQ(in.ReadInt(), 1);
    EXPECT_TRUE(in.bytes().empty()); // nothing was copied
}

// Reads past the end of borrowed bytes fail as those of owned bytes do.
TEST(ArchiveStream, BorrowedBytesEndLikeOwnedOnes)
{
    // One whole int and half of another, so the second read needs four bytes and finds two.
    const Bytes bytes = {1, 0, 0, 0, 2, 0};
    Archive in = Archive::ForLoadingView(bytes.data(), bytes.size());
    EXPECT_EQ(in.ReadInt(), 1);
    EXPECT_EQ(in.ReadInt(), 0);
    EXPECT_EQ(in.error(), Archive::Error::EndOfFile);
    EXPECT_EQ(in.ReadWord(), 0); // sticky, though two bytes are left
    // After a failure the archive reports nothing left, even though two bytes were never consumed,
    // so a loop that runs while bytes remain will end.
    EXPECT_EQ(in.remaining(), 0u);
}
