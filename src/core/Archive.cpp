// The little-endian byte stream of report files.
#include "core/Archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Archive Archive::ForStoring()
{
    return Archive(Direction::Storing);
}

// Takes over the buffer first and points data_ into it afterwards, so the archive owns what it
// reads.
Archive Archive::ForLoading(std::vector<uint8_t> bytes)
{
    Archive ar(Direction::Loading);
    ar.bytes_ = std::move(bytes);
    ar.data_ = ar.bytes_.data();
    ar.size_ = ar.readable_ = ar.bytes_.size();
    return ar;
}

// Copies nothing: the caller must keep the bytes alive and unchanged for as long as the archive
// reads them.
Archive Archive::ForLoadingView(const uint8_t* data, size_t size)
{
    Archive ar(Direction::Loading);
    ar.data_ = data;
    ar.size_ = ar.readable_ = size;
    return ar;
}

// Reports a failure through the archive's error state, so the caller must check ok() on the
// result. An empty file is no error here; the first read then meets the end.
Archive Archive::ForLoadingFile(const std::string& path)
{
    Archive ar(Direction::Loading);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ar.Fail(Error::Io);
        return ar;
    }
    // A directory or device opens fine but is no report; only regular files are read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        ar.Fail(Error::Io);
        return ar;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint for the allocation. The loop reads up to the real end, so a file
    // that changes its length meanwhile is still taken as it is read.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            ar.Fail(Error::Io);
            return ar;
        }
    }
    ::close(fd);
    return ForLoading(std::move(bytes));
}

// The failure value is the error recorded when the sink returns false: Io for streaming, Mismatch
// for comparing.
Archive Archive::WithSink(Sink sink, Error failure)
{
    Archive ar(Direction::Storing);
    ar.sink_ = std::move(sink);
    ar.sinkFailure_ = failure;
    return ar;
}

Archive Archive::ForStreaming(Sink sink)
{
    return WithSink(std::move(sink), Error::Io);
}

Archive Archive::ForComparing(const std::vector<uint8_t>& expected)
{
    return ForComparing(expected.data(), expected.size());
}

// Compares while writing, so no second copy of the stream is built. The expected bytes are not
// copied and must outlive the archive.
Archive Archive::ForComparing(const uint8_t* expected, size_t size)
{
    Archive ar = WithSink(
        [expected, size, at = size_t{0}](const uint8_t* data, size_t n) mutable {
            // The length is tested first, so memcmp never reads past the expected bytes. After a
            // mismatch, at may lie beyond size, but Flush does not call the sink again once an
            // error is set.
            const bool same = n <= size - at && std::memcmp(data, expected + at, n) == 0;
            at += n;
            return same;
        },
        Error::Mismatch);
    ar.expectedSize_ = size;
    ar.comparing_ = true;
    return ar;
}

// Keeps the first error, as later ones are usually its consequences.
void Archive::Fail(Error e)
{
    if (error_ == Error::None)
        error_ = e;
    // Every later read or write takes the checked way, which does nothing.
    writable_ = 0;
    readable_ = 0;
}

// With a sink, these are only the bytes not yet handed on. The write limit drops to the used
// length, so the next write goes through MakeRoom and gets new room.
const std::vector<uint8_t>& Archive::bytes() const
{
    if (IsStoring()) {
        bytes_.resize(used_); // cut off the room not yet written
        writable_ = std::min(writable_, used_);
    }
    return bytes_;
}

// Calls bytes() first to trim the buffer to what was written, then resets the positions. An
// earlier error stays set.
std::vector<uint8_t> Archive::TakeBytes()
{
    bytes();
    std::vector<uint8_t> out = std::move(bytes_);
    bytes_.clear();
    used_ = 0;
    writable_ = 0;
    data_ = nullptr;
    size_ = 0;
    readable_ = 0;
    position_ = 0;
    return out;
}

bool Archive::CanWrite()
{
    if (!ok())
        return false;
    if (!IsStoring()) {
        Fail(Error::WrongDirection);
        return false;
    }
    return true;
}

bool Archive::CanRead(size_t size)
{
    if (!ok())
        return false;
    if (!IsLoading()) {
        Fail(Error::WrongDirection);
        return false;
    }
    // A read that is too long takes nothing and moves to the end, so what is left is not read as
    // other fields.
    if (size > remaining()) {
        position_ = size_;
        Fail(Error::EndOfFile);
        return false;
    }
    return true;
}

void Archive::Reserve(size_t size)
{
    if (IsStoring() && !sink_)
        bytes_.reserve(size);
}

// Returns the place for size bytes and counts them as used, so the caller must fill them all. Null
// means an error or a size of 0. The pointer holds only until the buffer next grows.
uint8_t* Archive::MakeRoom(size_t size)
{
    if (!CanWrite() || size == 0)
        return nullptr;
    if (sink_) {
        // Hand on what the chunk holds, then make the chunk large enough for this field.
        if (used_ > 0 && !Flush())
            return nullptr;
        if (bytes_.size() < std::max(size, kChunk))
            bytes_.resize(std::max(size, kChunk));
    } else {
        // Doubling keeps the number of reallocations low: with 990 bytes used, a capacity of 1000
        // and 20 more needed, the capacity grows to at least 2000.
        const size_t needed = used_ + size;
        if (needed > bytes_.capacity())
            bytes_.reserve(std::max(needed, 2 * bytes_.capacity()));
        // Within the capacity, the buffer is cleared a step ahead only, so memory that is
        // reserved but never written is never touched.
        constexpr size_t kStep = 1 << 20;
        bytes_.resize(std::max(needed, std::min(bytes_.capacity(), used_ + kStep)));
    }
    writable_ = bytes_.size();
    uint8_t* at = bytes_.data() + used_;
    used_ += size;
    return at;
}

bool Archive::Flush()
{
    if (!ok() || !sink_)
        return ok();
    const bool taken = used_ == 0 || sink_(bytes_.data(), used_);
    // Counted even when the sink refuses, which does no harm because the error then decides the
    // result.
    handedOn_ += used_;
    used_ = 0;
    if (!taken)
        Fail(sinkFailure_);
    return ok();
}

// The sink finds wrong or surplus bytes, but not missing ones: 90 correct bytes against 100
// expected pass every comparison, and only the total shows the gap.
bool Archive::Matches()
{
    if (!comparing_)
        return false;
    if (Flush() && handedOn_ != expectedSize_)
        Fail(Error::Mismatch);
    return ok();
}

void Archive::WriteReal(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    WriteUInt32(bits);
}

void Archive::WriteDouble(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    WriteUInt64(bits);
}

void Archive::WriteTime(const SystemTime& t)
{
    // The order of the words is the file format, and ReadTime must read them in the same one.
    const uint16_t words[7] = {t.day, t.hour, t.milliseconds, t.minute, t.month, t.second, t.year};
    WriteWords(words, 7);
}

namespace {

// Puts 16-bit units little-endian.
template <class Unit> void PutWords(uint8_t* out, const Unit* units, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>(units[i]);
        out[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
}

} // namespace

void Archive::WriteWords(const uint16_t* words, size_t count)
{
    if (uint8_t* out = Room(2 * count))
        PutWords(out, words, count);
}

// The text "abc" gives FF FE FF 03 and then 6 bytes of text; a text of 300 units has the prefix FF
// FE FF FF 2C 01. ReadText undoes this.
void Archive::WriteText(std::u16string_view text)
{
    // Wide marker, then the shortest length prefix that can hold the length.
    WriteByte(0xFF);
    WriteWord(0xFFFE);
    const uint64_t length = text.size();
    if (length < 0xFF) {
        WriteByte(static_cast<uint8_t>(length));
    } else {
        WriteByte(0xFF);
        if (length < 0xFFFE) {
            WriteWord(static_cast<uint16_t>(length));
        } else {
            WriteWord(0xFFFF);
            if (length < 0xFFFFFFFFu) {
                WriteUInt32(static_cast<uint32_t>(length));
            } else {
                WriteUInt32(0xFFFFFFFFu);
                WriteUInt64(length);
            }
        }
    }
    if (text.empty())
        return;
    if (uint8_t* out = Room(2 * text.size()))
        PutWords(out, text.data(), text.size());
}

void Archive::WriteRaw(const void* data, size_t size)
{
    if (uint8_t* out = Room(size))
        std::memcpy(out, data, size);
}

float Archive::ReadReal()
{
    const uint32_t bits = ReadUInt32();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double Archive::ReadDouble()
{
    const uint64_t bits = ReadUInt64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void Archive::ReadTime(SystemTime& t)
{
    // Reads into a copy, so a stream that ends halfway leaves t unchanged.
    SystemTime r = t;
    r.day = ReadWord();
    r.hour = ReadWord();
    r.milliseconds = ReadWord();
    r.minute = ReadWord();
    r.month = ReadWord();
    r.second = ReadWord();
    r.year = ReadWord();
    if (ok())
        t = r;
}

// Also accepts the narrow form, in which the length prefix comes without the wide marker and each
// character is one byte.
std::u16string Archive::ReadText()
{
    bool wide = false;
    uint64_t length = ReadByte();
    if (ok() && length == 0xFF) {
        uint16_t w = ReadWord();
        if (ok() && w == 0xFFFE) {
            wide = true;
            const uint8_t b2 = ReadByte();
            if (b2 < 0xFF)
                length = b2;
            else
                w = ReadWord();
        }
        if (length == 0xFF) { // not settled by the wide form's one-byte length
            if (w < 0xFFFF) {
                length = w;
            } else {
                const uint32_t d = ReadUInt32();
                length = d < 0xFFFFFFFFu ? d : ReadUInt64();
            }
        }
    }
    if (!ok())
        return {};

    // The length comes from the file: check it against what is left before allocating.
    const uint64_t unitSize = wide ? 2 : 1;
    // Dividing what is left avoids the overflow that length * unitSize could have: a length of
    // 2^63 times 2 would wrap to 0 and pass.
    if (length > remaining() / unitSize) {
        Fail(Error::BadLength);
        return {};
    }
    const size_t byteCount = static_cast<size_t>(length * unitSize);
    const uint8_t* p = data_ + position_;
    position_ += byteCount;
    if (!wide)
        return NarrowToWide(std::string_view(reinterpret_cast<const char*>(p), byteCount));
    std::u16string text(static_cast<size_t>(length), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return text;
}

bool Archive::ReadRaw(void* data, size_t size)
{
    if (!CanRead(size))
        return false;
    // With a size of 0 the pointers may be null, which memcpy does not allow.
    if (size > 0)
        std::memcpy(data, data_ + position_, size);
    position_ += size;
    return true;
}

std::u16string NarrowToWide(std::string_view narrow)
{
    // Windows-1252: Latin-1 except 0x80..0x9F; the five unassigned codes map to themselves,
    // as the Windows conversion does.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::u16string wide;
    wide.reserve(narrow.size());
    for (char c : narrow) {
        // The cast matters where char is signed: 0xE9 would otherwise be negative and widen to
        // 0xFFE9 instead of 0x00E9.
        const auto b = static_cast<uint8_t>(c);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
    }
    return wide;
}
