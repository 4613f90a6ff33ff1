// The engine's bookkeeping records: deferred destroys and delayed calls.
// Only the engine's own sources read them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine.h"

namespace eng {

struct Engine::PendingDestroy {
    Ref<SceneObject> obj;
    Ref<Component> comp;
    double due;
};

struct Engine::DelayedCall {
    Ref<Component> comp;
    std::string name;
    double due;
    std::uint64_t order;
};

}  // namespace eng
