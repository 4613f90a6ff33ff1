/*
 * Works out the current round from two saved counters and, once at first run, copies that round's
 * tuning over the opponent's own values, then emits what was applied.
 */
#include "match/opponent_rounds.h"

#include <algorithm>
#include <string>

#include "match/game_manager.h"
#include "match/opponent.h"
#include "platform/core/current.h"

namespace match {
using namespace eng;

int OpponentRounds::Round() {
    // Negative saved values count as 0. Tournament 2 with match number 1 gives 2 * 3 + 1 = round
    // 7.
    return std::max(0, Prefs::GetInt("Tournament")) * kRoundsPerTournament +
           std::max(0, Prefs::GetInt("Tournament Match Number"));
}

const OpponentRound* OpponentRounds::For(int round) const {
    if (rounds.empty()) return nullptr;
    // With four entries, round 7 is clamped to index 3. The empty list has to be ruled out first,
    // since the upper bound would be -1.
    return &rounds[static_cast<std::size_t>(std::clamp(round, 0, static_cast<int>(rounds.size()) - 1))];
}

void OpponentRounds::OnFirstRun() {
    const int round = Round();
    const OpponentRound* r = For(round);
    // A bonus level's opponent carries the target and keeps its own tuning.
    if (GameManager* gm = FindObjectOfType<GameManager>(); gm && gm->bonus) return;
    Opponent* o = FindObjectOfType<Opponent>();
    if (!r || !o) return;
    o->speed = r->speed;
    o->force = r->force;
    o->upForce = r->upForce;
    o->moveRange = r->moveRange;
    Events::Emit("opponent", {{"round", round},
                              {"speed", static_cast<double>(r->speed)},
                              {"force", static_cast<double>(r->force)},
                              {"upForce", static_cast<double>(r->upForce)},
                              {"moveRange", static_cast<double>(r->moveRange)}});
}

}  // namespace match
