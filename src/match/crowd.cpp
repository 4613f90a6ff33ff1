#include "match/crowd.h"

#include "platform/random.h"

namespace match {
using namespace eng;

namespace {
// Three variants of each reaction, at 0, 0.5 and 1.
void React(std::vector<Ref<Animator>>& anims, const char* variant, const char* trigger) {
    for (auto& a : anims) {
        Animator* anim = a.get();
        if (!anim) continue;
        anim->SetFloat(variant, static_cast<float>(Random::Range(0, 3)) * 0.5f);
        anim->SetTrigger(trigger);
    }
}
}  // namespace

void VisitorSpawner::Cheer() { React(anims, "CheeringType", "Cheer"); }
void VisitorSpawner::Disbelief() { React(anims, "SadType", "Sad"); }

}  // namespace match
