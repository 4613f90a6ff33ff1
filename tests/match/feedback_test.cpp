// The match's small effects: praise by fill, the finger trail, the referee,
// billboards, rising and short-lived objects, random pitch.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "platform/kinds/render.h"
#include "rally_fixture.h"

using namespace eng;
using namespace match;
using rally_test::Finger;
using rally_test::MatchContext;
using testing_support::SceneContext;

namespace {

EncouragingText& Praise(MatchContext& m) { return *m.engine().FindObjectOfType<EncouragingText>(); }

// Names the band a word came from, so a test passes whichever of the band's words was picked. An
// empty label reads as "none" and a word in no band as "?". A word listed in two bands would count
// for the lower one.
std::string BandOf(const EncouragingText& e, const std::string& word) {
    for (std::size_t i = 0; i < e.states.size(); ++i)
        if (std::find(e.states[i].texts.begin(), e.states[i].texts.end(), word) != e.states[i].texts.end())
            return std::to_string(i);
    return word.empty() ? "none" : "?";
}

}  // namespace

TEST(FeedbackText, PicksTheBandByFillFromTheScenesBands) {
    MatchContext m;
    m.Step();
    EncouragingText& e = Praise(m);
    // The cases below are worked out from these thresholds, so a scene with other bands stops the
    // test here.
    ASSERT_EQ(e.states.size(), 3u);
    ASSERT_EQ(e.states[0].min, 0.f);
    ASSERT_EQ(e.states[1].min, 0.5f);
    ASSERT_EQ(e.states[2].min, 0.9f);
    struct Case {
        float fill;
        const char* band;
    };
    // A band starts just above its minimum and runs up to and including the next one: 0.5 is still
    // band 0, 0.51 is band 1, and a fill of 0 gets no word at all.
    const Case cases[] = {{0.f, "none"}, {0.2f, "0"}, {0.5f, "0"}, {0.51f, "1"}, {0.9f, "1"}, {0.95f, "2"}, {1.f, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        // Wipes what the previous case left. Otherwise 0.5 could pass on the word, colour and flag
        // that 0.2 had already set for the same band.
        e.label->text = "";
        e.label->color = Color::Black();
        e.StopAllRoutines();
        e.anim->SetBool("Show", false);
        e.ShowText(c.fill);
        EXPECT_EQ(BandOf(e, e.label->text), c.band);
        EXPECT_EQ(e.anim->GetBool("Show"), std::string(c.band) != "none");
        if (std::string(c.band) != "none") {
            EXPECT_EQ(e.label->color, e.states[std::stoul(c.band)].color);
        }
    }

    // A single band has no upper bound.
    e.states.resize(1);
    // The minimum itself is still outside the band, and -1 stands for no band.
    e.states[0].min = 0.3f;
    EXPECT_EQ(e.BandFor(0.3f), -1);
    EXPECT_EQ(e.BandFor(0.31f), 0);
    EXPECT_EQ(e.BandFor(1.f), 0);
    e.states.clear();
    e.ShowText(0.7f);  // no bands: nothing
}

TEST(FeedbackText, StaysForItsDurationAndAnEarlierWordMayHideALaterOne) {
    MatchContext m;
    m.Step();
    EncouragingText& e = Praise(m);
    // With one second per word, the first is due to go at 1.0 and the second, shown at 0.6, at
    // 1.6. The checks after it fall at about 1.05, when the first word's timer has hidden the
    // second, and at 1.65, when both have run out.
    e.duration = 1.f;
    e.ShowText(0.95f);
    m.Simulate(0.6);
    EXPECT_TRUE(e.anim->GetBool("Show"));
    e.ShowText(0.6f);
    EXPECT_EQ(BandOf(e, e.label->text), "1");  // replaced at once
    m.Simulate(0.45);
    EXPECT_FALSE(e.anim->GetBool("Show"));  // the first word's time was up
    m.Simulate(0.6);
    EXPECT_FALSE(e.anim->GetBool("Show"));
}

TEST(FeedbackTrail, GrowsADotAFrameFollowsTheTouchAndGoesOnRelease) {
    SceneContext ctx;
    std::string dots;
    for (int i = 0; i < 5; ++i)
        dots += std::string(i ? "," : "") + R"({"name": "Dot )" + std::to_string(i) +
                R"(", "components": [{"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0, "y": 0},
                     "sizeDelta": {"x": 20, "y": 20}}, {"type": "Image", "raycastTarget": false}]})";
    // The trail finds its dots by path, and the order of this list is the order along the trail,
    // head first.
    std::string sprites;
    for (int i = 0; i < 5; ++i) sprites += std::string(i ? "," : "") + "\"Canvas/Trail/Dot " + std::to_string(i) + "\"";
    ASSERT_TRUE(ctx.LoadScene("Trail", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas",
        "referenceResolution": {"x": 540, "y": 960}}], "children": [{"name": "Trail", "components": [
        {"type": "UIRect", "anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1}, "sizeDelta": {"x": 0, "y": 0}},
        {"type": "FingerTrail", "sprites": [)" +
                                           sprites + R"(]}], "children": [)" + dots + "]}]}]}"))
        << ctx.engine().lastError();
    Finger finger(ctx);
    ctx.Step();
    auto* trail = ctx.engine().FindObjectOfType<FingerTrail>();
    ASSERT_NE(trail, nullptr);
    auto shown = [&] {
        int n = 0;
        for (auto& s : trail->sprites) n += s->gameObject().activeSelf();
        return n;
    };
    EXPECT_EQ(shown(), 0);  // hidden when first run

    const Vector2 path[] = {{100, 200}, {130, 260}, {170, 330}};
    for (const Vector2& p : path) finger.Touch(p.x, p.y);
    EXPECT_EQ(trail->index, 3);
    EXPECT_EQ(shown(), 3);
    // The newest touch, (170, 330), belongs to dot 0 and the oldest, (100, 200), to dot 2, hence
    // the reversed index.
    for (int i = 0; i < 3; ++i) {
        Vector2 at = FingerTrail::ScreenPosition(*trail->sprites[static_cast<std::size_t>(i)]);
        EXPECT_NEAR(at.x, path[2 - i].x, 1e-3f)
            << i;  // the head is where the finger is, each dot where the one before was
        EXPECT_NEAR(at.y, path[2 - i].y, 1e-3f) << i;
    }
    // These make seven touches in all, but the count stops at the five dots there are.
    for (int i = 0; i < 4; ++i) finger.Touch(200.f + i, 400.f);
    EXPECT_EQ(shown(), 5);
    finger.Release();
    EXPECT_EQ(shown(), 0);
    // The index must go back to 0 with the dots, or the next touch would not begin again at one.
    EXPECT_EQ(trail->index, 0);
    finger.Touch(10, 10);
    EXPECT_EQ(shown(), 1);  // starts again
}

TEST(FeedbackReferee, WatchesTheLastLiveBallAndKeepsItsFacingWithoutOne) {
    MatchContext m;
    m.Step();
    Transform& ref = m.engine().FindObjectOfType<RotateReferee>()->transform();
    Quaternion before = ref.rotation();
    m.gm->Serve();
    Ball& first = *m.gm->ballScript;
    // Kinematic, so that gravity does not move the ball from where it is put before the facing is
    // measured.
    first.rb->isKinematic = true;
    first.transform().SetPosition({2.f, 1.5f, -2.f});
    // The first ball's point is still open, so this serve leaves it in the scene and the reference
    // to it stays good.
    m.gm->Serve();
    Ball& second = *m.gm->ballScript;
    second.rb->isKinematic = true;
    second.transform().SetPosition({-1.f, 0.8f, 2.5f});
    // The cosine of the angle between the referee's forward and the level direction to the ball, 1
    // when he looks straight at it. Height is dropped because he turns without tilting.
    auto facing = [&](const Ball& b) {
        Vector3 to = b.transform().position() - ref.position();
        to.y = 0.f;
        return Vector3::Dot(ref.forward(), to.Normalized());
    };
    m.Step();
    EXPECT_NEAR(facing(second), 1.f, 1e-4f);
    EXPECT_NEAR(ref.forward().y, 0.f, 1e-5f);  // turns about the vertical only
    // With the later ball out of play he should turn back to the earlier one, which is still live.
    second.inactive = true;
    m.Step();
    EXPECT_NEAR(facing(first), 1.f, 1e-4f);
    first.inactive = true;
    // Taken before any frame runs without a live ball, so even a small turn afterwards breaks the
    // exact comparison.
    Quaternion kept = ref.rotation();
    m.Simulate(0.3);
    EXPECT_EQ(ref.rotation(), kept);
    // Shows that he did turn during the test; a referee who stood still throughout would pass the
    // check above.
    EXPECT_NE(kept, before);
}

TEST(FeedbackSmall, BillboardRiserLifetimeAndPitch) {
    SceneContext ctx;
    // Written before the scene loads, because the scene's audio source names this clip.
    ctx.WriteResource("Clip", R"({"asset": "AudioClip", "fields": {"tones": [{"duration": 0.1}]}})");
    ASSERT_TRUE(ctx.LoadScene("Bits", R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [1, 3, -6], "components": [{"type": "Camera"}]},
        {"name": "Board", "position": [0, 1, 4], "components": [{"type": "FaceCamera"}]},
        {"name": "Riser", "rotation": [0, 0, 90], "components": [{"type": "MoveUp", "speed": 2}]},
        {"name": "Spark", "components": [{"type": "Lifetime", "lifetime": 0.5}]},
        {"name": "Sound", "components": [{"type": "AudioSource", "clip": "Clip"}, {"type": "RandomPitch", "min": 0.8, "max": 1.2}]}
    ]})"))
        << ctx.engine().lastError();
    // Held by Ref because the object is destroyed during the test, and the Ref then tests false.
    Ref<SceneObject> spark = Find("Spark");
    Transform& board = Find("Board")->transform();
    Transform& riser = Find("Riser")->transform();
    Vector3 up = riser.up();
    ctx.Step();
    Vector3 toCam = (Find("Cam")->transform().position() - board.position()).Normalized();
    EXPECT_NEAR(Vector3::Dot(board.forward(), toCam), 1.f, 1e-5f);
    // One frame has run already, so this ends at 25 frames, about 0.42 s and short of the 0.5 s
    // lifetime. The next 0.2 s brings it to 37 frames, about 0.62 s and past it.
    ctx.Simulate(0.4);
    EXPECT_TRUE(spark);
    ctx.Simulate(0.2);
    EXPECT_FALSE(spark);
    // 37 frames along its own up (here world -x) at 2 units a second.
    EXPECT_NEAR(Vector3::Distance(riser.position(), up * (2.f * 37.f / 60.f)), 0.f, 1e-3f);

    auto* pitch = Find("Sound")->GetComponent<RandomPitch>();
    // The scene names no source for the pitch component, so it has to have found the one on its
    // own object.
    ASSERT_TRUE(pitch->source);
    std::set<float> seen;
    for (int i = 0; i < 50; ++i) {
        pitch->Set();
        float p = pitch->source->pitch();
        EXPECT_GE(p, 0.8f);
        EXPECT_LE(p, 1.2f);
        seen.insert(p);
    }
    // The set drops repeats, so a constant pitch would leave a single entry. Fifty draws may still
    // repeat a few values.
    EXPECT_GT(seen.size(), 40u);
}
