#pragma once
// The little-endian byte stream that report files are written in and read from.
//
// An Archive has one direction for its whole life: storing (it grows a byte buffer) or loading
// (it walks a byte buffer, usually a whole file). Failures are sticky: the first failing call
// records an error, later calls do nothing and reads answer zero or empty values, so a reader
// can read a run of fields and check ok() once. Nothing read from the stream is trusted for an
// allocation: a length that announces more bytes than are left fails at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/SystemTime.h"

class Archive {
public:
    enum class Direction { Storing, Loading };
    enum class Error {
        None,
        EndOfFile,      // fewer bytes left than the field needs
        WrongDirection, // a write on a loading archive or a read on a storing one
        BadLength,      // a text length that cannot fit in what is left of the stream
        Io,             // the file could not be read
        Mismatch,       // a comparing archive was written other bytes than it expected
    };

    // An archive that stores into memory.
    static Archive ForStoring();
    // An archive that loads from the given bytes.
    static Archive ForLoading(std::vector<uint8_t> bytes);
    // An archive that is written like a storing one but keeps no copy: it compares what is
    // written with `expected` (which must outlive it) as it goes. Matches() tells the outcome.
    static Archive ForComparing(const std::vector<uint8_t>& expected);
    // An archive that loads a whole file; error() is Io when the file cannot be read.
    static Archive ForLoadingFile(const std::string& path);

    bool IsStoring() const { return direction_ == Direction::Storing; }
    bool IsLoading() const { return direction_ == Direction::Loading; }
    bool ok() const { return error_ == Error::None; }
    Error error() const { return error_; }
    // Of a comparing archive: whether everything written so far equals the whole of `expected`.
    bool Matches();
    // Byte offset of the next read or write.
    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    // Records a failure found by a caller (for instance an impossible value); the first one stays.
    void Fail(Error e);

    // The bytes stored so far (or the whole loaded buffer).
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> TakeBytes();

    // Makes room for size bytes in a storing archive, so a large report grows its buffer once.
    void Reserve(size_t size);

    // Primitive forms.
    void WriteByte(uint8_t v);
    void WriteWord(uint16_t v);
    void WriteInt(int32_t v);
    void WriteUInt32(uint32_t v);
    void WriteUInt64(uint64_t v);
    void WriteFlag(bool v);          // 1 or 0
    void WriteReal(float v);         // IEEE single
    void WriteDouble(double v);      // IEEE double
    void WriteTime(const SystemTime& t); // seven words: day, hour, ms, minute, month, second, year
    void WriteText(std::u16string_view text); // always the wide form
    void WriteRaw(const void* data, size_t size);
    void WriteWords(const uint16_t* words, size_t count); // each little-endian

    uint8_t ReadByte();
    uint16_t ReadWord();
    int32_t ReadInt();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();
    bool ReadFlag();                 // any non-zero byte is true
    float ReadReal();
    double ReadDouble();
    // Fills the seven stored fields of t; its day of the week keeps the value it had.
    void ReadTime(SystemTime& t);
    std::u16string ReadText();       // wide or narrow form (narrow: Windows-1252)
    bool ReadRaw(void* data, size_t size);

private:
    explicit Archive(Direction d) : direction_(d) {}
    bool CanWrite();
    bool CanRead(size_t size);
    void PutLittleEndian(uint64_t v, size_t size);
    // After every write: a comparing archive checks and drops each full chunk.
    void Wrote();
    void CompareChunk();

    static constexpr size_t kCompareChunk = 64 * 1024;

    Direction direction_;
    Error error_ = Error::None;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    const std::vector<uint8_t>* expected_ = nullptr;
    size_t compared_ = 0; // bytes of expected_ already compared and dropped
};

// Converts text in the 8-bit code page that narrow report texts use (Windows-1252) to UTF-16.
std::u16string NarrowToWide(std::string_view narrow);
