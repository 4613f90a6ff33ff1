// Scene and template files: building objects from JSON and binding component fields.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/fields.h"
#include "platform/core/object.h"

namespace eng {

class Engine;

// A bad data file. The message names the file, the object path, the component and the field.
struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TemplateData {
public:
    std::string file;
    nlohmann::json root;  // one object node
};

// Objects made from one file, not yet handed to the engine.
struct BuiltTree {
    std::vector<std::unique_ptr<SceneObject>> objects;  // every object, parents before children
    std::vector<SceneObject*> roots;
};

// Reads and parses a JSON file; throws LoadError.
nlohmann::json ReadJsonFile(const std::string& file);

// Builds the objects of a scene file ({"objects": [...]}) or of a template's root node.
// Throws LoadError; nothing is left behind on failure.
BuiltTree BuildScene(Engine& engine, const nlohmann::json& doc, const std::string& file, int sceneHandle);
// A scene file that extends another ({"extends": "Match", "remove": [...], "add": [...],
// "override": [...]}, see docs/architecture.md) laid over its base, which is read from
// beside `file`: the result is a plain {"objects": [...]} document. Any other document
// comes back as it is. Throws LoadError naming `file`, and for a bad target its object
// path, component and field.
// `basesRead`, when given, gets the path of every base file read.
nlohmann::json ExpandSceneExtension(const nlohmann::json& doc, const std::string& file,
                                    std::vector<std::string>* basesRead = nullptr);
BuiltTree BuildTemplate(Engine& engine, const TemplateData& t, int sceneHandle);
// The field values of a tree that never changes (a kept template or scene tree),
// recorded by its first copy for every copy after it.
struct FieldRecording;
struct FieldRecordingDeleter {
    void operator()(FieldRecording* r) const;
};
using FieldRecordingPtr = std::unique_ptr<FieldRecording, FieldRecordingDeleter>;
// Copies a live object tree, field values included; references inside the tree
// are pointed at the copies. With `keep`, the tree's fields are read from the
// recording there, or recorded into it by this copy: only for a tree that never changes.
BuiltTree CloneTree(Engine& engine, const SceneObject& original, int sceneHandle, FieldRecordingPtr* keep = nullptr);
// The same for the trees of a whole scene: references between them are pointed at the copies.
BuiltTree CloneForest(Engine& engine, const std::vector<SceneObject*>& roots, int sceneHandle,
                      FieldRecordingPtr* keep = nullptr);
// Fills an asset's fields from {"asset": type, "fields": {...}}.
void BindAsset(Engine& engine, Asset& asset, const nlohmann::json& doc, const std::string& file);

}  // namespace eng
