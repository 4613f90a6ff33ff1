// The small demo scene, kept as a test fixture: a scene of our own running on the
// engine alone, counted in the preference store and repeating by seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/demo_fixture.h"
#include "support/scene_context.h"

using namespace testing_support;

namespace {

std::string DemoJson() {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "support" / "Demo.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The hop lines of three seconds of the demo under `seed`.
std::vector<std::string> Hops(std::uint64_t seed, const std::string& db, int& runs) {
    SceneContext ctx;
    RegisterDemoComponents(ctx.engine().registry());
    EXPECT_TRUE(ctx.engine().prefs().Open(db));
    ctx.engine().random().Seed(seed);
    EXPECT_TRUE(ctx.LoadScene("Demo", DemoJson())) << ctx.engine().lastError();
    ctx.Simulate(3.2);
    std::vector<std::string> hops;
    for (const auto& l : ctx.log().lines())
        if (l.text.rfind("hop ", 0) == 0) hops.push_back(l.text);
    runs = ctx.engine().prefs().GetInt("Demo runs");
    return hops;
}

}  // namespace

TEST(DemoScene, RunsAreCountedAndASeedRepeatsItsHops) {
    TempDir dir;
    const std::string db = (dir.path() / "prefs.db").string();
    int runs = 0;
    std::vector<std::string> a = Hops(11, db, runs);
    EXPECT_EQ(runs, 1);
    std::vector<std::string> b = Hops(11, db, runs);
    EXPECT_EQ(runs, 2);
    std::vector<std::string> c = Hops(12, db, runs);
    ASSERT_EQ(a.size(), 2u);  // every 1.5 s
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}
