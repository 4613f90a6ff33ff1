// Every scene's UI in every window shape, with a banner along the bottom: the
// shipped scenes are loaded, each panel a player can meet is brought up, and
// the UI model is asked where its controls are. Every control a tap can reach
// lies inside the window and above the banner, no two of them overlap, and no
// label's rectangle leaves the window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/device/device.h"
#include "platform/kinds/animator.h"
#include "platform/kinds/ui.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

struct Shape {
    int w, h;
};
// Phone portrait, tablet, desktop, ultra-wide, and the smallest and largest windows.
const Shape kShapes[] = {{540, 960}, {768, 1024}, {1280, 720}, {2560, 1080}, {360, 640}, {3840, 2160}};

// One panel of a scene as a player meets it: the scene loaded, a few frames
// run, then `show` brings the panel up (nothing for the scene's first look).
struct PanelCase {
    const char* name;
    const char* scene;
    std::vector<const char*> show;  // objects to activate (and whose animator to show)
    int frames = 5;
    bool tapAnywhere = false;  // a tap anywhere moves on: the panel may have no control
};

// An object by path, active or not.
SceneObject* FindAny(Engine& e, const std::string& path) {
    const std::size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    for (Transform* t : e.FindObjectsOfType<Transform>(true)) {
        if (t->parent() || t->gameObject().name() != root) continue;
        if (slash == std::string::npos) return &t->gameObject();
        if (Transform* c = t->Find(path.substr(slash + 1))) return &c->gameObject();
    }
    return nullptr;
}

void ShowObject(Engine& e, const std::string& path) {
    SceneObject* o = FindAny(e, path);
    ASSERT_NE(o, nullptr) << path;
    o->SetActive(true);
    // A panel its animator hides (a "shownBy" bool) is shown by that bool.
    for (Transform* t = &o->transform(); t; t = t->parent())
        if (Animator* a = t->gameObject().GetComponent<Animator>();
            a && a->controller && !a->controller->shownBy.empty())
            a->SetBool(a->controller->shownBy, true);
}

std::string Describe(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ") " +
           std::to_string(static_cast<int>(r.width)) + "x" + std::to_string(static_cast<int>(r.height));
}

bool Inside(const Rect& r, const Rect& area) {
    const float e = 0.5f;
    return r.x >= area.x - e && r.y >= area.y - e && r.xMax() <= area.xMax() + e && r.yMax() <= area.yMax() + e;
}

float Overlap(const Rect& a, const Rect& b) {
    float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x);
    float h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0.f;
}

void CheckLayout(Engine& e, const std::string& where, bool tapAnywhere) {
    SCOPED_TRACE(where);
    const Rect window{0, 0, static_cast<float>(e.screenWidth()), static_cast<float>(e.screenHeight())};
    const Rect area = Screen::layoutArea();
    ASSERT_GT(e.extension<DeviceScreen>().coveredBottomPixels(), 0.f);
    std::vector<Button*> reachable = e.extension<UIFocus>().Reachable();
    if (!tapAnywhere) {
        EXPECT_FALSE(reachable.empty()) << "every panel offers a way on";
    }
    for (Button* b : reachable) {
        Rect r = b->GetComponent<UIRect>()->ScreenRect();
        EXPECT_TRUE(Inside(r, area)) << b->gameObject().Path() << " at " << Describe(r)
                                     << " leaves the area above the banner " << Describe(area);
    }
    for (std::size_t i = 0; i < reachable.size(); ++i)
        for (std::size_t j = i + 1; j < reachable.size(); ++j) {
            Rect a = reachable[i]->GetComponent<UIRect>()->ScreenRect();
            Rect b = reachable[j]->GetComponent<UIRect>()->ScreenRect();
            EXPECT_LE(Overlap(a, b), 1.f)
                << reachable[i]->gameObject().Path() << " overlaps " << reachable[j]->gameObject().Path();
        }
    for (Label* l : e.FindObjectsOfType<Label>()) {
        if (!l->IsActiveAndEnabled() || l->text.empty() || EffectiveAlpha(l->gameObject()) <= 0.f) continue;
        const UIRect* r = l->GetComponent<UIRect>();
        if (!r) continue;
        Rect rect = r->ScreenRect();
        EXPECT_TRUE(Inside(rect, window)) << l->gameObject().Path() << " \"" << l->text << "\" at " << Describe(rect);
    }
}

class Layouts : public ::testing::TestWithParam<PanelCase> {};

TEST_P(Layouts, EveryControlIsInsideTheWindowAboveTheBannerAndApart) {
    const PanelCase& c = GetParam();
    for (const Shape& s : kShapes) {
        SceneContext ctx;
        ctx.engine().SetAssetRoot(TENNIS_ASSETS);
        ASSERT_TRUE(ctx.engine().LoadBuildList());
        ctx.engine().extension<Device>().SetRegion("DE");  // the privacy layer comes up on a first start
        ctx.engine().SetScreenSize(s.w, s.h);
        ctx.engine().extension<DeviceScreen>().SetCoveredEdges(50.f, 0.f);
        ASSERT_TRUE(ctx.engine().LoadSceneNow(c.scene)) << ctx.engine().lastError();
        ctx.Step(c.frames);
        for (const char* path : c.show) ShowObject(ctx.engine(), path);
        CheckLayout(ctx.engine(), std::string(c.name) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h),
                    c.tapAnywhere);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPanel, Layouts,
    ::testing::Values(
        PanelCase{"privacy layer", "Boot", {}, 240}, PanelCase{"cookie panel", "Boot", {"Loader/Cookie panel"}, 1},
        PanelCase{"resume panel", "Boot", {"Loader/Resume panel"}, 1},
        PanelCase{"review question", "Boot", {"ManagerReview/Review panel"}, 1}, PanelCase{"match", "Match", {}, 5},
        PanelCase{"pause", "Match", {"Canvas/Pause panel"}, 5},
        PanelCase{"revive", "Match", {"Canvas/Revive panel"}, 5},
        PanelCase{"options", "Match", {"Shell canvas/Options panel"}, 5},
        PanelCase{"results", "Dance scene", {}, 5, true},
        PanelCase{"ladder", "Dance scene", {"Canvas/Tournament info"}, 5, true},
        PanelCase{"cup",
                  "Dance scene",
                  {"Canvas/Tournament info", "Canvas/Tournament info/Cup panel", "Canvas/Tournament info/Bonus button"},
                  5},
        PanelCase{"shop", "Player shop", {}, 5},
        PanelCase{"shop, buying", "Player shop", {"Canvas/Buy button", "Canvas/Notice"}, 5}),
    [](const ::testing::TestParamInfo<PanelCase>& i) {
        std::string n;
        for (char ch : std::string(i.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return n;
    });

}  // namespace
