#pragma once
// The numeric values of every thread and window message. The values repeat across receivers
// (and even among window messages), so each kind of receiver has its own enum and every
// `switch` names exactly one of them. `Msg` carries the value and converts back to the
// receiver's enum.
#include <concepts>
#include <cstdint>
#include <type_traits>

// Ends a MessageThread's loop (the platform's quit message).
enum class ThreadMsg : uint32_t {
    WM_QUIT = 0x0012,
};

// Thread messages to the switchboard.
enum class SwitchboardMsg : uint32_t {
    WM_SB_FIND_METERS = 0x8020,
    WM_SB_MEASURE = 0x8021,
    WM_SB_SHOW_METER_WINDOW = 0x8023,
    WM_SB_SET_PORT_SETTINGS = 0x802A,
    WM_SB_TEST_CONNECTION = 0x802B,
    WM_SB_GET_METER_LIST = 0x802F,
    WM_SB_MEASURE_BY_ID = 0x8031,
    WM_SB_METER_MENU = 0x8032,
    WM_SB_WRITE_CONFIG = 0x8033,
    WM_SB_READ_UART = 0x8036,
    WM_SB_WRITE_UART = 0x8037,
    WM_SB_USB_DEVICE = 0x8038,
    WM_SB_DELAY = 0x8039,
    WM_SB_METER_STARTED = 0x8042,
    WM_SB_METER_STATUS = 0x8047,
    WM_SB_CONFIG_RESULT = 0x8053,
    // Release-by-id arrives under either value; handle both alike.
    WM_SB_RELEASE_BY_ID = 0x8054,
    WM_SB_RELEASE_BY_ID_2 = 0x8055,
    WM_SB_METER_WINDOW = 0x8057,
    WM_SB_REGISTER_VIEW = 0x8061,
    WM_SB_RESERVE_METER = 0x8062,
    WM_SB_RELEASE_METER = 0x8063,
    WM_SB_TICK = 0x8090,
};

// Thread messages to a meter's thread (from the switchboard, windows and connections).
enum class MeterMsg : uint32_t {
    WM_METER_MEASURE = 0x8021,
    WM_METER_POLL = 0x8025,
    WM_METER_DISCONNECT = 0x8028,
    WM_METER_START = 0x8029,
    WM_METER_WRITE_CONFIG = 0x8033,
    WM_METER_READ_UART = 0x8036,
    WM_METER_WRITE_UART = 0x8037,
    WM_METER_DELAY = 0x8039,
    WM_TRANSACTION_DONE = 0x8048,
    WM_METER_DELAY_END = 0x8062,
    WM_METER_ATTACH = 0x8064,
    WM_METER_DETACH = 0x8065,
};

// Thread messages to a connection's worker thread (the platform's user base + 100).
enum class WorkerMsg : uint32_t {
    WM_WORKER_RUN = 1124,
};

// Window messages to the main frame, including the requests it relays to the switchboard.
enum class MainFrameMsg : uint32_t {
    WM_SB_FIND_METERS = 0x8020,
    WM_SB_SET_PORT_SETTINGS = 0x802A,
    WM_SB_TEST_CONNECTION = 0x802B,
    WM_TEST_CONNECTION_RESULT = 0x802C,
    WM_PORT_DIALOG_CLOSED = 0x802D,
    WM_SB_GET_METER_LIST = 0x802F,
    WM_METER_IDENTIFIED = 0x8030,
    WM_SB_MEASURE_BY_ID = 0x8031,
    WM_SB_WRITE_CONFIG = 0x8033,
    WM_SEARCH_OPTIONS_SET = 0x8034,
    WM_SEARCH_OPTIONS_CLOSED = 0x8035,
    WM_SB_READ_UART = 0x8036,
    WM_SB_WRITE_UART = 0x8037,
    WM_SCAN_STATE = 0x8041,
    WM_SHOW_METER_WINDOW = 0x8050,
    WM_CONFIG_RESULT = 0x8053,
    WM_UART_SETTING_READ = 0x8054,
    WM_UART_SETTING_WRITTEN = 0x8055,
    WM_METER_LIST = 0x8058,
};

// Window messages to a meter window.
enum class MeterWindowMsg : uint32_t {
    WM_METER_STATUS = 0x8047, // answer to a status poll that named this window
    WM_CLOSE_METER_WINDOW = 0x8050,
    WM_CONFIG_WRITTEN = 0x8052,
    WM_METER_BUSY = 0x8054,
    WM_METER_DONE = 0x8055,
    WM_METER_OWNER = 0x8057,
    WM_SHOW_METER_INFO = 0x805D,
    WM_SHOW_UART_SETTING = 0x8060,
    WM_METER_DELAY_START = 0x8061,
};

// Window messages to a report view (and to the other windows that request readings or listen
// to the meter list, such as the settings pages).
enum class ReportViewMsg : uint32_t {
    WM_SCAN_STATE = 0x8041,
    WM_METER_REPLY = 0x8043,
    WM_METER_INFO = 0x8056,
    WM_METER_LIST = 0x8058,
    WM_VIEW_VIDEO_MEMORY = 0x8070,
    WM_VIEW_LOAD_ERROR = 0x8071,
    WM_VIEW_SAVE_ERROR = 0x8072,
    WM_VIEW_REFRESH = 0x8073,
    WM_VIEW_JOURNAL_ERROR = 0x8074, // the run journal stopped keeping the unsaved changes
};

template <class E>
concept MessageEnum =
    std::same_as<E, ThreadMsg> || std::same_as<E, SwitchboardMsg> || std::same_as<E, MeterMsg> ||
    std::same_as<E, WorkerMsg> || std::same_as<E, MainFrameMsg> || std::same_as<E, MeterWindowMsg> ||
    std::same_as<E, ReportViewMsg>;

// A message id: the numeric value, made from and read back as one receiver's enum.
struct Msg {
    uint32_t value = 0;

    constexpr Msg() = default;
    constexpr explicit Msg(uint32_t raw) : value(raw) {}
    template <MessageEnum E>
    constexpr Msg(E e) : value(static_cast<uint32_t>(e))
    {
    }

    template <MessageEnum E>
    constexpr E As() const
    {
        return static_cast<E>(value);
    }

    friend constexpr bool operator==(Msg, Msg) = default;
};
