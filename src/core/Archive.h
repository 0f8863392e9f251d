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
#include <functional>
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
        Io,             // the file could not be read, or a sink refused the bytes
        Mismatch,       // a comparing archive was written other bytes than it expected
    };
    // Takes the next piece of a streaming archive's bytes; false when they cannot be taken.
    using Sink = std::function<bool(const uint8_t* data, size_t size)>;

    // An archive that stores into memory.
    static Archive ForStoring();
    // An archive that loads from the given bytes.
    static Archive ForLoading(std::vector<uint8_t> bytes);
    // An archive that loads from bytes the caller keeps, unchanged, for the archive's whole life
    // (nothing is copied; bytes() is empty).
    static Archive ForLoadingView(const uint8_t* data, size_t size);
    // An archive that is written like a storing one but keeps no copy: it compares what is
    // written with `expected` (which must outlive it) as it goes. Matches() tells the outcome.
    static Archive ForComparing(const std::vector<uint8_t>& expected);
    static Archive ForComparing(const uint8_t* expected, size_t size);
    // A storing archive that keeps no copy either: its bytes go to `sink` in order, a chunk at
    // a time as they fill, and the rest on Flush(). A sink that answers false fails the archive
    // with Error::Io, and nothing more reaches it.
    static Archive ForStreaming(Sink sink);
    // An archive that loads a whole file; error() is Io when the file cannot be read.
    static Archive ForLoadingFile(const std::string& path);

    bool IsStoring() const { return direction_ == Direction::Storing; }
    bool IsLoading() const { return direction_ == Direction::Loading; }
    bool ok() const { return error_ == Error::None; }
    Error error() const { return error_; }
    // Of a comparing archive: whether everything written so far equals the whole of `expected`.
    bool Matches();
    // Of a streaming or comparing archive: hands the bytes held back to the sink; ok() after.
    bool Flush();
    // Byte offset of the next read or write.
    size_t position() const { return IsStoring() ? handedOn_ + used_ : position_; }
    size_t remaining() const { return IsLoading() ? size_ - position_ : 0; }
    // Records a failure found by a caller (for instance an impossible value); the first one stays.
    void Fail(Error e);

    // The bytes stored so far (or the whole loaded buffer, when the archive owns it).
    const std::vector<uint8_t>& bytes() const;
    std::vector<uint8_t> TakeBytes();

    // Makes room for size bytes in a storing archive, so a large report grows its buffer once.
    void Reserve(size_t size);

    // Primitive forms.
    void WriteByte(uint8_t v) { Put<1>(v); }
    void WriteWord(uint16_t v) { Put<2>(v); }
    void WriteInt(int32_t v) { Put<4>(static_cast<uint32_t>(v)); }
    void WriteUInt32(uint32_t v) { Put<4>(v); }
    void WriteUInt64(uint64_t v) { Put<8>(v); }
    void WriteFlag(bool v) { Put<1>(v ? 1 : 0); } // 1 or 0
    void WriteReal(float v);                     // IEEE single
    void WriteDouble(double v);                  // IEEE double
    void WriteTime(const SystemTime& t); // seven words: day, hour, ms, minute, month, second, year
    void WriteText(std::u16string_view text); // always the wide form
    void WriteRaw(const void* data, size_t size);
    void WriteWords(const uint16_t* words, size_t count); // each little-endian

    uint8_t ReadByte() { return static_cast<uint8_t>(Get<1>()); }
    uint16_t ReadWord() { return static_cast<uint16_t>(Get<2>()); }
    int32_t ReadInt() { return static_cast<int32_t>(Get<4>()); }
    uint32_t ReadUInt32() { return static_cast<uint32_t>(Get<4>()); }
    uint64_t ReadUInt64() { return Get<8>(); }
    bool ReadFlag() { return Get<1>() != 0; } // any non-zero byte is true
    float ReadReal();
    double ReadDouble();
    // Fills the seven stored fields of t; its day of the week keeps the value it had.
    void ReadTime(SystemTime& t);
    std::u16string ReadText();       // wide or narrow form (narrow: Windows-1252)
    bool ReadRaw(void* data, size_t size);

private:
    explicit Archive(Direction d) : direction_(d) {}
    static Archive WithSink(Sink sink, Error failure);
    bool CanWrite();
    bool CanRead(size_t size);
    // Room for size more bytes at the end of what is stored, or nullptr when nothing may be
    // written. The common case (the buffer has the room) stays inline.
    uint8_t* Room(size_t size)
    {
        if (size != 0 && used_ + size <= writable_) {
            uint8_t* at = bytes_.data() + used_;
            used_ += size;
            return at;
        }
        return MakeRoom(size);
    }
    uint8_t* MakeRoom(size_t size);
    template <size_t N> void Put(uint64_t v)
    {
        if (uint8_t* out = Room(N)) {
            for (size_t i = 0; i < N; ++i)
                out[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    }
    // The next N bytes as a little-endian number, or 0 when they cannot be read.
    template <size_t N> uint64_t Get()
    {
        if (position_ + N > readable_) {
            CanRead(N); // fails here, and records why
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < N; ++i)
            v |= static_cast<uint64_t>(data_[position_ + i]) << (8 * i);
        position_ += N;
        return v;
    }

    // Chunk size of streaming and comparing archives: large enough for few sink calls, small
    // enough to stay in the cache.
    static constexpr size_t kChunk = 256 * 1024;

    Direction direction_;
    Error error_ = Error::None;
    // Storing: the buffer, of which the first used_ bytes are written (the rest is room that
    // bytes() and TakeBytes() cut off). Loading: the bytes when the archive owns them.
    mutable std::vector<uint8_t> bytes_;
    size_t used_ = 0;
    mutable size_t writable_ = 0; // bytes of bytes_ that may be written; 0 after a failure
    size_t handedOn_ = 0;         // bytes already given to the sink
    Sink sink_;
    Error sinkFailure_ = Error::Io;
    size_t expectedSize_ = 0; // of a comparing archive
    bool comparing_ = false;
    // Loading.
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t readable_ = 0; // size_ while reads may succeed; 0 after a failure
    size_t position_ = 0;
};

// Converts text in the 8-bit code page that narrow report texts use (Windows-1252) to UTF-16.
std::u16string NarrowToWide(std::string_view narrow);
