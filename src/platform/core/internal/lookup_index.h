// The engine's lookup index: components by the class they were made as, objects by
// name, both kept in creation order so a find answers as a scan of every object would.
// Only the engine's own sources read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

struct Engine::LookupIndex {
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Which made-as classes count as one asked-for class.
    struct Target {
        bool (*isKind)(Component*) = nullptr;
        std::vector<std::uint8_t> decided;  // by made-as id: 0 not yet, 1 yes, 2 no
        std::vector<TypeId> kinds;          // the yes ones
    };

    std::vector<std::vector<Component*>> byKind;  // by made-as id, in creation order
    std::vector<Target> targets;                  // by asked-for id
    std::unordered_map<std::string, std::vector<SceneObject*>, NameHash, std::equal_to<>> byName;
    std::uint64_t nextOrder = 1;

    void Decide(Target& t, TypeId kind, Component* sample);
};

}  // namespace eng
