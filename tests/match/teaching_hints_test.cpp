// The first matches' hints, read from the match scene's UI objects while a finger
// plays real serves and returns: shown on a fresh install, gone for good once the
// player has served twice and returned twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/teaching_hints.h"
#include "platform/core/current.h"
#include "rally_fixture.h"
#include "support/taps.h"

namespace {

using rally_test::Finger;
using testing_support::MatchContext;

struct Moment {
    std::string what;  // "serve", "ball coming", "can strike"
    int count = 0;     // serves or returns struck before it
    bool serveHint = false, returnHint = false, marker = false;
};

// An object by its path, hidden or not (a hidden one is not found by name).
eng::SceneObject* Object(MatchContext& m, const std::string& path) {
    const auto cut = path.find('/');
    eng::SceneObject* root = m.engine().Find(path.substr(0, cut));
    if (!root || cut == std::string::npos) return root;
    eng::Transform* t = root->transform().Find(path.substr(cut + 1));
    return t ? &t->gameObject() : nullptr;
}

bool Shown(MatchContext& m, const std::string& name) {
    eng::SceneObject* o = Object(m, "Canvas/Teaching hints/" + name);
    EXPECT_NE(o, nullptr) << name;
    return o && o->activeInHierarchy();
}

Moment Look(MatchContext& m, const std::string& what, int count) {
    return {what, count, Shown(m, "Serve hint"), Shown(m, "Return hint"), Shown(m, "Strike marker")};
}

// Serves and returns straight up the court (the opponent returns those) until
// `serves` serves and `returns` returns are struck, noting what the hints showed
// at each serve, as each ball came, and as it could be struck. A match decided
// is followed by a new one.
std::vector<Moment> Play(MatchContext& m, Finger& finger, int serves, int returns) {
    std::vector<Moment> seen;
    int served = 0, returned = 0;
    match::Ball* noted = nullptr;
    match::Ball* before = nullptr;  // the ball of the frame before
    for (int frame = 0; frame < 60 * 600 && (served < serves || returned < returns); ++frame) {
        match::GameManager* gm = m.engine().FindObjectOfType<match::GameManager>();
        // A match decided: the next one (what follows it is the results scene's business).
        if (!gm || gm->playerPoints >= gm->pointsToWin || gm->opponentPoints >= gm->pointsToWin) {
            EXPECT_TRUE(m.engine().LoadSceneNow("Match"));
            m.Step();
            continue;
        }
        match::Player* p = gm->player.get();
        if (!p) {
            m.Step();
            continue;
        }
        // A lost match offers a second chance: no thanks.
        if (eng::SceneObject* revive = gm->screenRevive.get(); revive && revive->activeInHierarchy()) {
            testing_support::TapOn(m, "Canvas/Revive panel/Continue button");
            m.Step(30);
            continue;
        }
        match::Ball* b = gm->ballScript.get();
        const bool coming = b && !b->inactive && !b->playerHit && !p->showBar;
        if (p->showBar && p->circleShown() && p->shoot && !gm->resetting) {
            seen.push_back(Look(m, "serve", served));
            finger.Swipe(0.f, 120.f, 3);
            ++served;
        } else if (coming && p->circleShown() && p->shoot) {
            seen.push_back(Look(m, "can strike", returned));
            finger.Swipe(0.f, 120.f, 3);
            ++returned;
        } else {
            if (coming && b != noted && b == before) {  // the hints have seen this ball too
                noted = b;
                seen.push_back(Look(m, "ball coming", returned));
            }
            if (!coming) noted = nullptr;
            before = b;
            m.Step();
        }
    }
    EXPECT_GE(served, serves);
    EXPECT_GE(returned, returns);
    return seen;
}

}  // namespace

TEST(TeachingHints, ShowOnAFreshInstallAndStopOnceThePlayerHasServedAndReturnedTwice) {
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    Finger finger(m);
    m.Step();
    // Fresh: the serve is taught from the first frame; nothing about returns yet.
    EXPECT_TRUE(Shown(m, "Serve hint"));
    EXPECT_FALSE(Shown(m, "Return hint"));
    EXPECT_FALSE(Shown(m, "Strike marker"));

    const std::vector<Moment> seen = Play(m, finger, 4, 4);
    int serveMoments = 0, strikeMoments = 0, comingMoments = 0;
    for (const Moment& s : seen) {
        SCOPED_TRACE(s.what + " after " + std::to_string(s.count));
        if (s.what == "serve") {
            ++serveMoments;
            EXPECT_EQ(s.serveHint, s.count < 2);
            EXPECT_FALSE(s.returnHint);
        } else {
            EXPECT_FALSE(s.serveHint);
            EXPECT_EQ(s.returnHint, s.count < 2);
            // The marker says when: up while the ball can be struck, not while it is on its way.
            EXPECT_EQ(s.marker, s.what == "can strike" && s.count < 2);
            (s.what == "can strike" ? strikeMoments : comingMoments) += 1;
        }
    }
    EXPECT_GE(serveMoments, 4);
    EXPECT_GE(strikeMoments, 4);
    EXPECT_GE(comingMoments, 2);
    EXPECT_GE(eng::Prefs::GetInt(match::TeachingHints::kServesKey), 4);
    EXPECT_GE(eng::Prefs::GetInt(match::TeachingHints::kReturnsKey), 4);

    // The next match starts without them: the store remembers.
    ASSERT_TRUE(m.engine().LoadSceneNow("Match"));
    m.Step(2);
    EXPECT_FALSE(Shown(m, "Serve hint"));
}

TEST(TeachingHints, ABonusLevelTeachesNothing) {
    MatchContext m("Bonus");
    ASSERT_TRUE(m.loaded);
    m.Step(2);
    EXPECT_FALSE(Shown(m, "Serve hint"));
    EXPECT_FALSE(Shown(m, "Return hint"));
}
