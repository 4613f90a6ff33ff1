// The character shop as shipped: the row of mannequins, browsing by swipe and
// arrows, buying and choosing, and the way in from the match scene.
#include "progression/player_shop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "match/player.h"
#include "progression/outfit.h"
#include "support/scene_context.h"
#include "support/taps.h"

using namespace eng;
using progression::PlayerShop;
using namespace testing_support;

namespace {

// The tests run on the shipped assets but keep their preferences in a database in the context's
// own folder, so no stored choice carries over from one test to the next.
class PlayerShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The asset root is set first, since the build list and the scenes loaded by name are
        // looked up under it.
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        db = (ctx.dir().path() / "prefs.db").string();
        ASSERT_TRUE(ctx.engine().prefs().Open(db));
    }
    // Loads the shop afresh and runs one frame. The shop takes its starting character from the
    // preferences, so Set("Player", ...) must come before this call. When a test opens the shop
    // repeatedly, it should use the pointer from the latest call.
    PlayerShop* Open() {
        EXPECT_TRUE(ctx.engine().LoadSceneNow("Player shop")) << ctx.engine().lastError();
        ctx.Step();
        return ctx.engine().FindObjectOfType<PlayerShop>();
    }
    // A second store opened on the same file shows what has reached the database, not what the
    // engine holds in memory. The default of -1 tells a key that was not written from one stored
    // as 0.
    int Stored(const std::string& key) {
        PreferenceStore other;
        EXPECT_TRUE(other.Open(db));
        return other.GetInt(key, -1);
    }
    void Set(const std::string& key, int v) { ctx.engine().prefs().SetInt(key, v); }
    // A sideways drag low on the screen, clear of the buttons: `dx` pixels over `frames` frames.
    void Drag(float dx, int frames) {
        // The stroke has frames + 1 evenly spaced points starting at x 540: Drag(60, 6) gives 540,
        // 550 and so on up to 600. The frame count must be above zero because it is the divisor.
        std::vector<Stroke> pts;
        for (int i = 0; i <= frames; ++i) pts.push_back({540.f + dx * static_cast<float>(i) / static_cast<float>(frames), 700.f});
        Gesture(ctx, pts);
    }
    SceneContext ctx;
    std::string db;
};

TEST_F(PlayerShopTest, EveryPlayerLookStandsInTheRow) {
    // Index 7 is the last of the eight, so this test also covers the right-hand end of the row.
    Set("Player", 7);
    PlayerShop* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mannequinCount, 8);
    std::vector<float> xs;
    for (auto* m : ctx.engine().FindObjectsOfType<progression::ModifyOutfit>()) {
        xs.push_back(m->transform().position().x);
        // A mannequin is a full player prefab; its Player component is switched off and its
        // animator is given the shop's idle controller, so it stands in the row instead of
        // playing.
        EXPECT_FALSE(m->GetComponent<match::Player>()->enabled());
        EXPECT_EQ(m->GetComponent<Animator>()->controller, s->idle);
    }
    // The order in which the engine lists components is not relied on. Once sorted, the positions
    // must be 0, dist, 2 * dist and so on up to 7 * dist.
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 8u);
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(xs[static_cast<std::size_t>(k)], static_cast<float>(k) * s->dist);
    EXPECT_EQ(s->current, 7);
    EXPECT_FALSE(s->rightButton->activeSelf());
    EXPECT_TRUE(s->leftButton->activeSelf());
    EXPECT_EQ(s->nameLabel->text, s->characters[7].name);
}

TEST_F(PlayerShopTest, OpeningShowsTheStoredChoiceAtOnce) {
    Set("Player", 5);
    PlayerShop* s = Open();
    // One frame after opening, the rig is already at its place. Browsing makes it glide, but
    // opening must not start a glide from 0.
    EXPECT_EQ(s->cameraHolder->position(), (Vector3{5.f * s->dist, 0.f, 0.f}));
    EXPECT_EQ(s->priceLabel->text, std::to_string(s->characters[5].price));
}

TEST_F(PlayerShopTest, OnlyLockedCharactersFromTheFifthOnShowTheBuyButton) {
    // Characters 0 to 3 are free whatever their flag says. From 4 on, just the value 1 counts as
    // bought: the last case stores 2 and still expects the buy button.
    const struct {
        int index;
        int unlocked;
        bool buy;
    } cases[] = {{0, 0, false}, {3, 0, false}, {3, 1, false}, {4, 0, true}, {4, 1, false}, {7, 0, true}, {7, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " unlocked " << c.unlocked);
        Set("Player", c.index);
        // Choice and flag are both stored before the shop is opened again, so the buttons are
        // checked as they stand on opening. Rewriting the flag also replaces what an earlier case
        // left for the same index.
        Set(PlayerShop::UnlockedKey(c.index), c.unlocked);
        PlayerShop* s = Open();
        EXPECT_EQ(s->unlockButton->activeSelf(), c.buy);
        // A locked character cannot be chosen: its select control is hidden.
        EXPECT_EQ(s->selectButton->activeSelf(), !c.buy);
    }
}

TEST_F(PlayerShopTest, BuyingWithExactlyThePriceChoosesTheCharacter) {
    Set("Player", 4);
    PlayerShop* s = Open();
    const int price = s->characters[4].price;
    // The next step stores price - 1, which would be negative for a free character.
    ASSERT_GT(price, 0);
    // One diamond short: the tap does nothing.
    Set("Diamonds", price - 1);
    // The shop already shows character 4, so changing the stored choice to 0 does not move it. It
    // makes the later value of 4 proof that the purchase wrote the choice.
    Set("Player", 0);
    ASSERT_TRUE(TapOn(ctx, "Canvas/Buy button"));
    EXPECT_EQ(Stored("Diamonds"), price - 1);
    // Still -1: a refused purchase does not write the flag at all.
    EXPECT_EQ(Stored(PlayerShop::UnlockedKey(4)), -1);
    EXPECT_EQ(Stored("Player"), 0);
    EXPECT_TRUE(s->unlockButton->activeSelf());

    Set("Diamonds", price);
    ASSERT_TRUE(TapOn(ctx, "Canvas/Buy button"));
    // Exactly the price is enough, and the balance goes to price - price = 0.
    EXPECT_EQ(Stored("Diamonds"), 0);
    EXPECT_EQ(Stored(PlayerShop::UnlockedKey(4)), 1);
    EXPECT_EQ(Stored("Player"), 4);
    EXPECT_FALSE(s->unlockButton->activeSelf());
    EXPECT_TRUE(s->selectButton->activeSelf());
    EXPECT_EQ(s->diamonds->text, "0");
}

TEST_F(PlayerShopTest, SelectStoresTheChoiceAndGoesBackToTheMatch) {
    // Right goes from 1 to 2, a free character, so the select button is there to be tapped without
    // buying anything.
    Set("Player", 1);
    Open();
    ASSERT_TRUE(TapOn(ctx, "Canvas/Right button"));
    ASSERT_TRUE(TapOn(ctx, "Canvas/Select button"));
    EXPECT_EQ(Stored("Player"), 2);
    bool logged = false;
    // The whole line has to match, as the text is compared for equality.
    for (const auto& l : ctx.log().lines()) logged = logged || l.text == "Load Scene Modif";
    EXPECT_TRUE(logged);
    EXPECT_EQ(ctx.engine().activeSceneBuildIndex(), 1);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Match");
}

TEST_F(PlayerShopTest, LockedCharacterCannotBeSelectedByATap) {
    Set("Player", 6);
    PlayerShop* s = Open();
    ASSERT_FALSE(s->selectButton->activeSelf());
    // The tap is aimed by pixel position because the control is hidden. Its rectangle can still be
    // read while it is inactive.
    UIRect* r = s->selectButton->GetComponent<UIRect>();
    Rect px = r->ScreenRect();
    TapAt(ctx, px.x + px.width * 0.5f, px.y + px.height * 0.5f);  // no diamonds: the buy button there does nothing
    ctx.Step(5);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Player shop");
    EXPECT_EQ(Stored("Player"), 6);
    EXPECT_EQ(Stored(PlayerShop::UnlockedKey(6)), -1);
}

TEST_F(PlayerShopTest, OnlyQuickLongSwipesSwitchOneCharacterEach) {
    Set("Player", 2);
    PlayerShop* s = Open();
    const float far = s->dragDistance + 40.f;
    const int quick = 6;  // frames, well inside maxDragTime
    // This turns the time limit into frames at 60 a second and adds 12, or 0.2 s: a limit of 0.5 s
    // would give 42 frames. The quick drag takes 6 frames, 0.1 s.
    const int slow = static_cast<int>(s->maxDragTime * 60.f) + 12;
    // The cases run in order on one open shop, so each expected index is where the next case
    // starts: 2, 2, 3, 4, 3, 2. A drag of exactly dragDistance does not count, and four times the
    // needed length still moves by one.
    const struct {
        const char* what;
        float dx;
        int frames;
        int after;
    } cases[] = {
        {"short", s->dragDistance, quick, 2},
        {"slow", -far, slow, 2},
        {"to the left: the next", -far, quick, 3},
        {"a new touch, a new swipe", -far, quick, 4},
        {"to the right: the previous", far, quick, 3},
        {"one touch switches once", 4.f * far, quick * 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drag(c.dx, c.frames);
        EXPECT_EQ(s->current, c.after);
    }
    // The camera rig glides over and stops at the one on show.
    ctx.Simulate(2.0);
    EXPECT_EQ(s->cameraHolder->position(), (Vector3{2.f * s->dist, 0.f, 0.f}));
}

TEST_F(PlayerShopTest, TheEndsOfTheRowStayPut) {
    for (int start : {0, 7}) {
        SCOPED_TRACE(start);
        Set("Player", start);
        PlayerShop* s = Open();
        // A drag to the right asks for the previous character and one to the left for the next, so
        // both of these drags point off the row.
        const float away = start == 0 ? s->dragDistance + 40.f : -(s->dragDistance + 40.f);
        Drag(away, 6);
        EXPECT_EQ(s->current, start);
        EXPECT_EQ(start == 0 ? s->leftButton->activeSelf() : s->rightButton->activeSelf(), false);
    }
}

TEST_F(PlayerShopTest, StoredChoiceBeyondTheRowStillLeadsBack) {
    Set("Player", 11);
    PlayerShop* s = Open();
    // The index is not clamped on opening: with 11 stored, the rig stands at 11 * dist, past the
    // last mannequin at 7 * dist.
    EXPECT_EQ(s->cameraHolder->position(), (Vector3{11.f * s->dist, 0.f, 0.f}));
    EXPECT_TRUE(s->leftButton->activeSelf());
    EXPECT_FALSE(s->rightButton->activeSelf());
    // Four steps lead from 11 through 10, 9 and 8 to 7. The left button has to stay tappable at
    // each of them.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(TapOn(ctx, "Canvas/Left button"));
    EXPECT_EQ(s->current, 7);
}

TEST(PlayerShopAlone, MissingTemplateLeavesAnEmptyRow) {
    namespace fs = std::filesystem;
    SceneContext ctx;
    fs::path copy = ctx.dir().path() / "assets";
    // The test works on a copy of the assets, so deleting the prefab folder leaves the shipped
    // files as they are.
    fs::copy(TENNIS_ASSETS, copy, fs::copy_options::recursive);
    fs::remove_all(copy / "resources" / "Character prefabs");
    ctx.engine().SetAssetRoot(copy.string());
    ASSERT_TRUE(ctx.engine().LoadBuildList());
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Player shop")) << ctx.engine().lastError();
    ctx.Step();
    auto* s = ctx.engine().FindObjectOfType<PlayerShop>();
    ASSERT_NE(s, nullptr);
    bool warned = false;
    for (const auto& l : ctx.log().lines())
        warned = warned || (l.level == LogLevel::Warning && l.text == "No player prefab in resources");
    EXPECT_TRUE(warned);
    // The shop itself still loads without its prefabs; with nobody to browse, both arrows stay
    // hidden.
    EXPECT_EQ(s->mannequinCount, 0);
    EXPECT_FALSE(s->rightButton->activeSelf());
    EXPECT_FALSE(s->leftButton->activeSelf());
}

TEST(MatchToShop, ShopButtonOpensTheShop) {
    SceneContext ctx;
    ctx.engine().SetAssetRoot(TENNIS_ASSETS);
    ASSERT_TRUE(ctx.engine().LoadBuildList());
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Match")) << ctx.engine().lastError();
    ctx.Step(2);
    ASSERT_TRUE(TapOn(ctx, "Canvas/Shop button"));
    // The change of scene gets two frames to happen before the name is read.
    ctx.Step(2);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Player shop");
}

// Buy and select are two places: a second tap where the buy was cannot also
// choose and leave. A buy without the diamonds says how many are missing, and
// Back leaves for the match with the choice as it was.
TEST_F(PlayerShopTest, BuyTappedTwiceStaysInTheShopAndAShortBuySaysSo) {
    Set("Player", 4);
    PlayerShop* s = Open();
    const int price = s->characters[4].price;
    // Both rectangles are read before buying, while the select button is still hidden, because the
    // second tap must land on the same pixels after the buttons have changed.
    const Rect buy = s->unlockButton->GetComponent<UIRect>()->ScreenRect();
    const Rect select = s->selectButton->GetComponent<UIRect>()->ScreenRect();
    // They are apart if one ends at or before the start of the other in y: 100 to 180 and 180 to
    // 260 would pass. Being side by side in x would not count.
    EXPECT_TRUE(buy.yMax() <= select.y || select.yMax() <= buy.y) << "buy and select share no place";

    Set("Diamonds", price);
    TapAt(ctx, buy.x + buy.width / 2, buy.y + buy.height / 2);
    ctx.Step(3);
    TapAt(ctx, buy.x + buy.width / 2, buy.y + buy.height / 2);
    ctx.Step(5);
    EXPECT_EQ(Stored(PlayerShop::UnlockedKey(4)), 1);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Player shop");

    ASSERT_TRUE(TapOn(ctx, "Canvas/Right button"));  // Nova, locked
    ASSERT_FALSE(s->notice->gameObject().activeSelf());
    ASSERT_TRUE(TapOn(ctx, "Canvas/Buy button"));
    EXPECT_TRUE(s->notice->gameObject().activeInHierarchy());
    // The purchase used up the whole balance, so the number missing is the full price of character
    // 5.
    EXPECT_EQ(s->notice->text, "Not enough diamonds: " + std::to_string(s->characters[5].price) + " more needed");
    EXPECT_EQ(Stored(PlayerShop::UnlockedKey(5)), -1);
    ASSERT_TRUE(TapOn(ctx, "Canvas/Left button"));
    EXPECT_FALSE(s->notice->gameObject().activeSelf()) << "another character, another story";

    ASSERT_TRUE(TapOn(ctx, "Canvas/Back button"));
    ctx.Step(2);
    EXPECT_EQ(ctx.engine().activeSceneName(), "Match");
    // Looking at character 5 and failing to buy it has not changed the stored choice.
    EXPECT_EQ(Stored("Player"), 4);
}

}  // namespace
