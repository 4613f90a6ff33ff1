// The one path from a front end's raw input to the engine: pointer events become
// down, held and up the same way for the headless script, the window and the
// simulated player; the window's network reachability comes from the routing table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/driver.h"
#include "platform/network_route.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// What the engine's pointer read on each frame: '_' up, 'D' went down, 'H' held, 'U' came up.
std::string Frames(SceneContext& ctx, int frames) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        ctx.Step();
        const PointerInput& p = ctx.engine().pointer();
        out += p.down ? 'D' : p.up ? 'U' : p.held ? 'H' : '_';
    }
    return out;
}

}  // namespace

TEST(DriverInput, PointerEventsBecomeDownHeldAndUpOneChangePerFrame) {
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
        SceneContext ctx;
        ASSERT_TRUE(ctx.LoadScene("Empty", R"({"objects": []})"));
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.Parse(c.script, "in.jsonl", error)) << error;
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
    EXPECT_FALSE(ctx.engine().pointer().held);
    EXPECT_EQ(ctx.engine().pointer().x, 30.f);
    EXPECT_EQ(ctx.engine().pointer().y, 40.f);

    // A source that knows only the pointer's state (the simulated player) goes the same way.
    struct Thumb : InputSource {
        bool held = false;
        void BeforeFrame(DriverInput& in) override { in.PointerState(held, 50.f, 60.f); }
    } thumb;
    ctx.driver().AddSource(&thumb);
    EXPECT_EQ(Frames(ctx, 1), "_");
    thumb.held = true;
    EXPECT_EQ(Frames(ctx, 2), "DH");
    thumb.held = false;
    EXPECT_EQ(Frames(ctx, 2), "U_");
    ctx.driver().RemoveSource(&thumb);
}

TEST(NetworkRoute, ADefaultRouteThatIsUpAndNotLoopbackCounts) {
    const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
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
    for (const auto& c : v4) EXPECT_EQ(HasDefaultRouteV4(c.table), c.reachable) << c.what;

    const std::string zero(32, '0');
    const std::string v6up = zero + " 00 " + zero + " 00 fd000000000000000000000000000001 00000400 00000002 00000000 00000003 eth0\n";
    const std::string v6net = "fd000000000000000000000000000000 40 " + zero + " 00 " + zero +
                              " 00000100 00000001 00000000 00000001 eth0\n";
    const std::string v6lo = zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200 lo\n";
    EXPECT_TRUE(HasDefaultRouteV6(v6net + v6up));
    EXPECT_FALSE(HasDefaultRouteV6(v6net));
    EXPECT_FALSE(HasDefaultRouteV6(v6lo));
}
