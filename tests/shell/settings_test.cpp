// The build settings: defaults, properties, the restricted-unit fall-back, the
// cached Instance and the override file.
#include "shell/settings.h"
#include "platform/core/class_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scene_context.h"

using shell::Settings;
using testing_support::SceneContext;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The cached instance and the override file are set through static calls and belong to no
    // single engine, so they are reset on both sides of each test.
    void SetUp() override { eng::ResetAll(); }
    void TearDown() override { eng::ResetAll(); }

    // The text is pasted straight after the component's type, so it must be empty or begin with a
    // comma: `, "adsTimer": 30` gives `{"type": "Settings", "adsTimer": 30}`.
    bool LoadBoot(const std::string& settingsFields) {
        return ctx.LoadScene("Boot", R"({"objects": [{"name": "SETTINGS", "components": [{"type": "Settings")" +
                                         settingsFields + "}]}]}");
    }

    SceneContext ctx;
};

// Every value a reader sees, for checking that nothing moved.
std::vector<std::string> Snapshot(const Settings& s) {
    // Values are read through the properties, so an empty restricted ID appears here as its normal
    // one. Turning the number and the flag into text lets two snapshots be compared with a single
    // ==.
    return {s.URLPrivacy(),
            s.SceneName(),
            s.AdsSdkKey(),
            s.AdNetworkAndroidID(),
            s.AdsBANNER_ID(),
            s.AdsINTER_ID(),
            s.AdsRW_ID(),
            s.AdsBANNER_LIMIT_ID(),
            s.AdsINTER_LIMIT_ID(),
            s.AdsRW_LIMIT_ID(),
            s.GameName(),
            std::to_string(s.AdsTimer()),
            s.CoffeeBreakNoMt() ? "true" : "false"};
}

TEST_F(SettingsTest, DefaultsOfAFreshComponent) {
    ASSERT_TRUE(LoadBoot(""));
    Settings* s = Settings::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->AdsTimer(), 45);
    EXPECT_TRUE(s->CoffeeBreakNoMt());
    EXPECT_FALSE(s->URLPrivacy().empty());
    // The raw fields are read here, not the properties, because a restricted ID's property can
    // return another field's value and would not prove its own field empty.
    for (const std::string* v :
         {&s->sceneName, &s->adsSdkKey, &s->adNetworkAndroidID, &s->adsBANNER_ID, &s->adsINTER_ID, &s->adsRW_ID,
          &s->adsBANNER_LIMIT_ID, &s->adsINTER_LIMIT_ID, &s->adsRW_LIMIT_ID, &s->gameName})
        EXPECT_EQ(*v, "");
}

TEST_F(SettingsTest, PropertiesReadTheirOwnFieldFromSceneData) {
    // Each row pairs a field's name in the scene data with the getter that must return it. The
    // restricted IDs get values of their own, so their fall-back does not come into play.
    struct Case {
        const char* field;
        const std::string& (Settings::*property)() const;
    } cases[] = {
        {"urlPrivacy", &Settings::URLPrivacy},
        {"sceneName", &Settings::SceneName},
        {"adsSdkKey", &Settings::AdsSdkKey},
        {"adNetworkAndroidID", &Settings::AdNetworkAndroidID},
        {"adsBANNER_ID", &Settings::AdsBANNER_ID},
        {"adsINTER_ID", &Settings::AdsINTER_ID},
        {"adsRW_ID", &Settings::AdsRW_ID},
        {"adsBANNER_LIMIT_ID", &Settings::AdsBANNER_LIMIT_ID},
        {"adsINTER_LIMIT_ID", &Settings::AdsINTER_LIMIT_ID},
        {"adsRW_LIMIT_ID", &Settings::AdsRW_LIMIT_ID},
        {"gameName", &Settings::GameName},
    };
    std::string fields;
    // Every value contains its field's name, so a getter wired to the wrong field returns the
    // wrong text. For gameName this adds `, "gameName": "value of gameName"`, with the leading
    // comma that LoadBoot needs.
    for (const Case& c : cases) fields += std::string(", \"") + c.field + "\": \"value of " + c.field + "\"";
    // 30 and false differ from the defaults of 45 and true, so a field that was never read would
    // show.
    ASSERT_TRUE(LoadBoot(fields + R"(, "adsTimer": 30, "coffeeBreakNoMt": false)")) << ctx.engine().lastError();
    Settings* s = Settings::Instance();
    ASSERT_NE(s, nullptr);
    for (const Case& c : cases) EXPECT_EQ((s->*c.property)(), std::string("value of ") + c.field);
    EXPECT_EQ(s->AdsTimer(), 30);
    EXPECT_FALSE(s->CoffeeBreakNoMt());
}

TEST_F(SettingsTest, RestrictedUnitsFallBackToTheNormalOnes) {
    // Member pointers let one loop body check all three kinds of unit: it sets the two raw fields
    // and reads the result through the restricted property.
    struct Unit {
        const char* what;
        std::string Settings::*limit;
        std::string Settings::*normal;
        const std::string& (Settings::*property)() const;
    } units[] = {
        {"banner", &Settings::adsBANNER_LIMIT_ID, &Settings::adsBANNER_ID, &Settings::AdsBANNER_LIMIT_ID},
        {"interstitial", &Settings::adsINTER_LIMIT_ID, &Settings::adsINTER_ID, &Settings::AdsINTER_LIMIT_ID},
        {"rewarded", &Settings::adsRW_LIMIT_ID, &Settings::adsRW_ID, &Settings::AdsRW_LIMIT_ID},
    };
    // The normal ID is used only when the restricted one is empty. "limited" therefore wins even
    // with no normal ID beside it, and two empty IDs give an empty string.
    struct Ids {
        const char* limit;
        const char* normal;
        const char* expected;
    } ids[] = {{"", "normal", "normal"}, {"limited", "normal", "limited"}, {"limited", "", "limited"}, {"", "", ""}};
    for (const Unit& u : units)
        for (const Ids& i : ids) {
            SCOPED_TRACE(std::string(u.what) + " limit \"" + i.limit + "\" normal \"" + i.normal + "\"");
            // A new component for each pair keeps IDs from an earlier case out. It is attached to
            // no object, as only its own fields and getters are used.
            Settings s;
            s.*u.limit = i.limit;
            s.*u.normal = i.normal;
            EXPECT_EQ((s.*u.property)(), i.expected);
        }
}

TEST_F(SettingsTest, InstanceIsFoundOnceAndCached) {
    EXPECT_EQ(Settings::Instance(), nullptr);  // nothing to find yet, and nothing cached
    ASSERT_TRUE(LoadBoot(R"(, "sceneName": "Match")"));
    // The null answer above must not stick: this call has to search again now that the scene holds
    // the component.
    Settings* first = Settings::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->SceneName(), "Match");

    // Neither a renamed object nor a newer "SETTINGS" makes it look again.
    first->gameObject().SetName("Renamed");
    ctx.engine().CreateObject("SETTINGS")->AddComponent<Settings>();
    EXPECT_EQ(Settings::Instance(), first);
}

TEST_F(SettingsTest, ObjectWithoutTheComponentGivesNoInstance) {
    // The object has the expected name but no Settings on it; the lookup must answer null and not
    // add a component.
    ASSERT_TRUE(ctx.LoadScene("Boot", R"({"objects": [{"name": "SETTINGS"}]})"));
    EXPECT_EQ(Settings::Instance(), nullptr);
}

// --- the override file

TEST_F(SettingsTest, OverrideFileSetsTheNamedFieldsOnly) {
    Settings s;
    // The file does not mention gameName, so this value has to survive the call.
    s.gameName = "slug";
    std::string file = ctx.dir().Write(
        "build.json", R"({"sceneName": "Match", "adsINTER_ID": "abc", "adsTimer": 30, "coffeeBreakNoMt": false})");
    // The message starts out non-empty to show that a successful call clears it.
    std::string error = "stale";
    ASSERT_TRUE(shell::ApplySettingsFile(s, file, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.SceneName(), "Match");
    EXPECT_EQ(s.AdsINTER_ID(), "abc");
    // The file sets only the normal interstitial ID, so the restricted property falls back to the
    // value just applied.
    EXPECT_EQ(s.AdsINTER_LIMIT_ID(), "abc");
    EXPECT_EQ(s.AdsTimer(), 30);
    EXPECT_FALSE(s.CoffeeBreakNoMt());
    EXPECT_EQ(s.GameName(), "slug");
}

TEST_F(SettingsTest, BadOverrideFileIsRefusedWithOneMessageAndChangesNothing) {
    // The first two rows put a valid sceneName ahead of the bad field, so applying fields one at a
    // time until an error would leave a change behind. 3000000000 is a whole number but lies above
    // 2147483647, the top of a 32-bit int.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"sceneName": "Match", "adsTimerr": 30})", "Settings has no field \"adsTimerr\""},
        {R"({"sceneName": "Match", "adsTimer": "30"})",
         "Settings field \"adsTimer\": expected a whole number, got string"},
        {R"({"adsTimer": 2.5})", "expected a whole number, got the number 2.5"},
        {R"({"adsTimer": 3000000000})", "field \"adsTimer\": the number 3000000000 is out of range"},
        {R"({"coffeeBreakNoMt": 1})", "field \"coffeeBreakNoMt\": expected true or false, got the number 1"},
        {R"({"sceneName": null})", "field \"sceneName\": expected a string, got null"},
        {R"(["sceneName", "Match"])", "expected an object of field names and values"},
        {R"({"sceneName": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Settings s;
        // Neither value is a default, so resetting the component on failure would show up as a
        // change just as a partly applied file would.
        s.sceneName = "Boot next";
        s.adsTimer = 12;
        const std::vector<std::string> before = Snapshot(s);
        std::string file = ctx.dir().Write("bad.json", c.text);
        std::string error;
        EXPECT_FALSE(shell::ApplySettingsFile(s, file, error));
        // rfind with position 0 can match only at the very start, which makes this a test for a
        // prefix.
        EXPECT_EQ(error.rfind(file, 0), 0u) << error;  // names the file first
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(Snapshot(s), before);
    }
}

TEST_F(SettingsTest, MissingOverrideFileIsReported) {
    Settings s;
    std::string error;
    // Nothing writes this file, so the path is valid but there is nothing to read.
    std::string file = (ctx.dir().path() / "none.json").string();
    EXPECT_FALSE(shell::ApplySettingsFile(s, file, error));
    EXPECT_NE(error.find("cannot read the file"), std::string::npos) << error;
}

TEST_F(SettingsTest, OverrideFileWinsOverSceneDataOnCreation) {
    // The file is set before the scene loads because it takes effect as the component is created.
    // "Match" must then replace the scene's "Demo", while adsRW_ID, which the file leaves out,
    // keeps the scene's "rw".
    Settings::SetOverrideFile(ctx.dir().Write("build.json", R"({"sceneName": "Match", "gameName": "tennis"})"));
    ASSERT_TRUE(LoadBoot(R"(, "sceneName": "Demo", "adsRW_ID": "rw")"));
    EXPECT_FALSE(ctx.engine().failed());
    Settings* s = Settings::Instance();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SceneName(), "Match");
    EXPECT_EQ(s->GameName(), "tennis");
    EXPECT_EQ(s->AdsRW_ID(), "rw");
}

TEST_F(SettingsTest, BadOverrideFileStopsTheRunWithItsMessage) {
    Settings::SetOverrideFile(ctx.dir().Write("build.json", R"({"scene": "Match"})"));
    // The load's own result is left unchecked; what counts is that the engine is marked as failed
    // and its last error carries the settings message.
    LoadBoot("");
    EXPECT_TRUE(ctx.engine().failed());
    EXPECT_NE(ctx.engine().lastError().find("Settings has no field \"scene\""), std::string::npos)
        << ctx.engine().lastError();
}

}  // namespace
