// The pad's and the keyboard's controls play a match: through the driver input
// they are a touch and a swipe, so the serve and the return are the game's own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/driver.h"
#include "support/match_context.h"

using namespace eng;
using testing_support::MatchContext;

namespace {

// Presses the swing while the ball can be hit (the serve once the bar is well
// up), releases it on the next frame, and aims to alternate sides, as a person
// with a pad or a keyboard would.
class ControlsPlayer : public InputSource {
public:
    explicit ControlsPlayer(eng::Engine& e) : engine(e) {}
    eng::Engine& engine;
    bool held = false;
    int swings = 0;
    void BeforeFrame(DriverInput& in) override {
        if (held) {
            in.Control({ControlEvent::Swing, false});
            held = false;
            return;
        }
        // Looked up each frame: once the match ends the scene, and its player, go.
        match::Player* p = engine.FindObjectOfType<match::Player>();
        if (!p) return;
        match::Player& player = *p;
        const bool serve = player.showBar;
        if (!player.circleShown() || !player.shoot || (serve && player.fillAmount() < 0.6f)) return;
        in.Control({ControlEvent::Aim, false, swings % 2 ? 0.6f : -0.6f});
        in.Control({ControlEvent::Swing, true});
        held = true;
        ++swings;
    }
};

std::string Slurp(const std::string& file) {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(MatchControls, APadOrKeyboardSwingServesAndReturnsAimedByTheStick) {
    eng::ResetAll();
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    const std::string events = (m.dir().path() / "events.jsonl").string();
    ASSERT_TRUE(m.engine().events().Open(events));
    m.Step(30);
    auto* player = m.engine().FindObjectOfType<match::Player>();
    ASSERT_NE(player, nullptr);
    ControlsPlayer pad(m.engine());
    m.driver().AddSource(&pad);
    m.Simulate(25.0);
    m.driver().RemoveSource(&pad);
    eng::ResetAll();

    const std::string stream = Slurp(events);
    // The player's serve, then, in the same point, a return after the opponent's stroke.
    const auto serve = stream.find(R"("type":"serve","match":1,"point":1,"server":"player")");
    ASSERT_NE(serve, std::string::npos) << stream;
    const auto ret = stream.find(R"("who":"player","stroke":3,)", serve);
    ASSERT_NE(ret, std::string::npos) << stream;
    EXPECT_NE(stream.find(R"("who":"opponent","stroke":2,)", serve), std::string::npos);
    // The stick's push reaches the aim: the strokes go to both sides.
    EXPECT_NE(stream.find(R"("who":"player","stroke":1,"x":-)"), std::string::npos) << stream;
    EXPECT_GE(pad.swings, 2);
}
