/*
 * Drives the cards of the bonus level by polling GameManager every tick: a title until play
 * starts, a running diamond counter, then an end card once the manager is resetting. ended_
 * latches that last step, so the end card is set up once and stays.
 */
#include "match/bonus_cards.h"

#include <string>

#include "match/ball.h"
#include "match/game_manager.h"
#include "platform/core/current.h"

namespace match {
using namespace eng;

namespace {
// Acts only on a change, so OnTick can ask for the same state every tick; an unset reference is
// skipped.
void SetShown(const Ref<SceneObject>& o, bool shown) {
    if (SceneObject* s = o.get(); s && s->activeSelf() != shown) s->SetActive(shown);
}
void SetText(const Ref<Label>& l, const std::string& text) {
    if (Label* label = l.get(); label && label->text != text) label->text = text;
}
}  // namespace

void BonusCards::Fields(FieldVisitor& f) {
    f("titleCard", titleCard);
    f("counter", counter);
    f("endCard", endCard);
    f("wonLabel", wonLabel);
    f("balanceLabel", balanceLabel);
}

// Three more than the stored value: 2 gives "OF 5" in the counter.
int BonusCards::Targets() { return Prefs::GetInt("Bonus max") + 3; }

std::string BonusCards::CounterText(int won, int targets) {
    return "DIAMONDS " + std::to_string(won) + " OF " + std::to_string(targets);
}

void BonusCards::OnFirstRun() {
    gm_ = FindObjectOfType<GameManager>();
    SetShown(titleCard, true);
    SetShown(endCard, false);
    SetText(counter, CounterText(0, Targets()));
}

void BonusCards::OnTick() {
    GameManager* gm = gm_.get();
    if (!gm) return;
    // The title stays until the first serve is struck.
    if (Ball* b = gm->ballScript.get(); b || gm->resetting) SetShown(titleCard, false);
    SetText(counter, CounterText(gm->bonusDiamonds, Targets()));
    if (gm->resetting && !ended_) {
        ended_ = true;
        SetShown(titleCard, false);
        SetShown(endCard, true);
        if (SceneObject* c = counter ? &counter->gameObject() : nullptr) c->SetActive(false);
    }
    // Runs every tick after the end, so a ball that appears later is made inactive too, and the
    // card follows late changes to the won count or the balance.
    if (ended_) {
        // The level is over while its card is read: the ball in play scores no more.
        if (Ball* b = gm->ballScript.get(); b && !b->inactive) b->inactive = true;
        const int won = gm->bonusDiamonds;
        SetText(wonLabel,
                won > 0 ? "+" + std::to_string(won) + (won == 1 ? " DIAMOND" : " DIAMONDS") : "NO DIAMONDS THIS TIME");
        SetText(balanceLabel, "YOU HAVE " + std::to_string(Prefs::GetInt("Diamonds")) + " DIAMONDS");
    }
}

}  // namespace match
