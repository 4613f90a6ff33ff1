/*
 * Gives a test its own engine over a throwaway asset folder. The constructor points the engine at
 * that folder, the writers put JSON files under it, and LoadScene writes a scene and loads it in
 * one call.
 */
#include "support/scene_context.h"

#include <atomic>
#include <random>
#include <sstream>
#include <unistd.h>

namespace testing_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter keeps folders
    // within one process apart.
    path_ = fs::temp_directory_path() /
            ("tennis-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // With an error_code a failed removal does not throw out of the destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& text) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
}

SceneContext::SceneContext(bool registerGame) : driver_(engine_, 60.f) {
    eng::Log::SetEcho(false);
    engine_.SetAssetRoot((dir_.path() / "assets").string());
    if (registerGame) app::RegisterAll(engine_.registry());
}

SceneContext::~SceneContext() { eng::Log::SetEcho(true); }

void SceneContext::WriteScene(const std::string& name, const std::string& json) {
    dir_.Write("assets/scenes/" + name + ".json", json);
    auto list = engine_.buildList();
    // A scene already listed keeps its index, so writing it again replaces the file without a
    // second entry.
    if (engine_.SceneIndexOf(name) < 0) list.push_back(name);
    engine_.SetBuildList(list);
}

void SceneContext::WriteResource(const std::string& path, const std::string& json) {
    dir_.Write("assets/resources/" + path + ".json", json);
}

void SceneContext::UseGamePresentation() {
    std::ifstream in(std::string(TENNIS_ASSETS) + "/resources/Presentation.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    WriteResource("Presentation", ss.str());
}

bool SceneContext::LoadScene(const std::string& name, const std::string& json) {
    WriteScene(name, json);
    return engine_.LoadSceneNow(name);
}

}  // namespace testing_support
