// A headless engine for tests: fixed 60 Hz frames, a captured log (pointer input goes
// through the driver: an input script or an input source added to it),
// and a scratch asset folder for scene and template files written by the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "app/register_game.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"

namespace testing_support {

// A fresh folder under the system temp dir, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string Write(const std::string& relative, const std::string& text) const;

private:
    std::filesystem::path path_;
};

class SceneContext {
public:
    explicit SceneContext(bool registerGame = true);
    ~SceneContext();

    eng::Engine& engine() { return engine_; }
    eng::LogCapture& log() { return log_; }
    eng::HeadlessDriver& driver() { return driver_; }
    const TempDir& dir() const { return dir_; }

    // Writes assets/scenes/<name>.json (adding it to the build list) and loads it now.
    bool LoadScene(const std::string& name, const std::string& json);
    void WriteScene(const std::string& name, const std::string& json);
    void WriteResource(const std::string& path, const std::string& json);
    // The game's own "Presentation" resource (the names a front end draws by), copied in.
    void UseGamePresentation();

    // An object by its path from its root, hidden or not (a hidden one is not
    // found by name); nullptr when there is none.
    eng::SceneObject* Object(const std::string& path) {
        const auto cut = path.find('/');
        eng::SceneObject* root = engine_.Find(path.substr(0, cut));
        if (!root || cut == std::string::npos) return root;
        eng::Transform* t = root->transform().Find(path.substr(cut + 1));
        return t ? &t->gameObject() : nullptr;
    }

    void Step(int frames = 1) { driver_.RunFrames(frames); }
    void Simulate(double seconds) { driver_.RunSeconds(seconds); }

private:
    TempDir dir_;
    eng::LogCapture log_;
    eng::Engine engine_;
    eng::HeadlessDriver driver_;
};

}  // namespace testing_support
