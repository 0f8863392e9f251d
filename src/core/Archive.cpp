// The little-endian byte stream of report files.
#include "core/Archive.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Archive Archive::ForStoring()
{
    return Archive(Direction::Storing);
}

Archive Archive::ForLoading(std::vector<uint8_t> bytes)
{
    Archive ar(Direction::Loading);
    ar.bytes_ = std::move(bytes);
    return ar;
}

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
    ar.bytes_.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    while (true) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            ar.bytes_.insert(ar.bytes_.end(), chunk, chunk + n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ar.bytes_.clear();
            ar.Fail(Error::Io);
            break;
        }
    }
    ::close(fd);
    return ar;
}

void Archive::Fail(Error e)
{
    if (error_ == Error::None)
        error_ = e;
}

std::vector<uint8_t> Archive::TakeBytes()
{
    std::vector<uint8_t> out = std::move(bytes_);
    bytes_.clear();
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
    if (size > remaining()) {
        position_ = bytes_.size();
        Fail(Error::EndOfFile);
        return false;
    }
    return true;
}

Archive Archive::ForComparing(const std::vector<uint8_t>& expected)
{
    Archive ar(Direction::Storing);
    ar.expected_ = &expected;
    ar.bytes_.reserve(2 * kCompareChunk);
    return ar;
}

void Archive::Reserve(size_t size)
{
    if (IsStoring() && expected_ == nullptr)
        bytes_.reserve(size);
}

void Archive::Wrote()
{
    if (expected_ != nullptr && bytes_.size() >= kCompareChunk)
        CompareChunk();
    position_ = compared_ + bytes_.size();
}

void Archive::CompareChunk()
{
    const size_t left = expected_->size() - compared_;
    if (bytes_.size() > left ||
        (!bytes_.empty() && std::memcmp(bytes_.data(), expected_->data() + compared_, bytes_.size()) != 0))
        Fail(Error::Mismatch);
    compared_ += bytes_.size();
    bytes_.clear();
}

bool Archive::Matches()
{
    if (expected_ == nullptr)
        return false;
    if (ok())
        CompareChunk();
    if (ok() && compared_ != expected_->size())
        Fail(Error::Mismatch);
    return ok();
}

void Archive::PutLittleEndian(uint64_t v, size_t size)
{
    if (!CanWrite())
        return;
    // One append per field: a byte-by-byte push_back costs a capacity check each.
    uint8_t le[8];
    for (size_t i = 0; i < size; ++i)
        le[i] = static_cast<uint8_t>(v >> (8 * i));
    bytes_.insert(bytes_.end(), le, le + size);
    Wrote();
}

void Archive::WriteByte(uint8_t v)
{
    PutLittleEndian(v, 1);
}

void Archive::WriteWord(uint16_t v)
{
    PutLittleEndian(v, 2);
}

void Archive::WriteInt(int32_t v)
{
    WriteUInt32(static_cast<uint32_t>(v));
}

void Archive::WriteUInt32(uint32_t v)
{
    PutLittleEndian(v, 4);
}

void Archive::WriteUInt64(uint64_t v)
{
    PutLittleEndian(v, 8);
}

void Archive::WriteFlag(bool v)
{
    WriteByte(v ? 1 : 0);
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
    const uint16_t words[7] = {t.day, t.hour, t.milliseconds, t.minute, t.month, t.second, t.year};
    WriteWords(words, 7);
}

namespace {

// Appends 16-bit units little-endian in one step.
template <class Unit> void AppendWords(std::vector<uint8_t>& bytes, const Unit* units, size_t count)
{
    const size_t at = bytes.size();
    bytes.resize(at + 2 * count);
    uint8_t* out = bytes.data() + at;
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = static_cast<uint8_t>(units[i]);
        out[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
}

} // namespace

void Archive::WriteWords(const uint16_t* words, size_t count)
{
    if (!CanWrite())
        return;
    AppendWords(bytes_, words, count);
    Wrote();
}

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
    if (!CanWrite())
        return;
    AppendWords(bytes_, text.data(), text.size());
    Wrote();
}

void Archive::WriteRaw(const void* data, size_t size)
{
    if (!CanWrite())
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    Wrote();
}

namespace {

uint64_t GetLittleEndian(const uint8_t* p, size_t size)
{
    uint64_t v = 0;
    for (size_t i = 0; i < size; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

uint8_t Archive::ReadByte()
{
    if (!CanRead(1))
        return 0;
    return bytes_[position_++];
}

uint16_t Archive::ReadWord()
{
    if (!CanRead(2))
        return 0;
    const auto v = static_cast<uint16_t>(GetLittleEndian(bytes_.data() + position_, 2));
    position_ += 2;
    return v;
}

int32_t Archive::ReadInt()
{
    return static_cast<int32_t>(ReadUInt32());
}

uint32_t Archive::ReadUInt32()
{
    if (!CanRead(4))
        return 0;
    const auto v = static_cast<uint32_t>(GetLittleEndian(bytes_.data() + position_, 4));
    position_ += 4;
    return v;
}

uint64_t Archive::ReadUInt64()
{
    if (!CanRead(8))
        return 0;
    const uint64_t v = GetLittleEndian(bytes_.data() + position_, 8);
    position_ += 8;
    return v;
}

bool Archive::ReadFlag()
{
    return ReadByte() != 0;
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
    if (length > remaining() / unitSize) {
        Fail(Error::BadLength);
        return {};
    }
    const size_t byteCount = static_cast<size_t>(length * unitSize);
    const uint8_t* p = bytes_.data() + position_;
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
    if (size > 0)
        std::memcpy(data, bytes_.data() + position_, size);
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
        const auto b = static_cast<uint8_t>(c);
        wide.push_back(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b));
    }
    return wide;
}
