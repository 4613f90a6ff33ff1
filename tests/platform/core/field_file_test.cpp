// Field files over a component's lists and groups (the settings file's
// localAdUnits): all of them laid over at once, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/field_file.h"
#include "shell/settings.h"
#include "support/scene_context.h"

namespace {

using testing_support::SceneContext;

// Lays JSON text over a live Settings component and checks it after the text is taken or refused.
// SetUp gives the component known lists, Apply passes the text on and leaves any message in error,
// and ExpectUntouched compares the component with that starting state. The refusal cases run one
// after another on the same component, so a case that left a change behind would also fail the
// ones after it.
class FieldFileLists : public ::testing::Test {
protected:
    void SetUp() override {
        shell::Settings::ResetForTests();
        settings = ctx.engine().CreateObject("SETTINGS")->AddComponent<shell::Settings>();
        // The 0.25 differs from the fillChance of 1 that a new element gets, so an element rebuilt
        // from defaults would not pass for the kept one.
        settings->localAdUnits = {{"kept", 2.f, 0.25f}};
        settings->installedPackages = {"com.kept"};
    }
    void TearDown() override { shell::Settings::ResetForTests(); }
    bool Apply(const std::string& text) { return eng::ApplyFieldText(text, "s.json", *settings, error); }
    void ExpectUntouched() {
        // Stops here on a wrong size, because the lines below index element 0. An ASSERT leaves
        // only this helper, so the calling test goes on to its next case.
        ASSERT_EQ(settings->localAdUnits.size(), 1u);
        EXPECT_EQ(settings->localAdUnits[0].unit, "kept");
        EXPECT_EQ(settings->localAdUnits[0].loadSeconds, 2.f);
        EXPECT_EQ(settings->localAdUnits[0].fillChance, 0.25f);
        EXPECT_EQ(settings->installedPackages, std::vector<std::string>{"com.kept"});
        // SetUp never sets adsTimer, so 45 is what a fresh component holds.
        EXPECT_EQ(settings->adsTimer, 45);
    }

    SceneContext ctx;
    shell::Settings* settings = nullptr;
    std::string error;
};

}  // namespace

TEST_F(FieldFileLists, AListTakesTheValuesLengthAndEveryElementsFields) {
    ASSERT_TRUE(Apply(R"({"localAdUnits": [{"unit": "a", "fillChance": 0.5}, {"unit": "b", "loadSeconds": 3}],
                          "installedPackages": ["x", "y"], "adsTimer": 10})"))
        << error;
    ASSERT_EQ(settings->localAdUnits.size(), 2u);
    EXPECT_EQ(settings->localAdUnits[0].unit, "a");
    EXPECT_EQ(settings->localAdUnits[0].fillChance, 0.5f);
    EXPECT_EQ(settings->localAdUnits[1].unit, "b");
    EXPECT_EQ(settings->localAdUnits[1].loadSeconds, 3.f);
    // The text gives "b" no fillChance, so the element added by growing the list from one to two
    // shows its default.
    EXPECT_EQ(settings->localAdUnits[1].fillChance, 1.f);
    EXPECT_EQ(settings->installedPackages, (std::vector<std::string>{"x", "y"}));
    // An empty list is a value like any other: it shrinks the field to nothing and does not mean
    // "leave as is".
    ASSERT_TRUE(Apply(R"({"localAdUnits": [], "installedPackages": []})")) << error;
    EXPECT_TRUE(settings->localAdUnits.empty());
    EXPECT_TRUE(settings->installedPackages.empty());
}

TEST_F(FieldFileLists, ARefusedFileLeavesEveryListAsItWas) {
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        // The lists grow before the bad value is found; they are sized back.
        {R"({"installedPackages": ["a", "b", "c"], "localAdUnits": [{"unit": "a"}, {"unit": "b"}, {"fillChance": "x"}]})",
         "s.json: Settings field \"localAdUnits[2].fillChance\": expected a number, got string"},
        {R"({"localAdUnits": [{"unit": "a"}, {"unit": "b"}], "adsTimer": "soon"})",
         "s.json: Settings field \"adsTimer\": expected a whole number, got string"},
        {R"({"localAdUnits": [{"unit": "a", "colour": 1}]})",
         "s.json: Settings has no field \"localAdUnits[0].colour\""},
        {R"({"localAdUnits": 3})", "s.json: Settings field \"localAdUnits\": expected a list, got the number 3"},
        {R"({"localAdUnits": [3]})",
         "s.json: Settings field \"localAdUnits[0]\": expected an object of field names and values, got the number 3"},
        {R"({"installedPackages": ["a", 7]})",
         "s.json: Settings field \"installedPackages[1]\": expected a string, got the number 7"},
    };
    for (const Case& c : cases) {
        // Names the text in any failure, including those reported from inside ExpectUntouched. In
        // the second case the list itself is valid and only adsTimer is wrong, yet the list must
        // still hold its old single element.
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(Apply(c.text));
        EXPECT_EQ(error, c.says);
        ExpectUntouched();
    }
}
