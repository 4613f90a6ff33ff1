// The match scene in an engine of its own, as the play benchmarks set it up.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/register_game.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"

namespace bench_support {

// The game's data folder: $TENNIS_ASSETS, else the first assets/ above the binary.
inline std::string Assets() {
    namespace fs = std::filesystem;
    if (const char* env = std::getenv("TENNIS_ASSETS"); env && *env) return env;
    std::error_code ec;
    for (fs::path d = fs::read_symlink("/proc/self/exe", ec).parent_path(); !d.empty() && d != d.root_path();
         d = d.parent_path())
        if (fs::is_regular_file(d / "assets" / "scenes" / "build.json", ec)) return (d / "assets").string();
    return "assets";
}

// Loads "Match" into `engine` with the store in memory and the given seed; false
// (with the reason in `error`) when the scene cannot be had.
inline bool LoadMatch(eng::Engine& engine, std::uint64_t seed, std::string& error) {
    eng::Log::SetEcho(false);
    engine.SetAssetRoot(Assets());
    engine.prefs().OpenInMemory();
    engine.random().Seed(seed);
    app::RegisterAll(engine.registry());
    if (engine.LoadBuildList() && engine.LoadSceneNow("Match")) return true;
    error = "cannot load the match scene: " + engine.lastError();
    return false;
}

}  // namespace bench_support
