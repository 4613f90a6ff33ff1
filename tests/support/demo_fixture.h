// A small scene of our own that shows the engine at work: a test fixture, never in
// the shipped build list.
#pragma once

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/base/log.h"

namespace testing_support {

// Turns about its y axis and reports each full turn.
class DemoSpinner : public eng::Component {
    ENG_COMPONENT(DemoSpinner)
public:
    float degreesPerSecond = 90.f;
    void Fields(eng::FieldVisitor& f) override { f("degreesPerSecond", degreesPerSecond); }
    void OnTick() override;

private:
    float turned_ = 0.f;
    int turns_ = 0;
};

// Counts the runs of the demo in the preference store and, every `interval`
// seconds, moves its object to a random spot and says where.
class DemoWanderer : public eng::Component {
    ENG_COMPONENT(DemoWanderer)
public:
    float interval = 1.f;
    float range = 3.f;
    eng::Ref<eng::SceneObject> marker;
    void Fields(eng::FieldVisitor& f) override {
        f("interval", interval);
        f("range", range);
        f("marker", marker);
    }
    void OnFirstRun() override;

private:
    eng::Routine Wander();
};

void RegisterDemoComponents(eng::ComponentRegistry& r);

}  // namespace testing_support
