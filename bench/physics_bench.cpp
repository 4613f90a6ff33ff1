// One fixed physics step of a rally: a ball in flight over a court of 10 solid
// colliders and 6 trigger volumes, contacts and entries dispatched.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/base/log.h"
#include "platform/kinds/physics.h"

using namespace eng;

namespace {

// Counts what the ball reports, so dispatch has somewhere to deliver.
class Listener : public Component {
    ENG_COMPONENT(Listener)
public:
    long long contacts = 0, entries = 0;
    void OnContact(const Contact&) override { ++contacts; }
    void OnTriggerEntry(Collider&) override { ++entries; }
};

SceneObject* Box(Engine& e, const char* name, Vector3 pos, Vector3 size, bool trigger) {
    SceneObject* o = e.CreateObject(name);
    o->transform().SetPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    c->material.bounciness = 0.8f;
    return o;
}

void Serve(Rigidbody& rb) {
    rb.transform().SetPosition({0.3f, 1.f, -5.f});
    rb.SetVelocity({0.4f, 3.f, 9.f});
}

void BM_PhysicsFixedStep(benchmark::State& state) {
    Log::SetEcho(false);
    Engine engine;
    // 10 solid colliders: the court floor, four walls, the net posts, three benches.
    SceneObject* ground = Box(engine, "Ground", {0, -0.5f, 0}, {12, 1, 26}, false);
    ground->SetTag("Ground");
    Box(engine, "WallL", {-6.5f, 1, 0}, {1, 2, 26}, false);
    Box(engine, "WallR", {6.5f, 1, 0}, {1, 2, 26}, false);
    Box(engine, "WallN", {0, 1, -13.5f}, {12, 2, 1}, false);
    Box(engine, "WallF", {0, 1, 13.5f}, {12, 2, 1}, false);
    Box(engine, "PostL", {-5, 0.5f, 0}, {0.1f, 1, 0.1f}, false);
    Box(engine, "PostR", {5, 0.5f, 0}, {0.1f, 1, 0.1f}, false);
    for (int i = 0; i < 3; ++i) Box(engine, "Bench", {-5.f + 5.f * static_cast<float>(i), 0.25f, 12}, {1, 0.5f, 0.5f}, false);
    // 6 trigger volumes: two court halves, the net, the opponent's reach, two power-ups.
    Box(engine, "CourtNear", {0, 0.1f, -6}, {10, 0.2f, 12}, true);
    Box(engine, "CourtFar", {0, 0.1f, 6}, {10, 0.2f, 12}, true);
    Box(engine, "Net", {0, 0.5f, 0}, {10, 1, 0.1f}, true);
    Box(engine, "OpponentReach", {0, 1, 8}, {3, 2, 2}, true);
    Box(engine, "PowerupA", {-2, 1, 2}, {0.5f, 0.5f, 0.5f}, true);
    Box(engine, "PowerupB", {2, 1, -2}, {0.5f, 0.5f, 0.5f}, true);

    SceneObject* ball = engine.CreateObject("Ball");
    ball->SetTag("Ball");
    auto* sphere = ball->AddComponent<SphereCollider>();
    sphere->radius = 0.1f;
    sphere->material.bounciness = 0.8f;
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->mass = 0.06f;
    auto* listener = ball->AddComponent<Listener>();
    Serve(*rb);

    PhysicsWorld& world = engine.extension<PhysicsWorld>();
    const float dt = engine.time().fixedDeltaTime;
    for (int i = 0; i < 10; ++i) {  // warm up: shapes and bodies built, pairs found
        world.Step(dt);
        world.DispatchEvents();
    }
    int step = 0;
    for (auto _ : state) {
        // A new serve every 1.5 s keeps the ball flying through the volumes.
        if (++step % 75 == 0) Serve(*rb);
        world.Step(dt);
        world.DispatchEvents();
    }
    state.counters["colliders"] = static_cast<double>(world.simulatedColliderCount());
    state.counters["contacts/step"] =
        benchmark::Counter(static_cast<double>(listener->contacts), benchmark::Counter::kAvgIterations);
    state.counters["entries/step"] =
        benchmark::Counter(static_cast<double>(listener->entries), benchmark::Counter::kAvgIterations);
    if (world.simulatedColliderCount() != 17) state.SkipWithError("the scene is not the one described");
}
BENCHMARK(BM_PhysicsFixedStep);

}  // namespace
