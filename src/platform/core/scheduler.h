// The routine scheduler: every started routine has a record, found by slot and
// generation, and waits in one list per wait kind until its time comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/routine.h"

namespace eng {

class Component;

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    RoutineId Start(Routine r, Component* owner);
    void Stop(RoutineId id);
    void StopAll(Component* owner);
    bool IsRunning(RoutineId id) const;
    // Resumes routines waiting on `kind` whose time has come.
    void Resume(WaitKind kind, double now);
    std::size_t WaitingCount() const;

    // Used by the awaiters.
    void Wait(std::uint32_t slot, WaitKind kind, double wakeAt);
    std::uint32_t Register(Routine::Handle h, Component* owner);
    void Finish(std::uint32_t slot);
    bool Alive(std::uint32_t slot, std::uint32_t gen) const;
    std::uint32_t Gen(std::uint32_t slot) const;
    Component* Owner(std::uint32_t slot) const;
    void SetRunning(std::uint32_t slot, bool running);
    // Destroys the frame if a stop came in while it ran; true when it did.
    bool ReapIfStopped(std::uint32_t slot);
    void DestroyAll();

private:
    // Defined in internal/scheduler_records.h.
    struct Record;
    struct Waiter;
    void Kill(std::uint32_t slot);
    std::vector<Record> records_;
    std::vector<std::uint32_t> free_;
    std::vector<Waiter> waits_[4];
    std::vector<Waiter> scratch_;
};

}  // namespace eng
