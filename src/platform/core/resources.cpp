/*
 * Loads templates and assets from JSON files on first request and keeps them by path, so later
 * requests for the same path get the same object. The Require methods do the work and throw
 * LoadError; the Load methods call them, log the error and return nullptr. The maps hold
 * unique_ptrs, so a reference handed out stays valid while other entries are added, until its own
 * entry goes or Clear drops them all.
 */
#include "platform/core/resources.h"

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene_data.h"

namespace eng {

Resources::Resources(Engine& engine) : engine_(engine) {}
Resources::~Resources() = default;

std::string Resources::FileOf(std::string_view path) const {
    return engine_.assetRoot() + "/resources/" + std::string(path) + ".json";
}

bool Resources::Exists(std::string_view path) const {
    std::error_code ec;
    // The error_code form reports a failure as false instead of throwing; a folder also counts as
    // missing.
    return std::filesystem::is_regular_file(FileOf(path), ec);
}

const TemplateData& Resources::RequireTemplate(std::string_view path) {
    if (auto it = templates_.find(path); it != templates_.end()) return *it->second;
    // Resource paths name files below resources/: nothing may climb out of it.
    if (path.empty() || path.find("..") != std::string_view::npos || path.front() == '/')
        throw LoadError("no template at resource path \"" + std::string(path) + "\"");
    std::string file = FileOf(path);
    if (!Exists(path)) throw LoadError("no template at resource path \"" + std::string(path) + "\"");
    nlohmann::json doc = ReadJsonFile(file);
    if (!doc.is_object() || !doc.contains("object")) throw LoadError(file + ": a template file holds {\"object\": ...}");
    auto t = std::make_unique<TemplateData>();
    t->file = file;
    t->root = std::move(doc["object"]);
    TemplateData& ref = *t;
    // In the map before the build below, since that build may ask for this same path again through
    // a template field; it then finds this entry instead of loading the file without end.
    templates_.emplace(std::string(path), std::move(t));
    // Build once into nothing, so a broken template is reported where it is named,
    // and a broken one is not kept.
    try {
        BuiltTree probe = BuildTemplate(engine_, ref, 0);
    } catch (const LoadError&) {
        templates_.erase(std::string(path));
        throw;
    }
    return ref;
}

const TemplateData* Resources::LoadTemplate(std::string_view path) {
    try {
        return &RequireTemplate(path);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

Template Resources::GetTemplate(std::string_view path) { return Template{std::string(path), LoadTemplate(path)}; }

Asset& Resources::RequireAsset(std::string_view path, const char* typeName) {
    if (auto it = assets_.find(path); it != assets_.end()) {
        // A cached asset may have been loaded for another request, so its type is checked again;
        // the string_view compares text, not pointers.
        if (std::string_view(it->second->TypeName()) != typeName)
            throw LoadError("resource \"" + std::string(path) + "\" is a " + it->second->TypeName() + ", not a " +
                            typeName);
        return *it->second;
    }
    if (path.empty() || path.find("..") != std::string_view::npos || path.front() == '/' || !Exists(path))
        throw LoadError("no asset at resource path \"" + std::string(path) + "\"");
    std::string file = FileOf(path);
    nlohmann::json doc = ReadJsonFile(file);
    if (!doc.is_object() || !doc.contains("asset") || !doc["asset"].is_string())
        throw LoadError(file + ": an asset file holds {\"asset\": type, \"fields\": {...}}");
    std::string type = doc["asset"].get<std::string>();
    if (type != typeName) throw LoadError(file + ": is a " + type + ", not a " + typeName);
    std::unique_ptr<Asset> a = engine_.registry().CreateAsset(type);
    if (!a) throw LoadError(file + ": unknown asset type \"" + type + "\"");
    a->path_ = std::string(path);
    BindAsset(engine_, *a, doc, file);
    Asset& ref = *a;
    // Cached after binding, so an asset whose fields fail leaves no entry and the next request
    // reads the file again.
    assets_.emplace(std::string(path), std::move(a));
    return ref;
}

Asset* Resources::LoadAsset(std::string_view path, const char* typeName) {
    try {
        return &RequireAsset(path, typeName);
    } catch (const LoadError& e) {
        Log::Error(e.what());
        return nullptr;
    }
}

// Destroys what the maps own: pointers and references from earlier calls, also those inside
// Template values, must not be used afterwards.
void Resources::Clear() {
    templates_.clear();
    assets_.clear();
}

}  // namespace eng
