// Taps from an input script on the match's own buttons, through the UI hit test,
// as a person's taps in the window reach them.
#include <gtest/gtest.h>

#include <string>

#include "platform/backend/headless/headless.h"
#include "platform/kinds/ui.h"
#include "support/match_context.h"

using namespace eng;
using testing_support::MatchContext;

namespace {

// The centre of a UI object on the screen, in pixels.
Vector2 Centre(MatchContext& m, const char* path) {
    SceneObject* o = m.engine().Find(path);
    EXPECT_NE(o, nullptr) << path;
    if (!o) return {};
    Rect r = o->GetComponent<UIRect>()->ScreenRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

std::string TapAt(Vector2 p, int frame) {
    const std::string at = "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
    return "{\"frame\": " + std::to_string(frame) + ", \"down\": " + at + "}\n{\"frame\": " +
           std::to_string(frame + 2) + ", \"up\": " + at + "}\n";
}

void Play(MatchContext& m, const std::string& script) {
    InputScript s;
    std::string error;
    ASSERT_TRUE(s.Parse(script, "taps.jsonl", error)) << error;
    m.driver().SetScript(std::move(s));
}

}  // namespace

TEST(MatchTaps, ScriptedTapsPauseResumeAndOpenTheShopThroughTheHitTest) {
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    m.Step();
    Animator& panel = *m.gm->pausePanel;
    const Vector2 pause = Centre(m, "Canvas/Pause button"), shop = Centre(m, "Canvas/Shop button");
    // The hidden pause panel covers the whole screen; it must not take these taps.
    UIEvents& ui = m.engine().extension<UIEvents>();
    ASSERT_FALSE(panel.GetBool("Show"));
    EXPECT_EQ(ui.HitTest(pause.x, pause.y), m.engine().Find("Canvas/Pause button")->GetComponent<Button>());

    const long long now = m.engine().time().frameCount;
    Play(m, TapAt(pause, static_cast<int>(now) + 2));
    m.Simulate(1.0);
    EXPECT_TRUE(panel.GetBool("Show"));
    EXPECT_EQ(m.engine().time().timeScale, 0.f);

    const Vector2 resume = Centre(m, "Canvas/Pause panel/Resume button");
    Play(m, TapAt(resume, static_cast<int>(m.engine().time().frameCount) + 2));
    m.Simulate(0.5);
    EXPECT_FALSE(panel.GetBool("Show"));
    EXPECT_EQ(m.engine().time().timeScale, 1.f);

    // The shop button asks for the shop scene: loaded when the build has it,
    // else refused with its error line; either way the tap reached the button.
    Play(m, TapAt(shop, static_cast<int>(m.engine().time().frameCount) + 2));
    m.Simulate(0.5);
    EXPECT_TRUE(m.engine().activeSceneName() == "Player shop" ||
                m.log().Contains(LogLevel::Error, "scene \"Player shop\" is not in the build list"))
        << m.engine().activeSceneName();
}

TEST(MatchTaps, APointerMovingWithoutAPressDoesNotServe) {
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    // A swipe's path with no press: a mouse hovering over the window. Then the same path pressed.
    std::string script;
    for (int i = 0; i < 4; ++i)
        script += "{\"frame\": " + std::to_string(60 + i) + ", \"move\": [540, " + std::to_string(300 + 60 * i) + "]}\n";
    script += "{\"frame\": 120, \"down\": [540, 300]}\n";
    for (int i = 1; i < 4; ++i)
        script += "{\"frame\": " + std::to_string(120 + i) + ", \"move\": [540, " + std::to_string(300 + 60 * i) + "]}\n";
    script += "{\"frame\": 125, \"up\": [540, 480]}\n";
    Play(m, script);
    m.Step(100);
    EXPECT_FALSE(m.gm->ballScript) << "the hover served";
    EXPECT_TRUE(m.gm->player->showBar);
    m.Step(30);
    EXPECT_TRUE(m.gm->ballScript) << "the swipe did not serve";
}
