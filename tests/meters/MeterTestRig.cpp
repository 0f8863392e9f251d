/*
 * Builds the headless environment the meter tests share: simulated meters, a switchboard that
 * searches them, and a host whose observer copies what it sees into plain vectors. Tests drive it
 * by posting messages and then running the loop until a condition holds or a time limit passes.
 * The recording happens in callbacks while the loop runs, so a test that checks a vector without
 * running the loop sees only what had already arrived. Shutdown goes from the users of the
 * simulated ports to the ports themselves.
 */
#include "MeterTestRig.h"

#include <stdexcept>

MeterTestRig::MeterTestRig(int ozzelCount, OzzelDeviceConfig device, SearchOptions options)
{
    SimulatedMetersConfig config;
    config.ozzelCount = ozzelCount;
    config.ozzel = std::move(device);
    std::string error;
    sims = SimulatedMeters::Start(config, &error);
    // A constructor cannot return a failure, so a simulation that does not start throws with its
    // reason, and the test fails before using a null sims.
    if (!sims)
        throw std::runtime_error(error);
    board.SetSearchOptions(options);
    MeterHost::Observer observer;
    observer.scanState = [this](int64_t state, const MeterInfoSnapshot& list) {
        ReceivedMessage m;
        // The observer passes a state and a list instead of a message, so the record is given an
        // id here to look like the others.
        m.id = 0x8041;
        m.w = state;
        m.list = list;
        scanStates.push_back(m);
    };
    observer.mainFrameMessage = [this](Message& message) {
        ReceivedMessage m;
        m.id = message.id.value;
        m.w = message.w;
        m.l = message.l;
        mainInbox.push_back(m);
    };
    observer.meterWindowMessage = [this](int64_t meterId, Message& message) {
        ReceivedMessage m;
        m.id = message.id.value;
        m.w = message.w;
        m.l = message.l;
        m.meterId = meterId;
        // Get only looks at the payload and the data is copied, which leaves the message intact
        // for the host. The views in AddView use Take instead, because they are the final
        // receiver.
        if (const auto* record = message.payload.Get<PryneUartSetting>())
            m.uartSetting = record->setting;
        if (const auto* info = message.payload.Get<structMeterInfo>())
            m.info = std::make_shared<structMeterInfo>(*info);
        meterWindowInbox.push_back(std::move(m));
    };
    observer.portTest = [this](PortTestEvent event, const std::u16string& title) {
        portTests.emplace_back(event, title);
    };
    observer.showMeterWindow = [this](int64_t meterId) { shownWindows.push_back(meterId); };
    host.SetObserver(observer);
}

MeterTestRig::~MeterTestRig()
{
    // The order matters: the host and the board stop first, so neither still uses a simulated port
    // when sims is reset. Left to member destruction, sims would go before both, as it is declared
    // after them.
    host.Stop();
    board.ExitInstance();
    sims.reset();
}

OzzelDeviceConfig MeterTestRig::FastDevice(int periodSeconds)
{
    OzzelDeviceConfig config;
    config.periodSeconds = periodSeconds;
    // A measurement takes 50 ms, so tests do not wait through a realistic one.
    config.measureMs = 50;
    return config;
}

SearchOptions MeterTestRig::RigOptions()
{
    SearchOptions options;
    // Keeps real USB hardware on the test machine out of the results.
    options.searchUsb = false;
    return options;
}

bool MeterTestRig::Search(std::chrono::milliseconds bound)
{
    // Start is also called on a host that a fixture has already started, so it must return true
    // then as well.
    if (!host.Start() || !host.FindMeters())
        return false;
    return loop.RunUntil([this] { return host.SearchFinished(); }, bound);
}

bool MeterTestRig::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound)
{
    return loop.RunUntil(done, bound);
}

bool MeterTestRig::WaitReleased()
{
    return loop.RunUntil(
        [this] {
            // Owner 0 means free. An empty meter list passes at once, so call this after a search
            // that found something.
            for (const auto& meter : board.Snapshot().meters)
                if (meter.owner != 0)
                    return false;
            return true;
        },
        std::chrono::seconds(5));
}

WindowHandle MeterTestRig::AddView(std::vector<ReceivedMessage>* inbox)
{
    // The handler keeps the bare inbox pointer, so the vector must outlive the view or the view
    // must be closed first.
    return windows.Register([inbox](Message& message) {
        ReceivedMessage m;
        m.id = message.id.value;
        m.w = message.w;
        m.l = message.l;
        if (auto request = message.payload.Take<MeasureRequest>())
            m.request = std::move(request);
        if (auto info = message.payload.Take<structMeterInfo>())
            m.info = std::move(info);
        // The list is shared, not taken: the record holds a reference to the same snapshot.
        m.list = message.payload.Shared<MeterInfoList>();
        inbox->push_back(std::move(m));
        return int64_t{0};
    });
}

void MeterTestRig::CloseView(WindowHandle view)
{
    windows.Unregister(view);
}

std::unique_ptr<MeasureRequest> MeterTestRig::NewRequest(WindowHandle requester, int64_t command,
                                                         int64_t durationMs, int64_t repeatCount) const
{
    auto request = std::make_unique<MeasureRequest>();
    request->requester = requester;
    request->command = command;
    request->durationMs = durationMs;
    request->repeatCount = repeatCount;
    return request;
}

void MeterTestRig::Post(Msg id, int64_t w, int64_t l, Payload payload)
{
    board.Post(Message(id, w, l, std::move(payload)));
}

const ReceivedMessage* MeterTestRig::WaitFor(std::vector<ReceivedMessage>& inbox, uint32_t id,
                                             std::chrono::milliseconds bound)
{
    // The result points into the inbox vector. A later message can make the vector reallocate, so
    // use the pointer before running the loop again. It stays null when the time runs out.
    const ReceivedMessage* found = nullptr;
    loop.RunUntil(
        [&] {
            for (const auto& m : inbox)
                if (m.id == id) {
                    found = &m;
                    return true;
                }
            return false;
        },
        bound);
    return found;
}
