/*
 * Finds the maker registered under a type name and runs it; an unknown name gives nullptr and
 * creates nothing.
 */
#include "platform/core/registry.h"

namespace eng {

Component* ComponentRegistry::Create(std::string_view type, SceneObject& o) const {
    auto it = components_.find(type);
    return it == components_.end() ? nullptr : it->second(o);
}

std::unique_ptr<Asset> ComponentRegistry::CreateAsset(std::string_view type) const {
    auto it = assets_.find(type);
    return it == assets_.end() ? nullptr : it->second();
}

}  // namespace eng
