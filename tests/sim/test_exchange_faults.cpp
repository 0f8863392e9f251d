// Faults at the steps of an exchange: the --fault STEP:KIND[:N] form and what each kind does to
// the bytes of the device models.
#include "sim/ExchangeFaults.h"
#include "sim/OzzelDevice.h"
#include "sim/PryneDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(StepFaultText, ParsesStepKindAndOccurrence)
{
    // In rows with ok false the step, kind and occurrence are only fillers, since the loop moves
    // on before comparing them. Without a third part the occurrence is 1.
    struct Case {
        const char* text;
        bool ok;
        const char* step;
        StepFaultKind kind;
        int64_t occurrence;
    };
    const Case cases[] = {
        {"ozzel-identify:drop", true, "ozzel-identify", StepFaultKind::Drop, 1},
        {"ozzel-reading:corrupt:3", true, "ozzel-reading", StepFaultKind::Corrupt, 3},
        {"pryne-measure-data:late:2", true, "pryne-measure-data", StepFaultKind::Late, 2},
        {"pryne-uart-write-ack:disconnect", true, "pryne-uart-write-ack", StepFaultKind::Disconnect, 1},
        {"pryne-hello-data:drop", false, "", StepFaultKind::Drop, 0},  // hello carries no data
        {"pryne-info-command", false, "", StepFaultKind::Drop, 0},     // no kind
        {"ozzel-zero:melt", false, "", StepFaultKind::Drop, 0},        // no such kind
        {"ozzel-zero:drop:0", false, "", StepFaultKind::Drop, 0},      // N counts from 1
        {"ozzel-zero:drop:x", false, "", StepFaultKind::Drop, 0},
        {"ozzel-zero:drop:", false, "", StepFaultKind::Drop, 0},
    };
    for (const Case& c : cases) {
        // Fault and error are fresh for each row, so a message left by an earlier row cannot make
        // a later one pass.
        StepFault fault;
        std::string error;
        EXPECT_EQ(ParseStepFault(c.text, fault, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(fault.step, c.step);
        EXPECT_EQ(fault.kind, c.kind) << c.text;
        EXPECT_EQ(fault.occurrence, c.occurrence) << c.text;
    }
}

TEST(StepFaultText, GoesToTheFamilyOfItsStepAndLeavesOtherFaultsAlone)
{
    StepFaults ozzel;
    StepFaults pryne;
    std::string error;
    // The result has three values: 1 for a step fault that was taken, 0 for text of another form,
    // which is left to the other fault parser, and -1 for a step fault that is wrong.
    EXPECT_EQ(ApplyStepFaultOption("unplug:2", ozzel, pryne, error), 0) << "the older fault form";
    EXPECT_EQ(ApplyStepFaultOption("pryne-info-ack:late", ozzel, pryne, error), 1);
    EXPECT_TRUE(ozzel.Empty());
    EXPECT_FALSE(pryne.Empty());
    EXPECT_EQ(ApplyStepFaultOption("ozzel-tmr:drop:2", ozzel, pryne, error), 1);
    EXPECT_FALSE(ozzel.Empty());
    EXPECT_EQ(ApplyStepFaultOption("ozzel-nothing:drop", ozzel, pryne, error), -1);
    // The Nth occurrence only.
    EXPECT_FALSE(ozzel.Next("ozzel-tmr"));
    // Next counts each call for a step and answers a kind only when the count matches. With drop:2
    // the three calls give nothing, Drop, nothing, and Seen counts all three.
    EXPECT_EQ(ozzel.Next("ozzel-tmr"), StepFaultKind::Drop);
    EXPECT_FALSE(ozzel.Next("ozzel-tmr"));
    EXPECT_EQ(ozzel.Seen("ozzel-tmr"), 3);
}

TEST(StepFaultText, EveryPryneExchangeHasCommandAndAckAndTheDataOnesMore)
{
    const auto& steps = PryneSteps();
    // Seven exchanges (hello, status, config, info, measure, uart-read, uart-write) with a command
    // and an ack make 14 steps. Data and answer for info, measure and uart-read add 6, which gives
    // 20.
    EXPECT_EQ(steps.size(), 20u);
    for (const char* step : {"pryne-hello-command", "pryne-status-ack", "pryne-config-ack", "pryne-info-data",
                             "pryne-measure-answer", "pryne-uart-read-answer", "pryne-uart-write-command"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
}

// --- The Ozzel meter ---

struct OzzelRun {
    std::string identification; // the answer to the first TMR
    std::string reading;         // the answer to the second
    // Time from the second TMR to the first byte of its answer, to the nearest 10 ms step. It
    // stays zero when nothing came, so check the reading as well.
    Clock::duration readingAfter{};
    bool unplugged = false;
    bool comesBack = false;
};

// Sends two TMRs to a device with one fault and records both answers. The device is told the time
// in every call, so the seconds here are only added up and nothing sleeps. The fault must name an
// ozzel step, or the check for 1 fails.
OzzelRun RunOzzel(const std::string& fault)
{
    OzzelDeviceConfig config;
    config.measureMs = 10;
    StepFaults pryne;
    std::string error;
    EXPECT_EQ(ApplyStepFaultOption(fault, config.steps, pryne, error), 1) << error;
    const auto start = Clock::now();
    OzzelDevice device(config, start);
    OzzelRun run;
    const uint8_t tmr[] = {'T', 'M', 'R'};
    device.Receive(tmr, 3, start);
    // Ten seconds is far more than the 10 ms measuring time, so an answer to the first TMR is
    // taken out here and does not mix with the second.
    run.identification = device.TakeOutput(start + 10s);
    auto now = start + 10s;
    device.Receive(tmr, 3, now);
    // Polling in small steps, and not once at the end, is what shows when the first byte came and
    // still collects bytes that follow it.
    for (auto t = now; t < now + 20s; t += 10ms) {
        const std::string out = device.TakeOutput(t);
        if (!out.empty() && run.reading.empty())
            run.readingAfter = t - now;
        run.reading += out;
    }
    // Asked after the whole window, because a disconnect may only take effect while the answer is
    // going out.
    run.unplugged = device.Unplugged();
    run.comesBack = device.ComesBack();
    return run;
}

TEST(OzzelStepFaults, EachKindAtTheReading)
{
    // This run sends no ZR, so a fault on the ninth one never strikes. It gives a clean run that
    // still goes through the option parser.
    const OzzelRun clean = RunOzzel("ozzel-zero:drop:9");
    EXPECT_EQ(clean.identification, "+0123");
    EXPECT_EQ(clean.reading, "+0123");

    const OzzelRun dropped = RunOzzel("ozzel-reading:drop");
    EXPECT_EQ(dropped.identification, "+0123");
    EXPECT_EQ(dropped.reading, "");

    const OzzelRun corrupted = RunOzzel("ozzel-reading:corrupt");
    EXPECT_EQ(corrupted.reading, "+?123") << "a byte the program checks";

    const OzzelRun late = RunOzzel("ozzel-reading:late");
    EXPECT_EQ(late.reading, "+0123");
    // Past the program's read time-out at a 1 s period: 1.2 x 1000 + 500 ms + 100 ms a byte.
    EXPECT_GT(late.readingAfter, 2200ms);

    const OzzelRun gone = RunOzzel("ozzel-reading:disconnect");
    EXPECT_EQ(gone.reading, "+0") << "gone in the middle of the reading";
    EXPECT_TRUE(gone.unplugged);
    EXPECT_TRUE(gone.comesBack);
}

TEST(OzzelStepFaults, IdentificationAndCommandSteps)
{
    EXPECT_EQ(RunOzzel("ozzel-identify:drop").identification, "");
    EXPECT_EQ(RunOzzel("ozzel-identify:drop").reading, "+0123") << "a later TMR is no identification";
    EXPECT_EQ(RunOzzel("ozzel-identify:corrupt").identification, "+?123");
    // Only the second TMR counts as ozzel-tmr; the first one belongs to ozzel-identify. That is
    // why a fault on occurrence 1 takes away the reading here.
    EXPECT_EQ(RunOzzel("ozzel-tmr:drop").reading, "");
    EXPECT_EQ(RunOzzel("ozzel-tmr:corrupt").reading, "") << "a garbled command is not heard";
    EXPECT_GT(RunOzzel("ozzel-tmr:late").readingAfter, 2200ms);
    const OzzelRun gone = RunOzzel("ozzel-tmr:disconnect");
    EXPECT_EQ(gone.reading, "");
    EXPECT_TRUE(gone.unplugged && gone.comesBack);
}

TEST(OzzelStepFaults, ZeroAndPluggingBackIn)
{
    OzzelDeviceConfig config;
    config.measureMs = 10;
    // Two faults may sit on one step as long as their occurrences differ: the first ZR is dropped
    // and the second pulls the plug.
    config.steps.Add({"ozzel-zero", StepFaultKind::Drop, 1});
    config.steps.Add({"ozzel-zero", StepFaultKind::Disconnect, 2});
    const auto start = Clock::now();
    OzzelDevice device(config, start);
    const uint8_t zr[] = {'Z', 'R'};
    device.Receive(zr, 2, start);
    EXPECT_EQ(device.ZerosReceived(), 0u) << "a dropped zero is not taken";
    device.Receive(zr, 2, start);
    EXPECT_TRUE(device.Unplugged());
    EXPECT_TRUE(device.ComesBack());
    device.PlugBackIn(start + 3s);
    EXPECT_FALSE(device.Unplugged());
    const uint8_t tmr[] = {'T', 'M', 'R'};
    device.Receive(tmr, 3, start + 3s);
    // Five characters are one whole reading, a sign and four digits. One second is well past the
    // 10 ms measuring time.
    EXPECT_EQ(device.TakeOutput(start + 4s).size(), 5u) << "answers again, identified afresh";
}

// --- The multi-frequency meter ---

std::vector<uint8_t> Frame(uint8_t code, std::vector<uint8_t> payload = {})
{
    // A frame is the command code, a zero byte, the payload length and the payload. The length is
    // a single byte, so a payload must not exceed 255 bytes.
    std::vector<uint8_t> frame(3 + payload.size());
    frame[0] = code;
    frame[2] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    return frame;
}

struct PryneTalk {
    std::string out;
    // Both times count from the sending of the command and stay zero when the device sends
    // nothing. The first is set once, the second moves on with every piece, so a late data block
    // shows only in the second.
    Clock::duration firstByteAfter{};
    Clock::duration lastByteAfter{};
    bool unplugged = false;
    bool comesBack = false;
    uint64_t hostAnswers = 0;
};

// Plays one information exchange with a single fault, on time that is only added up. The host's
// answer is sent only if the full reply came, so hostAnswers stays 0 whenever bytes are missing.
PryneTalk TalkInfo(const std::string& fault)
{
    PryneDeviceConfig config;
    config.processingMs = 5;
    StepFaults ozzel;
    std::string error;
    EXPECT_EQ(ApplyStepFaultOption(fault, ozzel, config.steps, error), 1) << error;
    const auto start = Clock::now();
    PryneDevice device(config, start);
    const std::vector<uint8_t> frame = Frame(PryneDevice::kDeviceInfo);
    device.Receive(frame.data(), frame.size(), start);
    PryneTalk talk;
    // The window has to outlast the longest delay tested, a data block that ends after more than
    // 28 s.
    for (auto t = start; t < start + 40s; t += 5ms) {
        const std::string out = device.TakeOutput(t);
        if (out.empty())
            continue;
        if (talk.out.empty())
            talk.firstByteAfter = t - start;
        talk.lastByteAfter = t - start;
        talk.out += out;
    }
    // Three acknowledge bytes, three header bytes, six fields of 40 characters and one checksum
    // byte make 247.
    if (talk.out.size() == 3 + 3 + 240 + 1) {
        // The host acknowledges a data block as the device acknowledges a command: the two's
        // complement of the first byte, then two bytes that are zero when there is nothing to
        // report.
        const uint8_t answer[3] = {static_cast<uint8_t>(-PryneDevice::kDataHeader), 0, 0};
        device.Receive(answer, 3, start + 40s);
    }
    // Read after the host's answer, since a disconnect at the answer step happens only then.
    talk.unplugged = device.Unplugged();
    talk.comesBack = device.ComesBack();
    talk.hostAnswers = device.HostAnswers();
    return talk;
}

// Adds the bytes modulo 256. The inner cast matters where char is signed, and from + count must
// stay within the string.
uint8_t Sum(const std::string& bytes, size_t from, size_t count)
{
    uint8_t sum = 0;
    for (size_t i = from; i < from + count; ++i)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(bytes[i]));
    return sum;
}

TEST(PryneStepFaults, EachKindAtEachStepOfTheInformationExchange)
{
    // One exchange has only one data block, so a fault on the second never strikes and the run is
    // clean. The size is asserted because the checks below read up to index 246.
    const PryneTalk clean = TalkInfo("pryne-info-data:drop:2");
    ASSERT_EQ(clean.out.size(), 247u);
    EXPECT_EQ(static_cast<uint8_t>(clean.out[0]), 0xFF) << "two's complement of 0x01";
    // Indexes 0 to 2 are the acknowledge, 3 to 5 the block header, 6 to 245 the fields and 246
    // their checksum.
    EXPECT_EQ(Sum(clean.out, 6, 240), static_cast<uint8_t>(clean.out[246]));
    EXPECT_EQ(clean.hostAnswers, 1u);

    EXPECT_EQ(TalkInfo("pryne-info-command:drop").out, "");
    // 0xBF is the complement of 0x41 (0x100 - 0x41), so the device heard 0x41 where the host had
    // sent 0x01.
    EXPECT_EQ(static_cast<uint8_t>(TalkInfo("pryne-info-command:corrupt").out[0]), 0xBF)
        << "answers a command it does not know";
    // Without the fault the first byte is due after the 5 ms processing time, so a full second can
    // only come from the fault.
    EXPECT_GT(TalkInfo("pryne-info-command:late").firstByteAfter, 1000ms);
    const PryneTalk gone = TalkInfo("pryne-info-command:disconnect");
    EXPECT_EQ(gone.out, "");
    EXPECT_TRUE(gone.unplugged && gone.comesBack);

    EXPECT_EQ(TalkInfo("pryne-info-ack:drop").out.size(), 244u) << "only the data block";
    EXPECT_NE(static_cast<uint8_t>(TalkInfo("pryne-info-ack:corrupt").out[0]), 0xFF);
    EXPECT_GT(TalkInfo("pryne-info-ack:late").firstByteAfter, 1000ms);
    const PryneTalk ackGone = TalkInfo("pryne-info-ack:disconnect");
    EXPECT_EQ(ackGone.out.size(), 1u) << "gone in the middle of the acknowledge";
    EXPECT_TRUE(ackGone.unplugged);

    EXPECT_EQ(TalkInfo("pryne-info-data:drop").out.size(), 3u);
    const PryneTalk corrupted = TalkInfo("pryne-info-data:corrupt");
    ASSERT_EQ(corrupted.out.size(), 247u);
    EXPECT_NE(Sum(corrupted.out, 6, 240), static_cast<uint8_t>(corrupted.out[246])) << "the checksum catches it";
    // Past the longest wait for it (RS232 at 9600 baud: 800 ms + 10 ms a byte + 100 ms, and
    // 100 ms for each of the 244 bytes asked for).
    EXPECT_GT(TalkInfo("pryne-info-data:late").lastByteAfter, 28s);
    const PryneTalk dataGone = TalkInfo("pryne-info-data:disconnect");
    EXPECT_LT(dataGone.out.size(), 247u);
    EXPECT_GT(dataGone.out.size(), 3u);
    EXPECT_TRUE(dataGone.unplugged && dataGone.comesBack);

    EXPECT_EQ(TalkInfo("pryne-info-answer:drop").hostAnswers, 0u) << "the program's answer never arrived";
    // A late answer still counts as received, unlike the dropped one.
    EXPECT_EQ(TalkInfo("pryne-info-answer:late").hostAnswers, 1u);
    const PryneTalk answerGone = TalkInfo("pryne-info-answer:disconnect");
    EXPECT_TRUE(answerGone.unplugged && answerGone.comesBack);
}

TEST(PryneStepFaults, PluggedBackInItTakesCommandsAgain)
{
    PryneDeviceConfig config;
    // The fault is tied to the first hello only, so the hello after plugging back in is the second
    // and gets its normal three-byte acknowledge.
    config.steps.Add({"pryne-hello-command", StepFaultKind::Disconnect, 1});
    const auto start = Clock::now();
    PryneDevice device(config, start);
    const std::vector<uint8_t> hello = Frame(PryneDevice::kHello);
    device.Receive(hello.data(), hello.size(), start);
    EXPECT_TRUE(device.Unplugged());
    device.PlugBackIn();
    device.Receive(hello.data(), hello.size(), start + 3s);
    EXPECT_EQ(device.TakeOutput(start + 4s).size(), 3u);
    // If the counts began again at the plug, the second hello would be number 1 and would
    // disconnect the device once more.
    EXPECT_EQ(device.Config().steps.Seen("pryne-hello-command"), 2) << "its counts go on";
}

} // namespace
