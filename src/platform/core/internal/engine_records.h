// The engine's bookkeeping records: deferred destroys and delayed calls.
// Only the engine's own sources read them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/scene_data.h"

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

// Scene files as last read, so a scene loaded again is not parsed again; a file
// changed on disk (another size or time) is read afresh.
struct Engine::SceneFiles {
    struct Entry {
        bool stamped = false;  // size and time were read; otherwise never reused
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        nlohmann::json doc;
        // The scene's objects built from `doc` once, never handed to the engine: a load
        // copies them, which gives the same objects and fields as a build from the data.
        std::unique_ptr<BuiltTree> built;
        FieldRecordingPtr recording;  // of `built`'s fields, by its first copy
        // For a scene that extends another: the base files it was built from, as they
        // stood then; a change to any of them builds it again.
        struct Base {
            std::string path;
            std::uintmax_t size;
            std::filesystem::file_time_type written;
        };
        std::vector<Base> bases;
    };
    std::map<std::string, Entry, std::less<>> byPath;
};

}  // namespace eng
