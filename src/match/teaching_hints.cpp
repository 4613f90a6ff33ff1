/*
 * Compares the player and ball with what the last tick saw, counts a serve or return in the
 * preferences, then picks the hints to show. Counting comes first, so the second success hides its
 * hint in the same tick.
 */
#include "match/teaching_hints.h"

#include "match/ball.h"
#include "match/game_manager.h"
#include "platform/core/current.h"

namespace match {
using namespace eng;

namespace {
void SetShown(const Ref<SceneObject>& o, bool shown) {
    // OnTick asks every frame, so SetActive is called only on a change.
    if (SceneObject* s = o.get(); s && s->activeSelf() != shown) s->SetActive(shown);
}
}  // namespace

void TeachingHints::Fields(FieldVisitor& f) {
    f("serveHint", serveHint);
    f("returnHint", returnHint);
    f("strikeMarker", strikeMarker);
}

bool TeachingHints::ServeToLearn() { return Prefs::GetInt(kServesKey) < kTimesToLearn; }
bool TeachingHints::ReturnToLearn() { return Prefs::GetInt(kReturnsKey) < kTimesToLearn; }

void TeachingHints::OnFirstRun() {
    player_ = FindObjectOfType<Player>();
    SetShown(serveHint, false);
    SetShown(returnHint, false);
    SetShown(strikeMarker, false);
}

void TeachingHints::OnTick() {
    Player* p = player_.get();
    if (!p) p = (player_ = FindObjectOfType<Player>()).get();
    GameManager* gm = p ? p->manager.get() : nullptr;
    const bool playing = p && !(gm && (gm->bonus || gm->paused()));

    // What the player did since the last frame: the bar went away with a serve,
    // or the opponent's ball became the player's (a return).
    Ball* b = p ? p->BallScript() : nullptr;
    if (p) {
        if (barWasUp_ && !p->showBar && b && b->playerHit) Prefs::AddInt(kServesKey, 1);
        // The same ball must have passed from not struck to struck by the player. barWasUp_ still
        // holds the last tick's value here, which keeps a serve from counting as a return too.
        if (b && b == ball_.get() && !ballWasPlayers_ && b->playerHit && !barWasUp_) Prefs::AddInt(kReturnsKey, 1);
        barWasUp_ = p->showBar;
    }
    ball_ = b;
    ballWasPlayers_ = b && b->playerHit;

    const bool serving = playing && p->showBar;
    const bool coming = playing && !p->showBar && b && !b->inactive && !b->playerHit;
    SetShown(serveHint, serving && ServeToLearn());
    const bool teachReturn = coming && ReturnToLearn();
    SetShown(returnHint, teachReturn);
    SetShown(strikeMarker, teachReturn && p->circleShown());
}

}  // namespace match
