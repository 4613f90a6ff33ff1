// The ways to play in the options panel: tapped as a player does, kept in the
// save store's preference file, laid over the match screen; the defaults leave
// the screen as the scene made it.
#include "shell/play_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "persistence/save_store.h"
#include "platform/core/class_state.h"
#include "platform/kinds/ui.h"
#include "support/match_context.h"
#include "support/taps.h"

using persistence::ManagerSave;
using testing_support::MatchContext;
using testing_support::Tap;

namespace {

const char* const kOptions = "Shell canvas/Safe area/Options button";
const char* const kCard = "Shell canvas/Options panel/Card/";

eng::Rect RectOf(MatchContext& m, const std::string& path) {
    eng::SceneObject* o = m.engine().Find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->GetComponent<eng::UIRect>()->ScreenRect() : eng::Rect{};
}

// A child of the power bar, shown or not.
eng::SceneObject& Child(MatchContext& m, const char* name) {
    return m.engine().Find("Canvas/Power bar")->transform().Find(name)->gameObject();
}

// What a player sees of the match screen: the corner buttons, the countdown, the
// power bar and its zone shape.
const std::vector<std::string> kScreen = {"Canvas/Pause button", "Canvas/Shop button", kOptions, "Canvas/Countdown",
                                          "Canvas/Power bar", "Canvas/Power bar/Zone shape"};

class PlayOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { eng::ResetAll(); }
    void TearDown() override { eng::ResetAll(); }
};

}  // namespace

TEST_F(PlayOptionsTest, EachWayToPlayIsTappedInTheOptionsPanelKeptInTheStoreAndReadByTheNextMatch) {
    MatchContext m;
    ASSERT_TRUE(m.loaded);
    m.engine().SetScreenSize(1080, 1920);
    m.Step(5);
    // The defaults: the layout as the scene made it, 60 frames a second.
    const eng::Rect pause = RectOf(m, "Canvas/Pause button");
    const eng::Rect bar = RectOf(m, "Canvas/Power bar");
    auto* scoreLabel = m.engine().Find("Shell canvas/Safe area/Options button/Label")->GetComponent<eng::Label>();
    const int fontSize = scoreLabel->fontSize;
    EXPECT_EQ(eng::Time::targetFrameRate(), 60);
    EXPECT_FALSE(Child(m, "Marks").activeSelf());

    ASSERT_TRUE(Tap(m, kOptions));
    m.Step(5);
    auto* textSize = m.engine().Find(std::string(kCard) + "Text size/Value")->GetComponent<eng::Label>();
    auto* frameRate = m.engine().Find(std::string(kCard) + "Frame rate/Value")->GetComponent<eng::Label>();
    EXPECT_EQ(textSize->text, "Normal");
    EXPECT_EQ(frameRate->text, "60 fps");
    for (const char* row : {"Left-handed", "Power bar marks", "Text size", "Frame rate"})
        ASSERT_TRUE(Tap(m, std::string(kCard) + row)) << row;
    m.Step(10);
    EXPECT_EQ(textSize->text, "Large");
    EXPECT_EQ(frameRate->text, "30 fps");
    EXPECT_EQ(eng::Time::targetFrameRate(), 30);
    // At once on the screen behind the panel.
    EXPECT_EQ(scoreLabel->fontSize, static_cast<int>(std::lround(fontSize * shell::PlayOptions::kLargeText)));
    EXPECT_TRUE(Child(m, "Marks").activeSelf());
    const eng::Rect flipped = RectOf(m, "Canvas/Pause button");
    EXPECT_FLOAT_EQ(flipped.x, 1080.f - pause.xMax());
    EXPECT_FLOAT_EQ(flipped.y, pause.y);
    EXPECT_FLOAT_EQ(RectOf(m, "Canvas/Power bar").xMax(), 1080.f - bar.x);

    // In the preference file, as the save store writes it.
    const std::string saved = m.engine().prefs().GetString("Vellum");
    for (const char* entry : {"leftHanded::t", "barMarks::t", "textSize::1", "frameRate::30"})
        EXPECT_NE(saved.find(entry), std::string::npos) << entry << " in " << saved;

    // The next launch reads them from the file: a fresh store, a fresh match.
    eng::ResetAll();
    eng::Time::SetTargetFrameRate(-1);
    ASSERT_TRUE(m.engine().LoadSceneNow("Match"));
    m.Step(3);
    EXPECT_EQ(eng::Time::targetFrameRate(), 30);
    EXPECT_FLOAT_EQ(RectOf(m, "Canvas/Pause button").x, 1080.f - pause.xMax());
    EXPECT_TRUE(Child(m, "Marks").activeSelf());

    // Tapped again, each goes back: the scene's own layout exactly.
    ASSERT_TRUE(Tap(m, kOptions));
    m.Step(5);
    for (const char* row : {"Left-handed", "Power bar marks", "Text size", "Frame rate"})
        ASSERT_TRUE(Tap(m, std::string(kCard) + row)) << row;
    m.Step(10);
    const eng::Rect back = RectOf(m, "Canvas/Pause button");
    EXPECT_FLOAT_EQ(back.x, pause.x);
    EXPECT_EQ(m.engine().Find("Shell canvas/Safe area/Options button/Label")->GetComponent<eng::Label>()->fontSize, fontSize);
    EXPECT_EQ(eng::Time::targetFrameRate(), 60);
    EXPECT_FALSE(Child(m, "Marks").activeSelf());
}

TEST_F(PlayOptionsTest, TheMirroredScreenKeepsEveryElementOnScreenWithoutOverlap) {
    const std::array<std::array<int, 2>, 3> screens = {{{1080, 1920}, {540, 960}, {1280, 720}}};
    for (bool large : {false, true})
        for (auto [w, h] : screens) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (large ? " large text" : ""));
            eng::ResetAll();
            MatchContext m;
            ASSERT_TRUE(m.loaded);
            ManagerSave::Init();
            ManagerSave::SetBool(shell::PlayOptions::kLeftHanded, true, true);
            ManagerSave::SetBool(shell::PlayOptions::kBarMarks, true, true);
            ManagerSave::SetInt(shell::PlayOptions::kTextSize, large ? 1 : 0, true);
            m.engine().SetScreenSize(w, h);
            m.Step(3);
            // The zone shape shows with the bar in its best zone.
            m.engine().Find("Canvas/Power bar/Fill")->GetComponent<eng::Image>()->SetFillAmount(0.98f);
            m.Step(1);
            ASSERT_TRUE(Child(m, "Zone shape").activeSelf());
            std::vector<eng::Rect> rects;
            for (const std::string& path : kScreen) {
                eng::Rect r = RectOf(m, path);
                EXPECT_GE(r.x, 0.f) << path;
                EXPECT_GE(r.y, 0.f) << path;
                EXPECT_LE(r.xMax(), static_cast<float>(w)) << path;
                EXPECT_LE(r.yMax(), static_cast<float>(h)) << path;
                rects.push_back(r);
            }
            for (std::size_t i = 0; i < rects.size(); ++i)
                for (std::size_t j = i + 1; j < rects.size(); ++j) {
                    if (kScreen[j].rfind(kScreen[i] + "/", 0) == 0) continue;  // a child of it
                    const eng::Rect& a = rects[i];
                    const eng::Rect& b = rects[j];
                    const bool overlap = a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
                    EXPECT_FALSE(overlap) << kScreen[i] << " and " << kScreen[j];
                }
            // Mirrored: the pause control on the left, the bar on the right.
            EXPECT_LT(rects[0].xMax(), w / 2.f);
            EXPECT_GT(rects[4].x, w / 2.f);
        }
}
