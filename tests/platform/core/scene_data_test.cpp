// Bad data files: one message naming file, object path, component and field; nothing left behind.
#include <gtest/gtest.h>

#include "platform/core/fields.h"
#include "platform/core/registry.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Not a component, only a struct with its own Fields. The visitor goes into it, which is how a
// message can name a nested field such as "pairs[0].c".
struct Pair {
    int a = 0;
    std::string b;
    void Fields(FieldVisitor& f) {
        f("a", a);
        f("b", b);
    }
};

// Holds one member for each kind of value the loader is tested with: numbers, a bool, a vector, a
// colour, lists of plain values and of structs, and a link to another object.
class Typed : public Component {
    ENG_COMPONENT(Typed)
public:
    int count = 0;
    float speed = 0.f;
    bool flag = false;
    Vector3 spot;
    Color tint;
    std::vector<int> list;
    std::vector<Pair> pairs;
    Ref<Transform> target;
    // Each string is both the key in the JSON and the field name in error messages, so renaming
    // one breaks the scenes and the expected texts below.
    void Fields(FieldVisitor& f) override {
        f("count", count);
        f("speed", speed);
        f("flag", flag);
        f("spot", spot);
        f("tint", tint);
        f("list", list);
        f("pairs", pairs);
        f("target", target);
    }
};

// Its one field names a template by resource path, so loading a scene with a Holder also has to
// load and check that template.
class Holder : public Component {
    ENG_COMPONENT(Holder)
public:
    Template t;
    void Fields(FieldVisitor& f) override { f("t", t); }
};

// The expected message starts with a space because the file name before it ends in a colon:
// "Bad.json:" and then " object ...".
struct BadCase {
    const char* what;
    const char* components;  // the component list of object "Root/Kid"
    const char* message;     // the whole expected message after the file name
};

// Each entry has a single fault, since the whole message is compared. A fraction is refused for a
// whole number rather than cut off, list positions count from 0 (the "x" in [1, "x"] is list[1]),
// and "#12345" has five digits where six or eight are needed. An unknown component type gives a
// message without a field part.
const BadCase kBad[] = {
    {"unknown field", R"([{"type": "Typed", "cuont": 1}])",
     R"( object "Root/Kid", component "Typed", field "cuont": unknown field)"},
    {"wrong type", R"([{"type": "Typed", "count": "three"}])",
     R"( object "Root/Kid", component "Typed", field "count": expected a whole number, got string)"},
    {"float for int", R"([{"type": "Typed", "count": 1.5}])",
     R"( object "Root/Kid", component "Typed", field "count": expected a whole number, got the number 1.5)"},
    {"short vector", R"([{"type": "Typed", "spot": [1, 2]}])",
     R"( object "Root/Kid", component "Typed", field "spot": expected a list of 3 numbers)"},
    {"bad colour", R"([{"type": "Typed", "tint": "#12345"}])",
     R"( object "Root/Kid", component "Typed", field "tint": expected a colour "#RRGGBB" or "#RRGGBBAA")"},
    {"bad list element", R"([{"type": "Typed", "list": [1, "x"]}])",
     R"( object "Root/Kid", component "Typed", field "list[1]": expected a whole number, got string)"},
    {"unknown field in a struct", R"([{"type": "Typed", "pairs": [{"a": 1, "c": 2}]}])",
     R"( object "Root/Kid", component "Typed", field "pairs[0].c": unknown field)"},
    {"broken reference", R"([{"type": "Typed", "target": "Root/Nobody"}])",
     R"( object "Root/Kid", component "Typed", field "target": no object at path "Root/Nobody")"},
    {"unknown component", R"([{"type": "Nope"}])", R"( object "Root/Kid", component "Nope": unknown component type)"},
    {"enabled not a bool", R"([{"type": "Typed", "enabled": 1}])",
     R"( object "Root/Kid", component "Typed", field "enabled": expected true or false)"},
};

class SceneDataTest : public ::testing::Test {
protected:
    // The type has to be known before a scene that uses it is loaded; otherwise the load ends with
    // "unknown component type".
    void SetUp() override { ctx.engine().registry().Register<Typed>(); }
    SceneContext ctx;
};

}  // namespace

TEST_F(SceneDataTest, EveryFieldKindBinds) {
    ASSERT_TRUE(ctx.LoadScene("S", R"({"objects": [{"name": "Root", "children": [{"name": "Kid", "components": [
        {"type": "Typed", "count": 3, "speed": 2.5, "flag": true, "spot": [1, 2, 3], "tint": "#FF000080",
         "list": [4, 5], "pairs": [{"a": 1, "b": "x"}], "target": "Root"}]}]}]})"));
    auto* t = ctx.engine().FindObjectOfType<Typed>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, 3);
    EXPECT_FLOAT_EQ(t->speed, 2.5f);
    EXPECT_TRUE(t->flag);
    EXPECT_EQ(t->spot, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(t->tint.r, 1.f);
    // The last two digits, 80 in hex, are the alpha: 128 of 255, about 0.502.
    EXPECT_NEAR(t->tint.a, 128.f / 255.f, 1e-6f);
    EXPECT_EQ(t->list, (std::vector<int>{4, 5}));
    // An ASSERT, because the next line indexes the list and must not run if it is empty.
    ASSERT_EQ(t->pairs.size(), 1u);
    EXPECT_EQ(t->pairs[0].b, "x");
    ASSERT_TRUE(t->target);
    // The link points from Kid up to its own parent, and a Ref<Transform> is filled from an object
    // path.
    EXPECT_EQ(t->target->gameObject().name(), "Root");
}

TEST_F(SceneDataTest, BadFilesGiveOneMessageAndLeaveTheRunningSceneAlone) {
    ASSERT_TRUE(ctx.LoadScene("Good", R"({"objects": [{"name": "Stays"}]})"));
    for (const BadCase& c : kBad) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so neither the last error nor leftover objects of one case
        // can affect the next.
        SceneContext fresh;
        fresh.engine().registry().Register<Typed>();
        ASSERT_TRUE(fresh.LoadScene("Good", R"({"objects": [{"name": "Stays"}]})"));
        // Taken after the good scene is loaded. The same number after the failed load shows that
        // no half-built Root or Kid stayed behind.
        std::size_t before = fresh.engine().objectCount();
        // The tail closes, in order, Kid, the children list, Root, the objects list and the file.
        std::string json = std::string(R"({"objects": [{"name": "Root", "children": [{"name": "Kid", "components": )") +
                           c.components + "}]}]}";
        EXPECT_FALSE(fresh.LoadScene("Bad", json));
        std::string file = fresh.engine().assetRoot() + "/scenes/Bad.json:";
        // Compared for equality, not searched, so a second message or any extra text fails the
        // case.
        EXPECT_EQ(fresh.engine().lastError(), file + c.message);
        EXPECT_EQ(fresh.engine().activeSceneName(), "Good");
        EXPECT_EQ(fresh.engine().objectCount(), before);
        EXPECT_NE(fresh.engine().Find("Stays"), nullptr);
    }
}

TEST_F(SceneDataTest, BrokenJsonAndMissingFilesAreReported) {
    // The text stops in the middle of an object. Only part of the message is looked for, so what
    // else it says may vary.
    EXPECT_FALSE(ctx.LoadScene("Broken", R"({"objects": [ {"name": )"));
    EXPECT_NE(ctx.engine().lastError().find("Broken.json: not valid JSON"), std::string::npos);

    SceneContext other;
    // Loads by name alone, without handing over any JSON, so there is no file to read in this new
    // context.
    EXPECT_FALSE(other.engine().LoadSceneNow("Missing"));
    EXPECT_NE(other.engine().lastError().find("Missing.json: cannot read the file"), std::string::npos);
}

TEST_F(SceneDataTest, TemplatesAreCheckedWhereTheyAreNamed) {
    ctx.engine().registry().Register<Holder>();
    // Written before the scene that names it, because the template is looked up while that scene
    // loads.
    ctx.WriteResource("Broken", R"({"object": {"name": "B", "components": [{"type": "Typed", "speed": "fast"}]}})");
    EXPECT_FALSE(ctx.LoadScene("S", R"({"objects": [{"name": "H", "components": [{"type": "Holder", "t": "Broken"}]}]})"));
    const std::string& msg = ctx.engine().lastError();
    // One message carries both places: the scene, object and field that name the template, and
    // below it the fault inside the template's own file.
    EXPECT_NE(msg.find("S.json: object \"H\", component \"Holder\", field \"t\""), std::string::npos) << msg;
    EXPECT_NE(msg.find("Broken.json: component \"Typed\", field \"speed\": expected a number"), std::string::npos) << msg;

    SceneContext other;
    other.engine().registry().Register<Holder>();
    EXPECT_FALSE(other.LoadScene("S", R"({"objects": [{"name": "H", "components": [{"type": "Holder", "t": "../../etc/x"}]}]})"));
    // A path that climbs out with ".." is answered as a template that does not exist, with the
    // path quoted as it was written.
    EXPECT_NE(other.engine().lastError().find("no template at resource path \"../../etc/x\""), std::string::npos);
}

// A name that is not a string, on a root or a child, in a scene or a template:
// one message with the path, never an exception out of the builder.
TEST(SceneData, NameThatIsNotAStringIsABadFileNotACrash) {
    // A plain TEST without the fixture: these files hold only names, so no component type has to
    // be registered.
    SceneContext ctx;
    EXPECT_FALSE(ctx.LoadScene("Root", R"({"objects": [{"name": 5}]})"));
    EXPECT_NE(ctx.engine().lastError().find("Root.json"), std::string::npos) << ctx.engine().lastError();
    EXPECT_NE(ctx.engine().lastError().find("name must be a string"), std::string::npos) << ctx.engine().lastError();

    SceneContext child;
    // Here the bad name is a list and sits one level down, so the check has to reach children as
    // well as roots.
    EXPECT_FALSE(child.LoadScene("Child", R"({"objects": [{"name": "A", "children": [{"name": [0.26, 1]}]}]})"));
    EXPECT_NE(child.engine().lastError().find("name must be a string"), std::string::npos)
        << child.engine().lastError();

    child.WriteResource("T", R"({"object": {"name": "T", "children": [{"name": {"x": 1}}]}})");
    // For a template the failure shows as a null pointer, even though the bad name is on a child
    // and not on the template's own root.
    EXPECT_EQ(child.engine().resources().LoadTemplate("T"), nullptr);
}
