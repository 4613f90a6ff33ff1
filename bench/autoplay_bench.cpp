// Autoplayed matches without a window: how many seconds of game time one core
// simulates per second of wall time. The match scene with its crowd, the simulated
// player on the pointer, match after match with the scene loads between them.
#include <benchmark/benchmark.h>

#include "match_engine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/autoplay.h"
#include "app/register_game.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/core/registry.h"

namespace {

void BM_AutoplayGameSeconds(benchmark::State& state) {
    eng::Engine engine;
    std::string error;
    if (!bench_support::LoadMatch(engine, 5, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    eng::HeadlessDriver driver(engine, 60.f);
    app::Autoplay player(engine, {0.7f, 1000000, false});
    driver.AddSource(&player);

    const double gameSecondsPerRun = static_cast<double>(state.range(0));
    double wall = 0.0, game = 0.0;
    for (auto _ : state) {
        double start = engine.time().time;
        auto t0 = std::chrono::steady_clock::now();
        driver.RunSeconds(gameSecondsPerRun);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        game += engine.time().time - start;
        if (driver.stopped() || player.done()) {
            state.SkipWithError("the matches stopped");
            break;
        }
    }
    state.counters["game_s_per_wall_s"] = wall > 0.0 ? game / wall : 0.0;
    state.counters["points"] = static_cast<double>(player.points().size());
}
// A minute of play per repetition: several points, and a scene load now and then.
BENCHMARK(BM_AutoplayGameSeconds)->Arg(60)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
