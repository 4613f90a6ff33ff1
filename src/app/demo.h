// A small scene of our own that shows the engine at work before the game scenes exist.
#pragma once

#include "platform/engine.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace app {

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

// Stands in for the boot sequence: keeps the build settings and goes straight on
// to the scene they name (the next in the build when they name none).
class PlaceholderBoot : public eng::Component {
    ENG_COMPONENT(PlaceholderBoot)
public:
    // The advert panels (coffee break, rewarded coins), kept for the whole run.
    eng::Template advertPanels;
    void Fields(eng::FieldVisitor& f) override { f("advertPanels", advertPanels); }
    void OnFirstRun() override;
};

// Stands in for the results scene: shows the result the match left, removes its
// carrier and goes on to the next match after a few seconds.
class PlaceholderResults : public eng::Component {
    ENG_COMPONENT(PlaceholderResults)
public:
    eng::Ref<eng::Label> resultLabel;
    float wait = 3.f;
    void Fields(eng::FieldVisitor& f) override {
        f("resultLabel", resultLabel);
        f("wait", wait);
    }
    void OnFirstRun() override;

private:
    eng::Routine NextMatch();
};

void RegisterDemoComponents(eng::ComponentRegistry& r);

}  // namespace app
