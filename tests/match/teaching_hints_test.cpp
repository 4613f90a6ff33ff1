// The first matches' hints, read from the match scene's UI objects while a finger
// plays real serves and returns: shown on a fresh install, gone for good once the
// player has served twice and returned twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "match/teaching_hints.h"
#include "platform/core/current.h"
#include "platform/kinds/render.h"
#include "platform/kinds/ui.h"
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

bool Shown(MatchContext& m, const std::string& name) {
    eng::SceneObject* o = m.Object("Canvas/Teaching hints/" + name);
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

namespace {

// A world box's outline on the screen (pixels, origin at the bottom left, as the
// UI's rectangles are), through the main camera as it is this frame.
eng::Rect Projected(eng::Engine& e, const std::vector<eng::Vector3>& corners) {
    eng::Camera* cam = eng::Camera::Main();
    EXPECT_NE(cam, nullptr);
    if (!cam) return {};
    const eng::Transform& ct = cam->transform();
    const float f = 1.f / std::tan(cam->fieldOfView * eng::mathf::Deg2Rad / 2.f);
    const float w = static_cast<float>(e.screenWidth()), h = static_cast<float>(e.screenHeight());
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const eng::Vector3& c : corners) {
        const eng::Vector3 v = eng::Quaternion::Inverse(ct.rotation()) * (c - ct.position());
        EXPECT_GT(v.z, 0.f) << "in front of the camera";
        if (v.z <= 0.f) continue;
        const float px = (v.x * f / (w / h) / v.z + 1.f) / 2.f * w, py = (v.y * f / v.z + 1.f) / 2.f * h;
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Apart(const eng::Rect& a, const eng::Rect& b) {
    return a.xMax() <= b.x || b.xMax() <= a.x || a.yMax() <= b.y || b.yMax() <= a.y;
}

std::string Describe(const eng::Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ") " +
           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height));
}

}  // namespace

// Where the hints stand on screen, in the phone's and the desktop's shape, with
// the banner along the bottom and without: never over the ring at the player's
// feet or over the feet themselves, which are what the hints point the player at.
// Checked on every frame a hint is up, through serves and incoming balls played
// as a person would (the swipe straight up, the return left to pass).
TEST(TeachingHints, LeaveTheRingAndThePlayersFeetInSightInEveryShape) {
    struct Shape {
        int w, h;
        float bannerDp;
    };
    for (const Shape s : {Shape{540, 960, 50.f}, Shape{1280, 720, 50.f}, Shape{540, 960, 0.f}, Shape{1280, 720, 0.f}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << (s.bannerDp > 0.f ? " with the banner" : ""));
        MatchContext m;
        ASSERT_TRUE(m.loaded);
        m.engine().SetScreenSize(s.w, s.h);
        m.engine().extension<eng::DeviceScreen>().SetCoveredEdges(s.bannerDp, 0.f);
        Finger finger(m);
        m.Step();
        std::map<std::string, int> checked;
        int barFrames = 0;
        for (int frame = 0; frame < 60 * 15; ++frame) {
            match::GameManager* gm = m.engine().FindObjectOfType<match::GameManager>();
            match::Player* p = gm ? gm->player.get() : nullptr;
            ASSERT_NE(p, nullptr);
            if (gm->opponentPoints >= gm->pointsToWin) break;
            for (const char* name : {"Serve hint", "Return hint", "Strike marker"}) {
                eng::SceneObject* hint = m.Object(std::string("Canvas/Teaching hints/") + name);
                ASSERT_NE(hint, nullptr) << name;
                if (!hint->activeInHierarchy()) continue;
                const eng::Vector3 feet = p->transform().position();
                eng::Transform* ring = p->rangeCircle ? &p->rangeCircle->transform() : nullptr;
                ASSERT_NE(ring, nullptr);
                std::vector<eng::Vector3> rim;
                const float radius = 0.5f * ring->lossyScale().x;
                for (int k = 0; k < 16; ++k) {
                    const float a = static_cast<float>(k) * 2.f * eng::mathf::Pi / 16.f;
                    rim.push_back(ring->position() + eng::Vector3{radius * std::cos(a), 0.f, radius * std::sin(a)});
                }
                std::vector<eng::Vector3> shoes;
                for (float dx : {-0.3f, 0.3f})
                    for (float dy : {0.f, 0.25f})
                        for (float dz : {-0.2f, 0.2f}) shoes.push_back(feet + eng::Vector3{dx, dy, dz});
                const eng::Rect ringRect = Projected(m.engine(), rim), feetRect = Projected(m.engine(), shoes);
                const eng::Rect r = hint->GetComponent<eng::UIRect>()->ScreenRect();
                EXPECT_TRUE(Apart(r, ringRect))
                    << name << " at " << Describe(r) << ", the ring at " << Describe(ringRect);
                EXPECT_TRUE(Apart(r, feetRect))
                    << name << " at " << Describe(r) << ", the feet at " << Describe(feetRect);
                // The serve hint speaks of the power bar: it leaves that in sight too.
                if (std::string(name) == "Serve hint") {
                    const eng::SceneObject* bar = m.engine().Find("Canvas/Power bar");
                    ASSERT_NE(bar, nullptr);
                    const eng::Rect barRect = bar->GetComponent<eng::UIRect>()->ScreenRect();
                    EXPECT_TRUE(Apart(r, barRect))
                        << name << " at " << Describe(r) << ", the bar at " << Describe(barRect);
                }
                // Inside the window, above the banner.
                const eng::Rect area = eng::Screen::layoutArea();
                EXPECT_GE(r.x, area.x - 0.5f) << name;
                EXPECT_LE(r.xMax(), area.xMax() + 0.5f) << name;
                EXPECT_GE(r.y, area.y - 0.5f) << name;
                EXPECT_LE(r.yMax(), area.yMax() + 0.5f) << name;
                ++checked[name];
            }
            // Serve once the bar has swung a while; leave the returns to pass.
            barFrames = p->showBar ? barFrames + 1 : 0;
            if (barFrames > 25 && p->circleShown() && p->shoot && !gm->resetting) {
                finger.Swipe(0.f, static_cast<float>(s.h) * 0.12f, 3, static_cast<float>(s.w) / 2.f,
                             static_cast<float>(s.h) * 0.3f);
                barFrames = 0;
            } else {
                m.Step();
            }
        }
        EXPECT_GE(checked["Serve hint"], 40) << checked["Serve hint"] << " frames";
        EXPECT_GE(checked["Return hint"], 40) << checked["Return hint"] << " frames";
        EXPECT_GE(checked["Strike marker"], 5) << checked["Strike marker"] << " frames";
    }
}
