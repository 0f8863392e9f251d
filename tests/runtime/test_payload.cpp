/*
 * Checks who owns the data attached to a message and how message numbers and words are packed. A
 * Payload either owns its record, which can be taken out once by its exact type, or shares a
 * read-only snapshot that other payloads may hold too. The live count of Counted shows when an
 * owned record is freed.
 */
#include "runtime/Message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
struct Counted {
    static inline int alive = 0;
    int value;
    explicit Counted(int v) : value(v) { ++alive; }
    ~Counted() { --alive; }
};
struct Other {
    int value = 0;
};
} // namespace

TEST(Payload, OwnedRecordIsTakenOutOnceAndOnlyAsItsOwnType)
{
    Counted::alive = 0;
    Payload payload(std::make_unique<Counted>(7));
    ASSERT_TRUE(payload.Holds<Counted>());
    EXPECT_FALSE(payload.Holds<Other>());
    EXPECT_EQ(payload.Get<Other>(), nullptr);
    // Asking for the wrong type gives null and leaves the record in place; the correct Take below
    // still succeeds.
    EXPECT_EQ(payload.Take<Other>(), nullptr);
    ASSERT_NE(payload.Get<Counted>(), nullptr);
    EXPECT_EQ(payload.Get<Counted>()->value, 7);

    std::unique_ptr<Counted> taken = payload.Take<Counted>();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->value, 7);
    EXPECT_FALSE(payload.HasValue());
    EXPECT_EQ(payload.Take<Counted>(), nullptr);
    // The record now belongs to taken alone, so it lives on until that pointer is reset.
    EXPECT_EQ(Counted::alive, 1);
    taken.reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Payload, DroppedMessageFreesItsRecord)
{
    Counted::alive = 0;
    {
        Message message(MeterMsg::WM_METER_MEASURE, 0, 0, Payload(std::make_unique<Counted>(1)));
        Message moved = std::move(message);
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Payload, SharedSnapshotIsReadableButNeverTakenOrWritten)
{
    auto list = std::make_shared<const std::string>("meters");
    Payload a(list);
    Payload b(list);
    EXPECT_TRUE(a.IsShared());
    EXPECT_EQ(a.Get<std::string>(), b.Get<std::string>());
    EXPECT_EQ(*a.Get<std::string>(), "meters");
    // Take and GetMutable give null even for the right type, because b reads the same string;
    // Shared hands out another reference instead.
    EXPECT_EQ(a.Take<std::string>(), nullptr);
    EXPECT_EQ(a.GetMutable<std::string>(), nullptr);
    EXPECT_EQ(a.Shared<std::string>(), list);
    EXPECT_TRUE(a.HasValue());
}

TEST(Messages, EqualValuesOfDifferentReceiversReadBackAsEachReceiversName)
{
    const Msg toMainFrame = MainFrameMsg::WM_UART_SETTING_READ;
    const Msg toMeterWindow = MeterWindowMsg::WM_METER_BUSY;
    EXPECT_EQ(toMainFrame.value, 0x8054u);
    // Different receivers reuse the same numbers, so a value has a meaning only together with its
    // receiver, and As must name the right one.
    EXPECT_EQ(toMainFrame, toMeterWindow);
    EXPECT_EQ(toMainFrame.As<MeterWindowMsg>(), MeterWindowMsg::WM_METER_BUSY);
    EXPECT_EQ(Msg(SwitchboardMsg::WM_SB_RELEASE_BY_ID_2).As<MainFrameMsg>(), MainFrameMsg::WM_UART_SETTING_WRITTEN);
}

TEST(Messages, IdCodeWordKeepsTheMeterIdInTheHighWord)
{
    // The code -1 is cut to its low 16 bits, 0xFFFF; without that its sign bits would overwrite
    // the id 9999 in the high word.
    const int64_t word = MakeIdCodeWord(9999, -1);
    EXPECT_EQ(HighWord(word), 9999);
    EXPECT_EQ(LowWord(word), 0xFFFF);
    EXPECT_EQ(MakeIdCodeWord(3, 24), (3 << 16) | 24);
}
