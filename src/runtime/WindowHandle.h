#pragma once
// A window, named by an id that a WindowRegistry hands out. Handles travel in message words
// (as the protocol passes windows in wParam/lParam), so they convert to and from a word; 0 is
// no window.
#include <cstdint>

class WindowHandle {
public:
    constexpr WindowHandle() = default;
    static constexpr WindowHandle FromWord(int64_t word) { return WindowHandle(static_cast<uint64_t>(word)); }
    constexpr int64_t Word() const { return static_cast<int64_t>(id_); }
    constexpr uint64_t Id() const { return id_; }
    constexpr bool IsNull() const { return id_ == 0; }
    constexpr explicit operator bool() const { return id_ != 0; }
    friend constexpr bool operator==(WindowHandle, WindowHandle) = default;

private:
    constexpr explicit WindowHandle(uint64_t id) : id_(id) {}
    friend class WindowRegistry;
    uint64_t id_ = 0;
};
