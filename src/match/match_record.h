// The match's own record in the event stream, written as things happen in every
// run (a person's in the window, a scripted headless run, autoplay), so that all
// three leave the same kinds of record:
//   {"type": "serve", "match": 1, "point": 1, "server": "player"}
//   {"type": "stroke", "match": 1, "point": 1, "who": "opponent", "stroke": 2, "x": 0.4, "z": 3.2}
//   {"type": "point", "point": 1, "match": 1, "server": "player", "strokes": 2, "end": "net",
//    "striker": "opponent", "winner": "player", "player": 1, "opponent": 0}
//   {"type": "match", "match": 1, "won": true, "score": "3 - 1"}
// A point ends by "opponent miss", "player miss", "net", "out" or "fire ball".
// Points and matches count from 1 over the whole run; the record lives with the engine.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/base/math.h"

namespace match {

class GameManager;

class MatchRecord : public eng::EngineExtension {
public:
    explicit MatchRecord(eng::Engine&) {}
    // The current engine's record.
    static MatchRecord& Of();

    // A match controller has started its match.
    void BeginMatch();
    void Serve(bool player);
    // A ball struck toward `aim` (the serve's own strike included).
    void Stroke(bool player, eng::Vector3 aim);
    // How the point about to be counted ended, where the caller knows: "net", "out", "fire ball".
    void EndBy(const char* end) { end_ = end ? end : ""; }
    // A point counted for the player or the opponent; the score is the controller's, after it.
    void Point(const GameManager& gm, bool playerWon);
    void Match(bool won, const std::string& score);

    int matches() const { return matches_; }
    int points() const { return points_; }

private:
    int matches_ = 0;
    int points_ = 0;   // counted so far in the run
    int strokes_ = 0;  // in the point being played
    std::string server_ = "player";
    bool playerLast_ = false;
    std::string end_;
};

}  // namespace match
