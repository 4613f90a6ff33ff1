// Component and asset classes by the names scene data uses for them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace eng {

class ComponentRegistry {
public:
    template <class T>
    void Register() {
        components_[T::kTypeName] = [](SceneObject& o) -> Component* { return o.AddComponent<T>(); };
    }
    template <class T>
    void RegisterAsset() {
        assets_[T::kTypeName] = []() -> std::unique_ptr<Asset> { return std::make_unique<T>(); };
    }
    // nullptr when the type is unknown.
    Component* Create(std::string_view type, SceneObject& o) const;
    std::unique_ptr<Asset> CreateAsset(std::string_view type) const;
    bool HasComponent(std::string_view type) const { return components_.count(std::string(type)) != 0; }

private:
    std::map<std::string, Component* (*)(SceneObject&), std::less<>> components_;
    std::map<std::string, std::unique_ptr<Asset> (*)(), std::less<>> assets_;
};

}  // namespace eng
