// The depth limit on outside JSON, and every reader of outside files keeping to it.
#include <gtest/gtest.h>

#include "platform/backend/headless/headless.h"
#include "platform/base/json_depth.h"
#include "platform/core/field_file.h"
#include "shell/settings.h"
#include "support/scene_context.h"
#include "support/text.h"

using namespace eng;
using testing_support::SceneContext;

namespace {
// `levels` arrays inside each other around `core`.
std::string Nested(int levels, const std::string& core = "1") {
    return std::string(static_cast<std::size_t>(levels), '[') + core + std::string(static_cast<std::size_t>(levels), ']');
}
// A scene whose one object carries a field nested `levels` deep: deeper than any game file.
std::string DeepScene(int levels) {
    return R"({"objects": [{"name": "A", "components": [{"type": "DemoSpinner", "degreesPerSecond": )" +
           Nested(levels) + "}]}]}";
}
}  // namespace

using testing_support::Says;

TEST(JsonDepth, CountsBracketsOutsideStrings) {
    struct Case {
        std::string text;
        int depth;
    } cases[] = {
        {"42", 0},
        {"[]", 1},
        {R"({"a": [1, {"b": 2}]})", 3},
        {R"(["[[[[", "{{"])", 1},          // brackets in strings do not count
        {R"(["\"[[", "\\", [2]])", 2},     // nor do escaped quotes end a string
        {"]]]][1]", 1},                    // stray closers do not go below zero
        {Nested(64), 64},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNestingDepth(c.text), c.depth) << c.text;
    // Counting stops just past the limit, so a huge file costs no more than it must.
    EXPECT_EQ(JsonNestingDepth(Nested(100000), 64), 65);
}

TEST(JsonDepth, ParseAcceptsTheLimitAndRefusesOneMore) {
    nlohmann::json doc;
    std::string problem;
    EXPECT_TRUE(ParseOutsideJson(Nested(kMaxJsonDepth), doc, problem)) << problem;
    nlohmann::json untouched = "kept";
    EXPECT_FALSE(ParseOutsideJson(Nested(kMaxJsonDepth + 1), untouched, problem));
    EXPECT_EQ(problem, "nested deeper than 64 levels");
    EXPECT_EQ(untouched, "kept");
    // A number beyond any double is bad JSON, not an exception.
    EXPECT_FALSE(ParseOutsideJson("[1e400]", untouched, problem));
    EXPECT_NE(problem.find("not valid JSON"), std::string::npos) << problem;
}

// Every file reader refuses a file nested 12,000 levels deep with one message
// instead of running out of stack.
TEST(JsonDepth, EveryFileReaderRefusesADeepFile) {
    const int deep = 12000;
    SceneContext ctx;
    EXPECT_FALSE(ctx.LoadScene("Deep", DeepScene(deep)));
    EXPECT_NE(ctx.engine().lastError().find("Deep.json: nested deeper than 64 levels"), std::string::npos)
        << ctx.engine().lastError();

    ctx.WriteResource("Deep template", R"({"object": {"name": "T", "children": )" + Nested(deep, "") + "}}");
    EXPECT_EQ(ctx.engine().resources().LoadTemplate("Deep template"), nullptr);
    EXPECT_TRUE(Says(ctx.log(), LogLevel::Error, "Deep template.json: nested deeper than 64 levels"));

    ctx.WriteResource("Deep outfit", R"({"asset": "Outfit", "fields": {"x": )" + Nested(deep) + "}}");
    EXPECT_EQ(ctx.engine().resources().LoadAsset("Deep outfit", "Outfit"), nullptr);
    EXPECT_TRUE(Says(ctx.log(), LogLevel::Error, "Deep outfit.json: nested deeper than 64 levels"));

    ctx.dir().Write("assets/scenes/build.json", R"({"scenes": )" + Nested(deep, "\"Match\"") + "}");
    EXPECT_FALSE(ctx.engine().LoadBuildList());
    EXPECT_TRUE(Says(ctx.log(), LogLevel::Error, "build.json: nested deeper than 64 levels"));

    SceneObject* o = ctx.engine().CreateObject("SETTINGS");
    auto* settings = o->AddComponent<shell::Settings>();
    std::string error;
    std::string file = ctx.dir().Write("settings.json", R"({"sceneName": )" + Nested(deep, "\"Match\"") + "}");
    EXPECT_FALSE(shell::ApplySettingsFile(*settings, file, error));
    EXPECT_NE(error.find("settings.json: nested deeper than 64 levels"), std::string::npos) << error;
    EXPECT_FALSE(ApplyFieldText(Nested(deep), "answer", *settings, error));
    EXPECT_EQ(error, "answer: nested deeper than 64 levels");

    InputScript script;
    EXPECT_FALSE(script.Parse("{\"frame\": 1, \"down\": [1, 2]}\n" + Nested(deep) + "\n", "in.jsonl", error));
    EXPECT_EQ(error, "in.jsonl:2: nested deeper than 64 levels");
}
