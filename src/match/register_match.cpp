/*
 * Enters the match component types into the registry the caller passes in, one call per type, and
 * keeps no state of its own.
 */
#include "match/register_match.h"

#include "match/ball.h"
#include "match/bonus_cards.h"
#include "match/camera_movement.h"
#include "match/crowd.h"
#include "match/feedback.h"
#include "match/game_manager.h"
#include "match/match_info.h"
#include "match/opponent.h"
#include "match/opponent_rounds.h"
#include "match/player.h"
#include "match/powerup.h"
#include "match/target.h"
#include "match/teaching_hints.h"
#include "platform/core/registry.h"

namespace match {
// Registration goes by class, not by header: powerup.h and target.h declare two components each,
// and both of each pair have their own call. A component class added to one of these headers needs
// its own line here to be registered by this function.
void RegisterMatchComponents(eng::ComponentRegistry& r) {
    r.Register<GameManager>();
    r.Register<ScoreBoard>();
    r.Register<Ball>();
    r.Register<CourtTrigger>();
    r.Register<PowerupBallSpawner>();
    r.Register<PowerupBall>();
    r.Register<Target>();
    r.Register<RandomForce>();
    r.Register<CameraMovement>();
    r.Register<Player>();
    r.Register<Opponent>();
    r.Register<OpponentRounds>();
    r.Register<TeachingHints>();
    r.Register<BonusCards>();
    r.Register<VisitorSpawner>();
    r.Register<Visitor>();
    r.Register<MatchInfo>();
    r.Register<EncouragingText>();
    r.Register<FingerTrail>();
    r.Register<FaceCamera>();
    r.Register<RotateReferee>();
    r.Register<MoveUp>();
    r.Register<Lifetime>();
    r.Register<GroundMark>();
    r.Register<RandomPitch>();
}
}  // namespace match
