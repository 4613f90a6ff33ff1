// One frame of the match scene while rallies run: every component, the physics
// world, the routines and the UI, with the simulated player on the pointer. The
// frame budget on a phone is 16.67 ms; the counter gives the share of it.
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

void BM_RallyFrame(benchmark::State& state) {
    eng::Engine engine;
    std::string error;
    if (!bench_support::LoadMatch(engine, 11, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    eng::HeadlessDriver driver(engine, 60.f);
    // A sharp player keeps the rallies long; it plays on from match to match.
    app::Autoplay player(engine, {1.f, 1000000, false});
    driver.AddSource(&player);
    driver.RunSeconds(8.0);  // past the first serve, into the rally

    long long frames = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        driver.Step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++frames;
        if (driver.stopped() || player.done()) {
            state.SkipWithError("the match stopped");
            break;
        }
    }
    double perFrameMs = frames ? seconds * 1000.0 / static_cast<double>(frames) : 0.0;
    state.counters["ms_per_frame"] = perFrameMs;
    state.counters["share_of_16.67ms"] = perFrameMs / (1000.0 / 60.0);
    state.counters["points"] = static_cast<double>(player.pointsPlayed());
}
BENCHMARK(BM_RallyFrame)->Iterations(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
