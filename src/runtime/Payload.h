#pragma once
// The record a message carries. The runtime does not know the record types (they live in
// higher layers), so the payload is type-erased but owning: it either owns one record outright
// (moved in as a unique_ptr, taken out again with Take<T>) or shares an immutable one (a
// shared_ptr<const T>, e.g. a meter list broadcast to several windows). Get<T> checks the type,
// so a receiver can never read a record as the wrong type. Destroying a payload frees an owned
// record: a message that cannot be delivered never leaks what it carries.
#include <memory>
#include <type_traits>

namespace payload_detail {
template <class T>
struct Tag {
    static constexpr char id = 0;
};
template <class T>
constexpr const void* TagOf()
{
    return &Tag<std::remove_cv_t<T>>::id;
}
template <class T>
void DeleteAs(void* p)
{
    std::default_delete<T>()(static_cast<T*>(p));
}
inline void DeleteNothing(void*) {}
} // namespace payload_detail

class Payload {
public:
    Payload() noexcept = default;

    template <class T>
    Payload(std::unique_ptr<T> record) noexcept
        : owned_(record.release(), &payload_detail::DeleteAs<T>),
          tag_(owned_ ? payload_detail::TagOf<T>() : nullptr)
    {
    }

    template <class T>
    Payload(std::shared_ptr<const T> record) noexcept
        : shared_(std::move(record)), tag_(shared_ ? payload_detail::TagOf<T>() : nullptr)
    {
    }

    template <class T>
    Payload(std::shared_ptr<T> record) noexcept : Payload(std::shared_ptr<const T>(std::move(record)))
    {
    }

    Payload(Payload&&) noexcept = default;
    Payload& operator=(Payload&&) noexcept = default;
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;

    bool HasValue() const noexcept { return tag_ != nullptr; }
    explicit operator bool() const noexcept { return HasValue(); }

    // True when the payload carries a T (owned or shared).
    template <class T>
    bool Holds() const noexcept
    {
        return tag_ != nullptr && tag_ == payload_detail::TagOf<T>();
    }
    bool IsShared() const noexcept { return shared_ != nullptr; }

    // The record, or null when the payload is empty or holds another type.
    template <class T>
    const T* Get() const noexcept
    {
        if (!Holds<T>())
            return nullptr;
        return static_cast<const T*>(shared_ ? shared_.get() : owned_.get());
    }

    // Writable access to an owned record; null for a shared (immutable) one.
    template <class T>
    T* GetMutable() noexcept
    {
        if (!Holds<T>() || !owned_)
            return nullptr;
        return static_cast<T*>(owned_.get());
    }

    // Takes an owned record out (the payload is then empty); null, and the payload unchanged,
    // when it holds another type or a shared record.
    template <class T>
    std::unique_ptr<T> Take() noexcept
    {
        if (!Holds<T>() || !owned_)
            return nullptr;
        tag_ = nullptr;
        return std::unique_ptr<T>(static_cast<T*>(owned_.release()));
    }

    // The shared record; null when the payload holds another type or an owned record.
    template <class T>
    std::shared_ptr<const T> Shared() const noexcept
    {
        if (!Holds<T>() || !shared_)
            return nullptr;
        return std::static_pointer_cast<const T>(shared_);
    }

    void Reset() noexcept
    {
        owned_.reset();
        shared_.reset();
        tag_ = nullptr;
    }

private:
    std::unique_ptr<void, void (*)(void*)> owned_{nullptr, &payload_detail::DeleteNothing};
    std::shared_ptr<const void> shared_;
    const void* tag_ = nullptr;
};
