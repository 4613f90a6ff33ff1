// The real match scene with a finger on the screen: touches, swipes and balls
// placed in front of the player.
#pragma once

#include <gtest/gtest.h>

#include "match/feedback.h"
#include "platform/kinds/audio.h"
#include "support/match_context.h"

namespace rally_test {

using testing_support::MatchContext;

// A finger on the screen: it plays through the driver's input before every
// frame, as the window's pointer and the simulated player do.
class Finger : public eng::InputSource {
public:
    explicit Finger(testing_support::SceneContext& m) : m_(m) { m_.driver().AddSource(this); }
    ~Finger() override { m_.driver().RemoveSource(this); }
    void BeforeFrame(eng::DriverInput& in) override { in.PointerState(held_, x_, y_); }
    Finger(const Finger&) = delete;
    Finger& operator=(const Finger&) = delete;

    // One frame with the finger down (or still down) at x, y; then one with it up.
    void Touch(float x, float y) {
        held_ = true;
        x_ = x;
        y_ = y;
        m_.Step();
    }
    void Release() {
        held_ = false;
        m_.Step();
    }
    // Down at (x, y), then `moves` frames of equal steps to (x + dx, y + dy), then up.
    void Swipe(float dx, float dy, int moves = 1, float x = 540.f, float y = 300.f) {
        Touch(x, y);
        for (int i = 1; i <= moves; ++i) Touch(x + dx * i / moves, y + dy * i / moves);
        Release();
    }

private:
    testing_support::SceneContext& m_;
    bool held_ = false;
    float x_ = 0.f, y_ = 0.f;
};

// The bar held still at `fill`, so a touch reads exactly that.
inline void HoldBar(match::Player& p, float fill) {
    p.powerbarSpeed = 0.f;
    p.SetFillAmount(fill);
}

// A ball from the opponent in the player's range, flying as given.
inline match::Ball* IncomingBall(MatchContext& m, eng::Vector3 offset = {0.f, 0.6f, 0.8f},
                                 eng::Vector3 velocity = {0.f, 0.f, -2.f}, bool kinematic = false) {
    match::Player& p = *m.gm->player;
    p.SetBar(false);
    m.Step();  // the bar goes
    m.gm->Serve();
    match::Ball* b = m.gm->ballScript.get();
    EXPECT_NE(b, nullptr);
    b->playerHit = false;
    // `offset` and `velocity` count z toward the opponent, whose end is at -z.
    b->transform().SetPosition(p.transform().position() + eng::Vector3{offset.x, offset.y, -offset.z});
    b->rb->isKinematic = kinematic;
    b->rb->SetVelocity({velocity.x, velocity.y, -velocity.z});
    return b;
}

class RallyFixture : public ::testing::Test {
protected:
    MatchContext ctx;
    Finger finger{ctx};

    void SetUp() override {
        ASSERT_TRUE(ctx.loaded);
        ASSERT_NE(ctx.gm, nullptr);
        ctx.Step();  // first runs: the player is to serve
    }

    match::GameManager& gm() { return *ctx.gm; }
    match::Player& player() { return *ctx.gm->player; }
    match::Opponent& opponent() { return *ctx.gm->opponent; }
    float dt() { return ctx.engine().time().deltaTime; }
    double now() { return ctx.engine().time().time; }
    void HoldBar(float fill) { rally_test::HoldBar(player(), fill); }
};

}  // namespace rally_test
