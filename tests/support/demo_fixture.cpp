/*
 * Two demo components exercise the engine: one turns its object by frame time and counts full
 * turns, the other moves its object in an endless coroutine, and a registration function adds both
 * to a registry.
 */
#include "support/demo_fixture.h"

#include <cstdio>

#include "platform/core/registry.h"

namespace testing_support {
using namespace eng;

void DemoSpinner::OnTick() {
    float step = degreesPerSecond * Time::deltaTime();
    transform().Rotate({0.f, step, 0.f});
    turned_ += step;
    // Subtracting instead of zeroing keeps the excess, so 361 degrees leaves 1 towards the next
    // turn.
    if (turned_ >= 360.f) {
        turned_ -= 360.f;
        ++turns_;
        Log::Info("spinner \"" + gameObject().name() + "\" finished turn " + std::to_string(turns_));
    }
}

void DemoWanderer::OnFirstRun() {
    int runs = Prefs::AddInt("Demo runs", 1);
    Log::Info("demo run " + std::to_string(runs) + " in scene \"" + Scenes::ActiveName() + "\"");
    StartRoutine(Wander());
}

Routine DemoWanderer::Wander() {
    for (int hop = 1;; ++hop) {
        co_await Seconds(interval);
        Vector3 p{Random::Range(-range, range), 0.f, Random::Range(-range, range)};
        transform().SetPosition(p);
        char buf[96];
        std::snprintf(buf, sizeof buf, "hop %d to (%.2f, %.2f)", hop, p.x, p.z);
        Log::Info(buf);
        // The marker is optional; without one the hop just moves and logs.
        if (SceneObject* m = marker.get()) m->SetActive(!m->activeSelf());
    }
}

void RegisterDemoComponents(ComponentRegistry& r) {
    r.Register<DemoSpinner>();
    r.Register<DemoWanderer>();
}

}  // namespace testing_support
