// The advert pause flags on the boot scene's Loader.
#include "shell/loader.h"
#include "platform/core/class_state.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scene_context.h"

using shell::Loader;
using testing_support::SceneContext;

namespace {

// The loader is disabled: only its flags are tried here, not the boot it would run.
const char* kWithPanel = R"({"objects": [
    {"name": "Loader", "components": [{"type": "Loader", "enabled": false, "menuAppResume": "Resume panel"}]},
    {"name": "Resume panel"}
]})";
const char* kWithoutPanel = R"({"objects": [{"name": "Loader", "components": [{"type": "Loader", "enabled": false}]}]})";

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { eng::ResetAll(); }
    void TearDown() override { eng::ResetAll(); }
    int Resumes() { return ctx.log().Count("ADS RESUME"); }
    SceneContext ctx;
};

TEST_F(LoaderTest, CreationHidesThePanelAndTakesItForTheResumeRule) {
    Loader::SetAdsStatic();
    ASSERT_TRUE(ctx.LoadScene("Boot", kWithPanel)) << ctx.engine().lastError();
    eng::SceneObject* panel = ctx.engine().Find("Loader")->GetComponent<Loader>()->menuAppResume.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->name(), "Resume panel");
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(Loader::menuAppResumeStatic.get(), panel);
    EXPECT_TRUE(Loader::isAppResume);
    EXPECT_FALSE(Loader::isAds);

    Loader::MenuAppResume();
    EXPECT_TRUE(panel->activeSelf());
}

TEST_F(LoaderTest, WithoutAPanelTheResumeRuleStaysOffUntilALoaderHasOne) {
    Loader::SetAdsStatic();
    ASSERT_TRUE(ctx.LoadScene("Boot", kWithoutPanel));
    EXPECT_FALSE(Loader::isAppResume);
    EXPECT_FALSE(Loader::isAds);
    Loader::MenuAppResume();  // nothing to show, nothing to break

    ASSERT_TRUE(ctx.LoadScene("Boot", kWithPanel));
    EXPECT_TRUE(Loader::isAppResume);
    // The boot scene again, this time without a panel: the rule stays on.
    ASSERT_TRUE(ctx.LoadScene("Boot", kWithoutPanel));
    EXPECT_TRUE(Loader::isAppResume);
}

TEST_F(LoaderTest, TwoLoadsHalfASecondApartResumeTwiceAndClearTheFlagAtTheFirst) {
    ASSERT_TRUE(ctx.LoadScene("Boot", kWithoutPanel));
    Loader::SetAdsStatic();  // a full-screen advert was asked for
    Loader::ResumeAdsStatic();
    ctx.Simulate(0.5);
    EXPECT_TRUE(Loader::isAds);
    EXPECT_EQ(Resumes(), 0);

    Loader::ResumeAdsStatic();
    ctx.Simulate(0.4);  // 0.9 s after the first load
    EXPECT_TRUE(Loader::isAds);
    EXPECT_EQ(Resumes(), 0);
    ctx.Simulate(0.2);  // 1.1 s
    EXPECT_FALSE(Loader::isAds);
    EXPECT_EQ(Resumes(), 1);

    Loader::SetAdsStatic();  // the next request, before the second resume is due
    ctx.Simulate(0.5);       // 1.6 s
    EXPECT_EQ(Resumes(), 2);
    EXPECT_FALSE(Loader::isAds);
}

TEST_F(LoaderTest, PausedGameHoldsTheFlag) {
    ASSERT_TRUE(ctx.LoadScene("Boot", kWithoutPanel));
    Loader::SetAdsStatic();
    Loader::ResumeAdsStatic();
    ctx.engine().SetTimeScale(0.f);
    ctx.Simulate(2.0);
    EXPECT_TRUE(Loader::isAds);
    EXPECT_EQ(Resumes(), 0);
    ctx.engine().SetTimeScale(1.f);
    ctx.Simulate(1.1);
    EXPECT_FALSE(Loader::isAds);
    EXPECT_EQ(Resumes(), 1);
}

TEST_F(LoaderTest, ResumeWithoutALoaderObjectWarnsAndLeavesTheFlag) {
    ASSERT_TRUE(ctx.LoadScene("Other", R"({"objects": [{"name": "Loader"}]})"));
    Loader::SetAdsStatic();
    Loader::ResumeAdsStatic();
    ctx.Simulate(1.5);
    EXPECT_TRUE(Loader::isAds);
    EXPECT_EQ(Resumes(), 0);
    EXPECT_TRUE(ctx.log().Contains(eng::LogLevel::Warning,
                                   "Loader: no object \"Loader\" with a Loader, advert flag left as it is"));
}

}  // namespace
