// The opponent's strength by round, as scene data: the first round of the first
// tournament plays the first entry, every round won since moves one entry on
// (three rounds to a tournament, tournament after tournament), and past the last
// entry the last one holds. A lost match starts the tournament's rounds over, so
// the opponent is as strong again as in its first round. A bonus level's opponent
// keeps its own tuning.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace match {

struct OpponentRound {
    float speed = 1.9f;      // running speed
    float force = 7.f;       // return speed
    float upForce = 4.4f;    // upward speed of a return
    float moveRange = 1.5f;  // returns aim within +-moveRange
    void Fields(eng::FieldVisitor& f) {
        f("speed", speed);
        f("force", force);
        f("upForce", upForce);
        f("moveRange", moveRange);
    }
};

class OpponentRounds : public eng::Component {
    ENG_COMPONENT(OpponentRounds)
public:
    static constexpr int kRoundsPerTournament = 3;
    std::vector<OpponentRound> rounds;

    void Fields(eng::FieldVisitor& f) override { f("rounds", rounds); }
    void OnFirstRun() override;

    // Rounds played to here: "Tournament" won times three plus "Tournament Match Number".
    static int Round();
    // The entry a round plays, or nullptr with no entries.
    const OpponentRound* For(int round) const;
};

}  // namespace match
