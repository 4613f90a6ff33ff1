// The game's own match scene, loaded headless from a copy of the shipped assets,
// with a stand-in results scene so the end of a match has somewhere to go.
#pragma once

#include <filesystem>

#include "match/ball.h"
#include "match/camera_movement.h"
#include "match/game_manager.h"
#include "match/match_info.h"
#include "match/opponent.h"
#include "match/player.h"
#include "match/powerup.h"
#include "match/target.h"
#include "platform/kinds/physics.h"
#include "support/scene_context.h"

namespace testing_support {

class MatchContext : public SceneContext {
public:
    explicit MatchContext(const std::string& scene = "Match") {
        namespace fs = std::filesystem;
        fs::copy(TENNIS_ASSETS, dir().path() / "assets", fs::copy_options::recursive);
        EXPECT_TRUE(engine().LoadBuildList());
        WriteScene("Dance scene", R"({"objects": [{"name": "Results"}]})");
        loaded = engine().LoadSceneNow(scene);
        EXPECT_TRUE(loaded) << engine().lastError();
        gm = engine().FindObjectOfType<match::GameManager>();
    }
    bool loaded = false;
    match::GameManager* gm = nullptr;
};

}  // namespace testing_support
