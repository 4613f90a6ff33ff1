#include "match/opponent.h"

namespace match {
using namespace eng;

void Opponent::Fields(FieldVisitor& f) {
    f("anim", anim);
    f("player", player);
    f("lookAt", lookAt);
}

void Opponent::HitBall(bool /*noFlame*/, Ref<Transform> /*spawnPosition*/) {}

Routine Opponent::JustHit() {
    coolingDown_ = true;
    co_await Seconds(1.0);
    coolingDown_ = false;
}

}  // namespace match
