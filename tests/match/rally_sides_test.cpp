// Both sides of the court play alike: over autoplayed matches the opponent misses
// the player's wide shots as often on one side as on the other, and the player's
// character is back at the centre before every serve.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/register_game.h"
#include "match/game_manager.h"
#include "match/player.h"
#include "platform/backend/headless/headless.h"
#include "platform/core/engine.h"
#include "support/scene_context.h"

namespace {

constexpr float kWide = 1.0f;  // a stroke aimed at least this far out is a wide shot

struct Side {
    int shots = 0, missed = 0;
    double rate() const { return shots ? 100.0 * missed / shots : 0.0; }
};

struct Tally {
    Side left, right;  // by the sign of the aim's x: negative x is the screen's right
    int serves = 0;
    float worstServeX = 0.f;  // the player's farthest x from the centre at a serve
};

// Plays `points` points of autoplay on `seed` and tallies what the opponent did
// with each wide stroke of the player's: returned (its stroke came next) or missed
// (the point ended "opponent miss").
void Play(std::uint64_t seed, int points, Tally& t) {
    testing_support::TempDir dir;
    eng::Engine engine;
    engine.random().Seed(seed);
    engine.SetAssetRoot(TENNIS_ASSETS);
    ASSERT_TRUE(engine.prefs().Open((dir.path() / "prefs.db").string()));
    app::RegisterAll(engine.registry());
    ASSERT_TRUE(engine.LoadBuildList());
    Side* pending = nullptr;  // the side of the player's last stroke, while it is wide and in play
    engine.events().SetWatcher([&](std::string_view line) {
        nlohmann::json e = nlohmann::json::parse(line);
        const std::string type = e.value("type", "");
        if (type == "serve") {
            ++t.serves;
            if (auto* gm = engine.FindObjectOfType<match::GameManager>(); gm && gm->player)
                t.worstServeX = std::max(t.worstServeX, std::fabs(gm->player->transform().position().x));
        } else if (type == "stroke") {
            if (e["who"] == "player") {
                float x = e["x"].get<float>();
                pending = std::fabs(x) >= kWide ? (x < 0.f ? &t.right : &t.left) : nullptr;
            } else if (pending) {
                ++pending->shots;
                pending = nullptr;
            }
        } else if (type == "point") {
            if (pending && e["end"] == "opponent miss") {
                ++pending->shots;
                ++pending->missed;
            }
            pending = nullptr;  // out, net or a fire ball: the opponent had nothing to return
        }
    });
    ASSERT_TRUE(engine.LoadSceneNow("Match")) << engine.lastError();
    eng::HeadlessDriver driver(engine, 60.f);
    app::Autoplay autoplay(engine, {0.7f, points, false, false, seed});
    driver.AddSource(&autoplay);
    while (!autoplay.done() && !driver.stopped()) driver.Step();
    EXPECT_FALSE(engine.failed()) << engine.lastError();
    EXPECT_EQ(static_cast<int>(autoplay.points().size()), points);
    engine.events().SetWatcher(nullptr);
}

}  // namespace

TEST(RallySides, WideShotsAreMissedAlikeOnBothSidesAndThePlayerServesFromTheCentre) {
    eng::Log::SetEcho(false);
    Tally t;
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        Play(seed, 100, t);
    }
    eng::Log::SetEcho(true);
    std::printf("wide shots missed: left (+x) %d of %d (%.1f%%), right (-x) %d of %d (%.1f%%)\n", t.left.missed,
                t.left.shots, t.left.rate(), t.right.missed, t.right.shots, t.right.rate());
    // Enough of each to compare.
    EXPECT_GE(t.left.shots, 60);
    EXPECT_GE(t.right.shots, 60);
    EXPECT_LE(std::fabs(t.left.rate() - t.right.rate()), 5.0);
    EXPECT_GE(t.serves, 400);
    EXPECT_LE(t.worstServeX, 0.1f);
}
