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

class Lifetime : public eng::Component {
    ENG_COMPONENT(Lifetime)
public:
    float lifetime = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("lifetime", lifetime); }
    void OnFirstRun() override;
};

}  // namespace match
