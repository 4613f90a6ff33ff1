// Timed routines: C++20 coroutines that belong to the component that started them.
//
//   Routine Blink() { while (true) { co_await Seconds(0.5f); Toggle(); } }
//   StartRoutine(Blink());
//
// A routine runs synchronously up to its first wait. It dies with its component
// (the frame is destroyed, so its locals run their destructors) or by StopAllRoutines().
// Frames come from a small pool so steady play does not touch the heap.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace eng {

class Component;
class Scheduler;

namespace detail {
void* RoutineFrameAlloc(std::size_t size);
void RoutineFrameFree(void* p, std::size_t size) noexcept;
}  // namespace detail

// Identifies one started routine; reads as finished once it is over or stopped.
struct RoutineId {
    std::uint32_t index = 0;
    std::uint32_t gen = 0;
    explicit operator bool() const { return index != 0; }
    bool operator==(const RoutineId&) const = default;
};

class Routine {
public:
    struct promise_type {
        std::uint32_t slot = 0;          // record in the scheduler, set on start
        std::coroutine_handle<> parent;  // routine awaiting this one, if any
        std::uint32_t parentSlot = 0;
        std::uint32_t parentGen = 0;

        static void* operator new(std::size_t n) { return detail::RoutineFrameAlloc(n); }
        static void operator delete(void* p, std::size_t n) noexcept { detail::RoutineFrameFree(p, n); }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    // Hands the frame over (to the scheduler).
    Handle Release() { return std::exchange(h_, {}); }
    bool Valid() const { return static_cast<bool>(h_); }

    // `co_await Child()` runs the child as part of this routine and resumes when it ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(std::coroutine_handle<promise_type> parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

private:
    explicit Routine(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Wait kinds. Each suspends the calling routine and registers it with the running engine.
enum class WaitKind : std::uint8_t { Frame, Fixed, Scaled, Real };

struct WaitAwaiter {
    WaitKind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

// Scaled game seconds: stands still while the time scale is 0.
inline WaitAwaiter Seconds(double s) { return {WaitKind::Scaled, s}; }
// Real seconds: runs on whatever the time scale is.
inline WaitAwaiter RealSeconds(double s) { return {WaitKind::Real, s}; }
inline WaitAwaiter NextFrame() { return {WaitKind::Frame, 0.0}; }
// Resumes once per fixed step, right after that step's contacts were dispatched.
inline WaitAwaiter NextFixedStep() { return {WaitKind::Fixed, 0.0}; }

}  // namespace eng
