// Particles the window simulates for each particle system: bursts, emission
// rate, lifetime, gravity, the particle cap, and systems that go away.
#include "platform/backend/desktop/particles.h"

#include <gtest/gtest.h>

#include "support/scene_context.h"

using namespace eng;
using eng::desktop::ParticleSimulation;
using testing_support::SceneContext;

namespace {

class DesktopParticles : public ::testing::Test {
protected:
    ParticleSystem& Load(const std::string& fields) {
        bool ok = ctx.LoadScene("Fx", R"({"objects": [{"name": "Fx", "position": [1, 2, 3],
            "components": [{"type": "ParticleSystem", )" + fields + "}]}]}");
        EXPECT_TRUE(ok) << ctx.engine().lastError();
        return *ctx.engine().Find("Fx")->GetComponent<ParticleSystem>();
    }
    // Engine frames and simulation steps in lockstep, at 60 a second.
    void Run(ParticleSystem& s, float seconds, bool listed = true) {
        for (float t = 0; t < seconds - 1e-4f; t += 1.f / 60) {
            ctx.Step();
            std::vector<ParticleSystem*> list;
            if (listed) list.push_back(&s);
            sim.Update(list, 1.f / 60);
        }
    }
    SceneContext ctx;
    ParticleSimulation sim{7};
};

}  // namespace

TEST_F(DesktopParticles, BurstOnPlayDiesAfterItsLifetimeAndComesBackOnReplay) {
    ParticleSystem& s = Load(R"("loop": false, "duration": 0.5, "burstCount": 40, "rateOverTime": 0,
                               "startLifetime": 1.0, "maxParticles": 25)");
    Run(s, 1.f / 60);
    EXPECT_EQ(sim.liveCount(s), 25u);  // the cap, not the burst's 40
    Run(s, 0.5f);
    EXPECT_EQ(sim.liveCount(s), 25u);
    Run(s, 0.6f);
    EXPECT_EQ(sim.liveCount(s), 0u);
    EXPECT_TRUE(sim.sprites().empty());
    s.Stop();
    Run(s, 1.f / 60);
    s.Play();
    Run(s, 1.f / 60);
    EXPECT_EQ(sim.liveCount(s), 25u);
}

TEST_F(DesktopParticles, EmitsAtItsRateAndFallsWithGravity) {
    ParticleSystem& s = Load(R"("loop": true, "rateOverTime": 20, "startLifetime": 10, "startSpeed": 0,
                               "gravityModifier": 1, "startSize": 0.3, "startColor": "#FF0000", "endColor": "#0000FF")");
    Run(s, 1.f);
    EXPECT_NEAR(static_cast<double>(sim.liveCount(s)), 20.0, 1.0);
    // The oldest has fallen about g t^2 / 2 from the emitter and is bluer than the newest.
    const auto& sprites = sim.sprites();
    ASSERT_FALSE(sprites.empty());
    EXPECT_NEAR(sprites.front().position.x, 1.f, 1e-4f);
    EXPECT_NEAR(sprites.front().position.y, 2.f - 9.81f * 0.5f, 0.3f);
    EXPECT_LT(sprites.back().position.y, 2.01f);
    EXPECT_GT(sprites.front().color.b, sprites.back().color.b);
    EXPECT_FLOAT_EQ(sprites.front().size, 0.3f);
}

TEST_F(DesktopParticles, SameSeedSameSpraySystemGoneParticlesGone) {
    ParticleSystem& s = Load(R"("loop": true, "rateOverTime": 30, "startSpeed": 4, "coneAngle": 30, "startLifetime": 2)");
    ParticleSimulation other(7);
    for (int i = 0; i < 30; ++i) {
        ctx.Step();
        std::vector<ParticleSystem*> list{&s};
        sim.Update(list, 1.f / 60);
        other.Update(list, 1.f / 60);
    }
    ASSERT_EQ(sim.sprites().size(), other.sprites().size());
    ASSERT_GT(sim.sprites().size(), 5u);
    for (std::size_t i = 0; i < sim.sprites().size(); ++i) EXPECT_EQ(sim.sprites()[i].position, other.sprites()[i].position);
    // Spread inside the cone around forward (+z): moving away, never backwards.
    for (const auto& p : sim.sprites()) EXPECT_GE(p.position.z, 3.f);
    Run(s, 1.f / 60, false);
    EXPECT_EQ(sim.liveCount(s), 0u);
}

// A moving emitter lays a frame's particles along the way it came (a trail, not
// beads a frame apart), and a looping system with a burst fires it each round.
TEST_F(DesktopParticles, MovingEmitterLeavesATrailAndALoopingBurstPulses) {
    ParticleSystem& trail = Load(R"("loop": true, "rateOverTime": 240, "startSpeed": 0, "startLifetime": 1)");
    Run(trail, 1.f / 60);
    const std::size_t before = sim.liveCount(trail);
    trail.transform().SetPosition({1.f, 2.f, 4.f});  // one metre in one frame
    Run(trail, 1.f / 60);
    const std::size_t n = sim.liveCount(trail) - before;
    ASSERT_GE(n, 3u);  // four a frame, give or take the rate's rounding
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_NEAR(sim.sprites()[before + i].position.z, 3.f + static_cast<float>(i + 1) / static_cast<float>(n),
                    1e-5f);

    ParticleSystem& pulse = Load(R"("loop": true, "duration": 0.5, "burstCount": 6, "rateOverTime": 0,
                                   "startLifetime": 0.25)");
    int bursts = 0;
    std::size_t last = 0;
    for (int frame = 0; frame < 90; ++frame) {  // 1.5 s: three rounds
        Run(pulse, 1.f / 60);
        if (sim.liveCount(pulse) > last) ++bursts;
        last = sim.liveCount(pulse);
    }
    EXPECT_EQ(bursts, 3);
}
