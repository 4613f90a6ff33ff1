// Bonus targets the opponent carries, and the random push its shards get.
#pragma once

#include "platform/kinds/animator.h"
#include "platform/core/engine.h"

namespace match {

class Target : public eng::Component {
    ENG_COMPONENT(Target)
public:
    eng::Template brokenTarget;
    eng::Ref<eng::Animator> anim;  // trigger "Hit"
    void Fields(eng::FieldVisitor& f) override {
        f("brokenTarget", brokenTarget);
        f("anim", anim);
    }
    void Hit();
};

class RandomForce : public eng::Component {
    ENG_COMPONENT(RandomForce)
public:
    float force = 1.f;
    void Fields(eng::FieldVisitor& f) override { f("force", force); }
    void OnFirstRun() override;
    static float GetRandom();
};

}  // namespace match
