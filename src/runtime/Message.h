#pragma once
// One thread or window message: an id, two numeric words with the platform's conventions
// (meter id in the high 16 bits, a code in the low 16 bits) and an owning payload.
#include "runtime/Messages.h"
#include "runtime/Payload.h"

#include <cstdint>
#include <utility>

struct Message {
    Msg id;
    int64_t w = 0;
    int64_t l = 0;
    Payload payload;

    Message() = default;
    Message(Msg id_, int64_t w_ = 0, int64_t l_ = 0, Payload payload_ = {})
        : id(id_), w(w_), l(l_), payload(std::move(payload_))
    {
    }
};

// (id << 16) | (code & 0xFFFF): the reply word of meters and the switchboard.
constexpr int64_t MakeIdCodeWord(int64_t id, int64_t code)
{
    return static_cast<int64_t>((static_cast<uint64_t>(id) << 16) | (static_cast<uint64_t>(code) & 0xFFFFu));
}
constexpr uint16_t HighWord(int64_t word)
{
    return static_cast<uint16_t>((static_cast<uint64_t>(word) >> 16) & 0xFFFFu);
}
constexpr uint16_t LowWord(int64_t word)
{
    return static_cast<uint16_t>(static_cast<uint64_t>(word) & 0xFFFFu);
}
