#pragma once
// One command/response exchange with a multi-frequency meter. Shared between the meter that
// submits it and the worker that runs it (whichever lets go last frees it). The fields are
// written by the worker while the exchange runs and read by the meter after completion.
#include "link/Connection.h"
#include "runtime/Event.h"
#include "runtime/MessageThread.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

struct Transaction {
    static constexpr size_t kBufferSize = 512;

    Event completion{Event::Mode::AutoReset}; // set when the exchange ends
    Event cancel{Event::Mode::AutoReset};     // set by Cancel

    ThreadId notifyThread = 0; // receives WM_TRANSACTION_DONE; 0 = none
    int replyByte = -1;        // second byte of the acknowledge
    uint8_t statusByte = 0;    // third byte of the acknowledge; 0x82 after a checksum failure
    size_t commandLength = 0;
    size_t dataLength = 0; // data bytes expected after the acknowledge (0 = none)
    int deviceDelayMs = -1;
    std::array<uint8_t, kBufferSize> data{};
    // The data block arrived whole and its checksum matched: only then are `data` the device's.
    bool dataIntact = false;
    std::array<uint8_t, kBufferSize> command{};
    // -1 success, else a connection error code; 50 = device status error. Every exchange sets
    // it; one that never ran leaves "not run", which no reader may take for success.
    int result = ConnectionError::kNotRun;

    // Cancels the exchange: signals `cancel` and wakes whatever the running exchange waits on.
    void Cancel();

    // For connections: what Cancel wakes while an exchange runs (cleared when it ends).
    void SetCanceller(std::function<void()> canceller);

private:
    std::mutex cancellerMutex_;
    std::function<void()> canceller_;
};
