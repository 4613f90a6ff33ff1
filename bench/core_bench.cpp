// Engine core costs: tick dispatch, routine resumes, heap traffic of a steady frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/engine.h"
#include "platform/base/log.h"

using namespace eng;

// Counts heap allocations while a benchmark asks for it. The replaced operators
// pair malloc with free, which GCC cannot see through once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocs{0};
}  // namespace

// Replaces the global allocator for the whole program, so allocations made inside the engine are
// counted too, but only while g_counting is set. A request for 0 bytes asks malloc for 1, because
// malloc(0) may return null and that would be thrown here as bad_alloc.
void* operator new(std::size_t n) {
    // Relaxed order is enough: the counter is a plain tally and no other data is published through
    // it.
    if (g_counting.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Ticker : public Component {
    ENG_COMPONENT(Ticker)
public:
    float acc = 0.f;
    void OnTick() override { acc += Time::deltaTime(); }
};

class Sleeper : public Component {
    ENG_COMPONENT(Sleeper)
public:
    int wakes = 0;
    Routine Loop(double period) {
        for (;;) {
            co_await Seconds(period);
            ++wakes;
        }
    }
    Routine Frames() {
        for (;;) {
            co_await NextFrame();
            ++wakes;
        }
    }
};

void BM_TickDispatch(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) engine.CreateObject("T")->AddComponent<Ticker>();
    // One frame runs before the timed loop, so work done only on the first frame stays out of the
    // figure.
    engine.Frame(1.f / 60.f);
    for (auto _ : state) engine.Frame(1.f / 60.f);
    state.SetItemsProcessed(state.iterations() * n);
    // Inverting the rate gives time per component tick, in seconds: 100 frames of 10000 components
    // in 0.01 s come out as 1e-8.
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickDispatch)->Arg(10000);

void BM_RoutineResume(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        auto* s = engine.CreateObject("S")->AddComponent<Sleeper>();
        s->StartRoutine(s->Frames());
    }
    engine.Frame(1.f / 60.f);
    for (auto _ : state) engine.Frame(1.f / 60.f);
    state.counters["ns_per_resume"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume);

// A steady scene: tickers plus routines waiting on seconds and frames.
void BM_SteadyFrameAllocations(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine;
    for (int i = 0; i < 200; ++i) {
        engine.CreateObject("T")->AddComponent<Ticker>();
        auto* s = engine.CreateObject("S")->AddComponent<Sleeper>();
        // The periods run from 0.10 to 0.16 s by i % 7, so the sleepers do not all wake on the
        // same frames.
        s->StartRoutine(s->Loop(0.1 + 0.01 * (i % 7)));
        if (i % 4 == 0) s->StartRoutine(s->Frames());
    }
    // 120 frames are 2 s of game time, so even the longest period, 0.16 s, has passed several
    // times before counting starts.
    for (int i = 0; i < 120; ++i) engine.Frame(1.f / 60.f);  // warm up
    long long frames = 0;
    g_allocs = 0;
    g_counting = true;
    for (auto _ : state) {
        engine.Frame(1.f / 60.f);
        ++frames;
    }
    // Counting stops before the counter below is stored, as adding to that map can allocate.
    g_counting = false;
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocs.load()) / static_cast<double>(frames);
}
BENCHMARK(BM_SteadyFrameAllocations);

}  // namespace
