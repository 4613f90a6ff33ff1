// The one path from a front end's raw input to the engine: pointer events become
// down, held and up the same way for the headless script, the window and the
// simulated player; the window's network reachability comes from the routing table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/device/network_route.h"
#include "platform/kinds/ui.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// What the engine's pointer read on each frame: '_' up, 'D' went down, 'H' held, 'U' came up.
std::string Frames(SceneContext& ctx, int frames) {
    // The letter at index i is the state after frame i + 1.
    std::string out;
    for (int i = 0; i < frames; ++i) {
        ctx.Step();
        const PointerInput& p = ctx.engine().pointer();
        // Down and up are tested before held, so a frame that reports a change together with held
        // is written as the change.
        out += p.down ? 'D' : p.up ? 'U' : p.held ? 'H' : '_';
    }
    return out;
}

}  // namespace

TEST(DriverInput, PointerEventsBecomeDownHeldAndUpOneChangePerFrame) {
    // Script frames count from 1, so something asked for on frame 2 shows as the second letter. In
    // the click row both events fall on frame 2, yet the release reads on frame 3: "_DU__".
    // Without that delay the game would never see the press.
    const struct {
        const char* what;
        const char* script;
        const char* frames;
    } cases[] = {
        {"a move with no press is a hover", "{\"frame\": 2, \"move\": [10, 10]}\n{\"frame\": 3, \"move\": [20, 20]}\n",
         "_____"},
        {"a press, a drag, a release", "{\"frame\": 2, \"down\": [10, 10]}\n{\"frame\": 3, \"move\": [20, 20]}\n"
                                       "{\"frame\": 4, \"up\": [20, 20]}\n",
         "_DHU_"},
        {"a click within one frame still reads as a press, then a release",
         "{\"frame\": 2, \"down\": [10, 10]}\n{\"frame\": 2, \"up\": [10, 10]}\n", "_DU__"},
        {"a release with no press before it does nothing", "{\"frame\": 2, \"up\": [10, 10]}\n", "_____"},
        {"a hover, then a press", "{\"frame\": 1, \"move\": [5, 5]}\n{\"frame\": 3, \"down\": [10, 10]}\n", "__DHH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new context for each row restarts the frame count and leaves no held pointer behind
        // from the row before.
        SceneContext ctx;
        ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.script, "in.jsonl", error)) << error;
        // The script is handed over before the first step, because its events are tied to frame
        // numbers.
        ctx.driver().SetScript(std::move(script));
        EXPECT_EQ(Frames(ctx, 5), c.frames);
    }
}

TEST(DriverInput, HoverMovesThePointerWithoutPressingAndSourcesShareThePath) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("{\"frame\": 1, \"move\": [30, 40]}\n", "in.jsonl", error));
    ctx.driver().SetScript(std::move(script));
    ctx.Step();
    // A move changes the position alone. If it also set held, hovering with a mouse would read as
    // a drag.
    EXPECT_FALSE(ctx.engine().pointer().held);
    EXPECT_EQ(ctx.engine().pointer().x, 30.f);
    EXPECT_EQ(ctx.engine().pointer().y, 40.f);

    // A source that knows only the pointer's state (the simulated player) goes the same way.
    struct Thumb : InputSource {
        bool held = false;
        // Reports a state every frame and not an event, so the driver has to work out down and up
        // from the change since the previous frame.
        void BeforeFrame(DriverInput& in) override { in.PointerState(held, 50.f, 60.f); }
    } thumb;
    ctx.driver().AddSource(&thumb);
    // Reporting "not held" when nothing was held is no release, so no 'U' appears.
    EXPECT_EQ(Frames(ctx, 1), "_");
    thumb.held = true;
    // The same state reported twice gives one press and then a hold.
    EXPECT_EQ(Frames(ctx, 2), "DH");
    thumb.held = false;
    EXPECT_EQ(Frames(ctx, 2), "U_");
    // The driver was given a pointer to a local that is destroyed before ctx, so it is taken out
    // first.
    ctx.driver().RemoveSource(&thumb);
}

TEST(NetworkRoute, ADefaultRouteThatIsUpAndNotLoopbackCounts) {
    // The column line of the kernel's IPv4 route table. The rows below follow its order, with
    // addresses, flags and mask in hex.
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route has a destination and a mask of zero. The lowest flag bit means the route is
    // up: 0003 has it and 0002 does not. 0201 has it too, but also the bit for a rejecting route.
    // The loopback row is up as well and fails only by its device, lo.
    const struct {
        const char* what;
        std::string table;
        bool reachable;
    } v4[] = {
        {"default via eth0", head + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"only the local network", head + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
        {"a default route that is down", head + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"a rejecting default route", head + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"loopback", head + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"empty", "", false},
        {"garbage", "eth0 zz 00 qq\nnot a table\n", false},
    };
    // An empty or unreadable table counts as not reachable and is no error.
    for (const auto& c : v4) EXPECT_EQ(HasDefaultRouteV4(c.table), c.reachable) << c.what;

    const std::string zero(32, '0');
    // The IPv6 table has no column line and puts the prefix length after each address. A default
    // route here is a zero destination with prefix 00, and the flags come just before the device
    // name.
    const std::string v6up = zero + " 00 " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0\n";
    // The prefix is hex 40, which is 64 bits: a route to one network, not a default.
    const std::string v6net = "fd000000000000000000000000000000 40 " + zero + " 00 " + zero +
                              " 00000100 00000001 00000000 00000001 eth0\n";
    // Destination and prefix look like a default route, but the flags lack the up bit and the
    // device is lo.
    const std::string v6lo = zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
    // The default route stands in the second line, so the search must go on past a line that
    // doesn't match.
    EXPECT_TRUE(HasDefaultRouteV6(v6net + v6up));
    EXPECT_FALSE(HasDefaultRouteV6(v6net));
    EXPECT_FALSE(HasDefaultRouteV6(v6lo));
}

namespace {

// Plays control events, and pointer events, on given frames (counted from 1).
class ControlScript : public InputSource {
public:
    // One event and the frame it belongs to. The control flag tells which of c and p is delivered;
    // the other keeps its defaults and is ignored.
    struct Step {
        int frame;
        bool control;
        ControlEvent c;
        PointerEvent p;
    };
    std::vector<Step> steps;
    // Raised before it is compared, so the first call is frame 1. It is never reset, so each run
    // needs a new script object.
    int frame = 0;
    void BeforeFrame(DriverInput& in) override {
        ++frame;
        // Goes through the whole list each frame, so steps need not be sorted by frame, and those
        // sharing a frame are delivered in list order.
        for (const Step& s : steps)
            if (s.frame == frame) {
                if (s.control)
                    in.Control(s.c);
                else
                    in.Pointer(s.p);
            }
    }
};

// The last, empty braces leave the pointer event at its defaults; Mouse below does the reverse and
// leaves out the control event.
ControlScript::Step Swing(int frame, bool pressed) { return {frame, true, {ControlEvent::Swing, pressed, 0.f}, {}}; }
ControlScript::Step Aim(int frame, float v) { return {frame, true, {ControlEvent::Aim, false, v}, {}}; }
ControlScript::Step Mouse(int frame, PointerEvent::Kind k, float x, float y) { return {frame, false, {}, {k, x, y}}; }

}  // namespace

TEST(DriverControls, ASwingTouchesDownAtTheAnchorAndItsReleaseSwipesUpAndSidewaysByTheAim) {
    // A release on frame n moves the pointer to the swipe's end, and the pointer comes up on frame
    // n + 1: pressed on 2 and released on 4 gives "_DHHU_". When both come on frame 2 the press
    // keeps that frame, the swipe's end takes 3 and the release 4, hence "_DHU__".
    const struct {
        const char* what;
        std::vector<ControlScript::Step> steps;
        const char* frames;
        float swipeX;  // where the pointer was on the frame after the press's, as a share of the travel
    } cases[] = {
        {"a press and a release: down, held at the swipe's end, up", {Swing(2, true), Swing(4, false)}, "_DHHU_", 0.f},
        {"press and release in one frame still take three frames", {Swing(2, true), Swing(2, false)}, "_DHU__", 0.f},
        {"aim right pushes the swipe right", {Aim(1, 1.f), Swing(2, true), Swing(3, false)}, "_DHU__", 1.f},
        {"half left", {Aim(1, -0.5f), Swing(2, true), Swing(3, false)}, "_DHU__", -0.5f},
        {"aim beyond a full push is a full push", {Aim(1, 7.f), Swing(2, true), Swing(3, false)}, "_DHU__", 1.f},
        {"an aim that is not a number is no push", {Aim(1, std::nanf("")), Swing(2, true), Swing(3, false)}, "_DHU__", 0.f},
        {"a release with no press does nothing", {Swing(2, false)}, "______", 0.f},
        {"a second press while held is one touch", {Swing(2, true), Swing(3, true), Swing(4, false)}, "_DHHU_", 0.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneContext ctx;
        ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
        // With a width of 1000 the middle is x = 500, and the height of 2000 scales the anchor's
        // share of the screen.
        ctx.engine().SetScreenSize(1000, 2000);
        ControlScript script;
        script.steps = c.steps;
        ctx.driver().AddSource(&script);
        // Taken from the driver and not written out, so the expected positions follow the layout
        // in use.
        const ControlLayout layout = ctx.driver().loop().input().controlLayout();
        std::string frames;
        // One position per frame under the same index as the letter in frames; z is unused.
        std::vector<Vector3> at;
        for (int i = 0; i < 6; ++i) {
            ctx.Step();
            const PointerInput& p = ctx.engine().pointer();
            frames += p.down ? 'D' : p.up ? 'U' : p.held ? 'H' : '_';
            at.push_back({p.x, p.y, 0.f});
        }
        EXPECT_EQ(frames, c.frames);
        const auto down = frames.find('D');
        // The row whose swing is only released has no touch, so there are no positions to check.
        if (down == std::string::npos) continue;
        // The press lands on the anchor whatever the aim; the aim first counts at the swipe's end.
        EXPECT_FLOAT_EQ(at[down].x, 500.f);
        EXPECT_FLOAT_EQ(at[down].y, 2000.f * layout.anchorY);
        const auto up = frames.find('U');
        ASSERT_NE(up, std::string::npos);
        // The swipe's end, held on the frame before the release and where it is released.
        for (auto f : {up - 1, up}) {
            // For half left this is 500 − 0.5 × travel. Aims of 7 and 1 both expect one full
            // travel, and an aim that isn't a number expects none.
            EXPECT_FLOAT_EQ(at[f].x, 500.f + c.swipeX * layout.travel) << f;
            EXPECT_FLOAT_EQ(at[f].y, 2000.f * layout.anchorY + layout.rise) << f;
        }
        ctx.driver().RemoveSource(&script);
    }
}

TEST(DriverControls, TheControlsAndTheMouseDoNotTakeThePointerFromEachOther) {
    SceneContext ctx;
    ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
    ctx.engine().SetScreenSize(1000, 2000);
    ControlScript script;
    // The mouse holds from frame 2 to 5; a swing pressed meanwhile is dropped.
    // Then a swing holds from 8; the mouse's press and move wait until it is over.
    script.steps = {Mouse(2, PointerEvent::Down, 10, 10), Swing(3, true), Swing(4, false), Mouse(5, PointerEvent::Up, 10, 10),
                    Swing(8, true), Mouse(9, PointerEvent::Down, 20, 20), Mouse(9, PointerEvent::Move, 30, 30),
                    Swing(10, false), Mouse(14, PointerEvent::Up, 30, 30)};
    ctx.driver().AddSource(&script);
    std::string frames;
    float lastX = 0.f;
    for (int i = 0; i < 15; ++i) {
        ctx.Step();
        const PointerInput& p = ctx.engine().pointer();
        frames += p.down ? 'D' : p.up ? 'U' : p.held ? 'H' : '_';
        // Index 13 is frame 14, where the mouse lets go.
        if (i == 13) lastX = p.x;
    }
    // Frames 2 to 5 are the mouse's, with no trace of the swing from frame 3. The swing takes 8 to
    // 11, its release on 10 showing one frame later. The mouse's press and move from frame 9 then
    // follow on 12 and 13, and its release on 14 is on time.
    EXPECT_EQ(frames, "_DHHU__DHHUDHU_");
    EXPECT_FLOAT_EQ(lastX, 30.f);  // the mouse's own drag, after the swing
    ctx.driver().RemoveSource(&script);
}

namespace {
class PauseCount : public Component {
    ENG_COMPONENT(PauseCount)
public:
    int pauses = 0;
    // Registers the call under the name that the button's onClick entry uses in the scene, which
    // is how a click finds it.
    void OnCreate() override { RegisterCall("Pause", [this] { ++pauses; }); }
};
}  // namespace

TEST(DriverControls, PausePressesTheGamesPauseButtonWithoutTouching) {
    SceneContext ctx;
    ctx.UseGamePresentation();
    // The scene refers to PauseCount by its type name, so the type is registered before the scene
    // is loaded.
    ctx.engine().registry().Register<PauseCount>();
    ASSERT_TRUE(ctx.LoadScene("Pausing", R"({"objects": [{"name": "Manager", "components": [{"type": "PauseCount"}]},
      {"name": "Pause button", "components": [{"type": "Button", "onClick": [{"target": "Manager", "call": "Pause"}]}]}]})"))
        << ctx.engine().lastError();
    ControlScript script;
    // A single control event on frame 2, with the pressed flag and the value left at their
    // defaults.
    script.steps = {{2, true, {ControlEvent::Pause}, {}}};
    ctx.driver().AddSource(&script);
    std::string frames;
    for (int i = 0; i < 3; ++i) {
        ctx.Step();
        frames += ctx.engine().pointer().held ? 'H' : '_';
    }
    // One pause event makes one call, and the button's click count below shows that the call came
    // by way of the button.
    EXPECT_EQ(ctx.engine().Find("Manager")->GetComponent<PauseCount>()->pauses, 1);
    EXPECT_EQ(ctx.engine().Find("Pause button")->GetComponent<Button>()->clickCount(), 1);
    // The pointer was not held on any of the three frames, so the click did not come from a
    // simulated touch.
    EXPECT_EQ(frames, "___");
    ctx.driver().RemoveSource(&script);
}
