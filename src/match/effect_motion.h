// Short-lived effects: rising text and marks, and objects that remove themselves.
#pragma once

#include "platform/core/engine.h"

namespace match {

class MoveUp : public eng::Component {
    ENG_COMPONENT(MoveUp)
public:
    float speed = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("speed", speed); }
    void OnTick() override;
};

// A mark left on the court: laid at `height` above the ground when it appears.
// The ball reports its landing a little into the ground at speed, and a mark
// made there would lie under the court's surface and never be seen.
class GroundMark : public eng::Component {
    ENG_COMPONENT(GroundMark)
public:
    float height = 0.01f;
    void Fields(eng::FieldVisitor& f) override { f("height", height); }
    void OnFirstRun() override;
};

class Lifetime : public eng::Component {
    ENG_COMPONENT(Lifetime)
public:
    float lifetime = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("lifetime", lifetime); }
    void OnFirstRun() override;
};

}  // namespace match
