// A multi-frequency meter whose link takes an exchange but never runs it (a worker that died
// between taking the job and running it): nothing may read as an answer from the device.
#include "link/Connection.h"
#include "link/Transaction.h"
#include "meters/PryneMeter.h"
#include "runtime/HeadlessLoop.h"
#include "runtime/WindowRegistry.h"

#include <gtest/gtest.h>

namespace
{

// Open, idle and accepting, but nothing behind it.
class SilentLink final : public IConnection
{
public:
    int32_t Start() override { return kConnectionOk; }
    int32_t Stop() override { return Close(); }
    int32_t Open() override
    {
        open_ = true;
        return kConnectionOk;
    }
    int32_t Close() override
    {
        open_ = false;
        return kConnectionOk;
    }
    int LastErrorCode() const override { return -1; }
    bool IsOpen() const override { return open_; }
    int WaitIdle(bool) override { return 0; }
    int Reset(int) override { return 1; }
    bool IsIdle() const override { return true; }
    int32_t Submit(std::shared_ptr<Transaction> transaction) override
    {
        ++submitted;
        last = std::move(transaction);
        return kConnectionOk;
    }

    int submitted = 0;
    std::shared_ptr<Transaction> last;

private:
    bool open_ = false;
};

TEST(PryneUnrunExchange, IsNeverTakenForTheDevicesAnswer)
{
    HeadlessLoop loop;
    WindowRegistry windows{loop};
    auto link = std::make_unique<SilentLink>();
    SilentLink* seen = link.get();
    CPryneMeter meter(windows, std::move(link));
    EXPECT_EQ(meter.Connect(), 0); // not identified from an answer that never came
    EXPECT_FALSE(meter.Ready());
    EXPECT_GE(seen->submitted, 2); // hello and device information were handed over
    ASSERT_NE(seen->last, nullptr);
    EXPECT_EQ(seen->last->result, ConnectionError::kNotRun);
    EXPECT_EQ(meter.LastError(), ConnectionError::kNotRun);
}

} // namespace
