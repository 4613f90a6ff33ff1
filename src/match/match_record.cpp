/*
 * Turns the calls made during play into serve, stroke, point and match events. Serve zeroes the
 * stroke count and notes the server, Stroke counts each hit, and Point sends these with the ending
 * left by EndBy. Point copies the controller's score as it stands, so the score has to be updated
 * first.
 */
#include "match/match_record.h"

#include "match/ball.h"
#include "match/game_manager.h"
#include "platform/core/current.h"
#include "platform/base/events.h"

namespace match {
using namespace eng;

namespace {
const char* Side(bool player) { return player ? "player" : "opponent"; }
}  // namespace

MatchRecord& MatchRecord::Of() { return Engine::Current().extension<MatchRecord>(); }

void MatchRecord::BeginMatch() {
    ++matches_;
    strokes_ = 0;
    server_ = "player";
    playerLast_ = false;
    end_.clear();
}

void MatchRecord::Serve(bool player) {
    if (matches_ == 0) BeginMatch();
    strokes_ = 0;
    server_ = Side(player);
    end_.clear();
    // points_ holds finished points, so the one in play is points_ + 1: after two points this says
    // 3, and Point later raises points_ to the same 3.
    Events::Emit("serve", {{"match", matches_}, {"point", points_ + 1}, {"server", server_}});
}

void MatchRecord::Stroke(bool player, Vector3 aim) {
    ++strokes_;
    playerLast_ = player;
    Events::Emit("stroke", {{"match", matches_},
                            {"point", points_ + 1},
                            {"who", std::string(Side(player))},
                            {"stroke", strokes_},
                            {"x", static_cast<double>(aim.x)},
                            {"z", static_cast<double>(aim.z)}});
}

void MatchRecord::Point(const GameManager& gm, bool playerWon) {
    if (matches_ == 0) BeginMatch();
    ++points_;
    const Ball* b = gm.ballScript.get();
    const bool playerLast = b ? b->playerHit : playerLast_;
    // Without a reason from EndBy the loser is taken to have missed. Clearing end_ keeps one
    // point's "net" from being reported for the next.
    std::string end = end_.empty() ? (playerWon ? "opponent miss" : "player miss") : end_;
    end_.clear();
    Events::Emit("point", {{"point", points_},
                           {"match", matches_},
                           {"server", server_},
                           {"strokes", strokes_},
                           {"end", end},
                           {"striker", std::string(Side(playerLast))},
                           {"winner", std::string(Side(playerWon))},
                           {"player", gm.playerPoints},
                           {"opponent", gm.opponentPoints},
                           {"bonus", gm.bonus}});
}

void MatchRecord::Match(bool won, const std::string& score) {
    Events::Emit("match", {{"match", matches_}, {"won", won}, {"score", score}});
}

}  // namespace match
