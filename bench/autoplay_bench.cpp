// Autoplayed matches without a window: how many seconds of game time one core
// simulates per second of wall time. The match scene with its crowd, the simulated
// player on the pointer, match after match with the scene loads between them; as
// `tennis --headless` runs it (drawn 0: what only poses the picture left out) and
// with everything posed as for a window (drawn 1).
#include <benchmark/benchmark.h>

#include "match_engine.h"

#include <malloc.h>

#include <algorithm>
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
    engine.SetDrawn(state.range(1) != 0);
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
    state.counters["points"] = static_cast<double>(player.pointsPlayed());
}
// A minute of play per repetition: several points, and a scene load now and then.
BENCHMARK(BM_AutoplayGameSeconds)
    ->ArgNames({"seconds", "drawn"})
    ->Args({60, 0})
    ->Args({60, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace

namespace {

// The heap one long autoplayed run holds: the least in use over the 50 points from
// point `from`, and over the 50 points up to point `to` (the least, as what is in use
// at any one moment swings with the scene and the rally), and their difference,
// which stays near nothing however long the run. The standard run is short;
// TENNIS_BENCH_SOAK=1 plays from point 1,000 to 20,000.
void BM_AutoplayHeapFlat(benchmark::State& state) {
    const int from = static_cast<int>(state.range(0)), to = static_cast<int>(state.range(1));
    constexpr int kWindow = 50;
    for (auto _ : state) {
        eng::Engine engine;
        std::string error;
        if (!bench_support::LoadMatch(engine, 5, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        eng::HeadlessDriver driver(engine, 60.f);
        app::Autoplay player(engine, {0.7f, to, false});
        driver.AddSource(&player);
        long long early = -1, late = -1;
        int seen = 0;
        while (!player.done() && !driver.stopped()) {
            driver.Step();
            if (player.pointsPlayed() == seen) continue;
            seen = player.pointsPlayed();
            const long long now = static_cast<long long>(mallinfo2().uordblks);
            if (seen >= from && seen < from + kWindow) early = early < 0 ? now : std::min(early, now);
            if (seen > to - kWindow) late = late < 0 ? now : std::min(late, now);
        }
        if (player.pointsPlayed() < to || early < 0 || late < 0) {
            state.SkipWithError("the matches stopped");
            return;
        }
        state.counters["heap_at_from_bytes"] = static_cast<double>(early);
        state.counters["heap_at_to_bytes"] = static_cast<double>(late);
        state.counters["heap_growth_bytes"] = static_cast<double>(late - early);
    }
}
const bool kSoak = std::getenv("TENNIS_BENCH_SOAK") != nullptr;
BENCHMARK(BM_AutoplayHeapFlat)
    ->Args({kSoak ? 1000 : 100, kSoak ? 20000 : 400})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
