// Release at the end of a scope, which makes every early return correct.
#pragma once

namespace fenrova {

template <typename T>
constexpr T &&move(T &value) {
    return static_cast<T &&>(value);
}

// The only holder of a pointer, which it gives to `dispose` unless it is null.
template <typename T, auto dispose>
struct owner {
    owner() = default;
    owner(decltype(nullptr)) {}
    explicit owner(T *pointer) : held(pointer) {}
    owner(owner &&other) noexcept : held(other.release()) {}
    ~owner() { reset(); }

    owner &operator=(owner &&other) noexcept {
        reset(other.release());
        return *this;
    }

    T *get() const { return held; }
    T *operator->() const { return held; }
    auto &operator[](decltype(sizeof(0)) index) const { return held[index]; }
    explicit operator bool() const { return held != nullptr; }

    // For a firmware service that stores its result through a pointer.
    T **out() {
        reset();
        return &held;
    }

    [[nodiscard]] T *release() {
        T *pointer = held;
        held = nullptr;
        return pointer;
    }

    void reset(T *pointer = nullptr) {
        if (held)
            dispose(held);
        held = pointer;
    }

private:
    T *held = nullptr;
};

template <typename Action>
struct scope_exit {
    explicit scope_exit(Action action) : action(action) {}
    scope_exit(const scope_exit &) = delete;
    scope_exit &operator=(const scope_exit &) = delete;
    ~scope_exit() { action(); }

private:
    Action action;
};

} // namespace fenrova
