// Random pitch for the racket sounds, set before each hit.
#pragma once

#include "platform/kinds/audio.h"
#include "platform/core/engine.h"

namespace match {

class RandomPitch : public eng::Component {
    ENG_COMPONENT(RandomPitch)
public:
    float min = 0.9f, max = 1.1f;
    eng::Ref<eng::AudioSource> source;  // the object's own, taken when first run

    void Fields(eng::FieldVisitor& f) override {
        f("min", min);
        f("max", max);
    }
    void OnFirstRun() override { source = GetComponent<eng::AudioSource>(); }
    void Set();
};

}  // namespace match
