// The scheduler's own records; only the scheduler's source reads them.
#pragma once

#include <cstdint>

#include "platform/core/scheduler.h"

namespace eng {

struct Scheduler::Record {
    Routine::Handle h;
    Component* owner = nullptr;
    std::uint32_t gen = 1;
    bool alive = false;
    bool running = false;
    bool stopRequested = false;
};

struct Scheduler::Waiter {
    std::uint32_t slot, gen;
    double wakeAt;
};

}  // namespace eng
