// Resources by path: template objects and data assets under assets/resources/,
// each a JSON file named by its path ("Character prefabs/Player base prefab.json").
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/fields.h"

namespace eng {

class Engine;

class Resources {
public:
    explicit Resources(Engine& engine);
    ~Resources();

    // nullptr (and an error logged) when there is no such template or it is broken.
    const TemplateData* LoadTemplate(std::string_view path);
    Template GetTemplate(std::string_view path);
    // nullptr (and an error logged) when missing or of another type.
    Asset* LoadAsset(std::string_view path, const char* typeName);
    template <class T>
    T* Load(std::string_view path) {
        return static_cast<T*>(LoadAsset(path, T::kTypeName));
    }
    bool Exists(std::string_view path) const;
    // Throws LoadError; for the scene loader, which reports with its own context.
    const TemplateData& RequireTemplate(std::string_view path);
    Asset& RequireAsset(std::string_view path, const char* typeName);
    void Clear();
    std::string FileOf(std::string_view path) const;

private:
    Engine& engine_;
    std::map<std::string, std::unique_ptr<TemplateData>, std::less<>> templates_;
    std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets_;
};

}  // namespace eng
