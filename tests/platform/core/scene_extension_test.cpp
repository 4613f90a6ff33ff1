// Scenes that extend scenes: a file names its base and states only what it removes,
// adds and overrides; bad targets are reported with file, object path, component and field.
#include <gtest/gtest.h>

#include "platform/core/fields.h"
#include "platform/core/registry.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Two plain values, so a test can override one and see the other keep its base value, and a link,
// so it can see what happens when the linked object is moved to, added or removed.
class Gauge : public Component {
    ENG_COMPONENT(Gauge)
public:
    int count = 0;
    float speed = 0.f;
    Ref<Transform> target;
    void Fields(FieldVisitor& f) override {
        f("count", count);
        f("speed", speed);
        f("target", target);
    }
};

// Court with a Net child, a Coach pointing at the net, and a Stand holding two gauges.
const char* kBase = R"({"objects": [
    {"name": "Court", "children": [{"name": "Net", "position": [0, 1, 0],
                                    "components": [{"type": "Gauge", "count": 1, "speed": 2}]}]},
    {"name": "Coach", "components": [{"type": "Gauge", "count": 7, "target": "Court/Net"}]},
    {"name": "Stand", "components": [{"type": "Gauge", "count": 10}, {"type": "Gauge", "count": 20}]}
]})";

class SceneExtensionTest : public ::testing::Test {
protected:
    // Base is only written here, not loaded. Each test loads a scene that extends it, and the
    // Gauge type must be registered before that.
    void SetUp() override {
        ctx.engine().registry().Register<Gauge>();
        ctx.WriteScene("Base", kBase);
    }
    // Gives null both when the path leads nowhere and when the object has no Gauge. On an object
    // with several it gives the first in file order, so on Stand the one with count 10.
    Gauge* GaugeOn(const char* path) {
        SceneObject* o = ctx.engine().Find(path);
        return o ? o->GetComponent<Gauge>() : nullptr;
    }
    // Goes through every Transform and keeps those without a parent, so children such as Net are
    // left out. The order is the one the engine's search returns, and the test of "before" relies
    // on it.
    std::vector<std::string> RootNames() {
        std::vector<std::string> names;
        for (Transform* t : ctx.engine().FindObjectsOfType<Transform>(true))
            if (!t->parent()) names.push_back(t->gameObject().name());
        return names;
    }
    SceneContext ctx;
};

}  // namespace

TEST_F(SceneExtensionTest, OverridesChangeOnlyTheNamedFields) {
    // An override without "component" changes the object itself, here position and active. "index"
    // counts from 0, so 1 means Stand's second gauge, the one with 20.
    ASSERT_TRUE(ctx.LoadScene("Ext", R"({"extends": "Base", "override": [
        {"path": "Court/Net", "component": "Gauge", "fields": {"count": 5}},
        {"path": "Court/Net", "fields": {"position": [0, 2, 0], "active": false}},
        {"path": "Stand", "component": "Gauge", "index": 1, "fields": {"count": 21}},
        {"path": "Coach", "component": "Gauge", "fields": {"target": "Stand"}}
    ]})"))
        << ctx.engine().lastError();
    // The net is now inactive, so it is reached through its parent's transform; the test then does
    // not depend on how the engine's own Find treats inactive objects.
    Transform* netTransform = ctx.engine().Find("Court")->transform().Find("Net");
    ASSERT_NE(netTransform, nullptr);
    SceneObject* net = &netTransform->gameObject();
    EXPECT_FALSE(net->activeSelf());
    EXPECT_EQ(net->transform().localPosition(), (Vector3{0, 2, 0}));
    auto* g = net->GetComponent<Gauge>();
    EXPECT_EQ(g->count, 5);
    EXPECT_FLOAT_EQ(g->speed, 2.f);  // not named: the base's value
    std::vector<Gauge*> stand;
    ctx.engine().Find("Stand")->GetComponents(stand);
    ASSERT_EQ(stand.size(), 2u);
    // The first gauge keeps its 10: the index picked the second one only.
    EXPECT_EQ(stand[0]->count, 10);
    EXPECT_EQ(stand[1]->count, 21);
    // Asserted before the next line follows the link, which an empty one would not allow.
    ASSERT_TRUE(GaugeOn("Coach")->target);
    EXPECT_EQ(GaugeOn("Coach")->target->gameObject().name(), "Stand");
    // The base itself is untouched by its extension.
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Base"));
    // Back to 1 and not the 5 of the override, so merging did not write into the base's data.
    // Pointers taken above belong to the scene that was replaced.
    EXPECT_EQ(GaugeOn("Court/Net")->count, 1);
}

TEST_F(SceneExtensionTest, AddedObjectsGoWhereTheySayAndCanBeLinked) {
    // An added object without "parent" becomes a root, and "before" sets its place among its
    // siblings. The override links Coach to Mark, which exists only through "add", so links must
    // be resolved after the additions.
    ASSERT_TRUE(ctx.LoadScene("Ext", R"({"extends": "Base",
        "add": [
            {"before": "Stand", "object": {"name": "Ref", "components": [{"type": "Gauge", "target": "Court/Net"}]}},
            {"parent": "Court", "object": {"name": "Line", "children": [{"name": "Mark"}]}}
        ],
        "override": [{"path": "Coach", "component": "Gauge", "fields": {"target": "Court/Line/Mark"}}]
    })"))
        << ctx.engine().lastError();
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"Court", "Coach", "Ref", "Stand"}));
    ASSERT_NE(GaugeOn("Ref"), nullptr);
    // The other direction: an added object links to one that comes from the base.
    EXPECT_EQ(GaugeOn("Ref")->target->gameObject().name(), "Net");
    ASSERT_NE(ctx.engine().Find("Court/Line/Mark"), nullptr);
    EXPECT_EQ(GaugeOn("Coach")->target->gameObject().name(), "Mark");
}

TEST_F(SceneExtensionTest, RemovedObjectsAreGoneWithTheirChildren) {
    // Coach points at Court/Net in the base. Without the null here the load would fail, as the
    // case "a link left to a removed object" below shows.
    ASSERT_TRUE(ctx.LoadScene("Ext", R"({"extends": "Base", "remove": ["Stand", "Court/Net"],
        "override": [{"path": "Coach", "component": "Gauge", "fields": {"target": null}}]})"))
        << ctx.engine().lastError();
    EXPECT_EQ(ctx.engine().Find("Stand"), nullptr);
    EXPECT_EQ(ctx.engine().Find("Court/Net"), nullptr);
    EXPECT_NE(ctx.engine().Find("Court"), nullptr);
    // The base has four objects, Court, Net, Coach and Stand; two are removed, so Court and Coach
    // remain.
    EXPECT_EQ(ctx.engine().objectCount(), 2u);
    EXPECT_FALSE(GaugeOn("Coach")->target);
}

TEST_F(SceneExtensionTest, ExtensionsChain) {
    // Middle is written but never loaded by itself. It is read only because Top names it.
    ctx.WriteScene(
        "Middle",
        R"({"extends": "Base", "override": [{"path": "Coach", "component": "Gauge", "fields": {"count": 8}}]})");
    ASSERT_TRUE(ctx.LoadScene(
        "Top",
        R"({"extends": "Middle", "override": [{"path": "Court/Net", "component": "Gauge", "fields": {"count": 9}}]})"))
        << ctx.engine().lastError();
    // 7 in Base, 8 from Middle; Top says nothing about Coach, so the middle value stands.
    EXPECT_EQ(GaugeOn("Coach")->count, 8);
    // 1 in Base, untouched by Middle, 9 from Top.
    EXPECT_EQ(GaugeOn("Court/Net")->count, 9);
}

TEST_F(SceneExtensionTest, AChangedBaseAnywhereInTheChainIsWhatTheNextLoadShows) {
    ctx.WriteScene(
        "Middle",
        R"({"extends": "Base", "override": [{"path": "Coach", "component": "Gauge", "fields": {"count": 8}}]})");
    ctx.WriteScene("Top", R"({"extends": "Middle"})");
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Top")) << ctx.engine().lastError();
    EXPECT_EQ(GaugeOn("Coach")->count, 8);
    // Changes the live object only, so the next load has to overwrite it. GaugeOn is called anew
    // each time because a load replaces the objects.
    GaugeOn("Coach")->count = 99;
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Top"));
    EXPECT_EQ(GaugeOn("Coach")->count, 8) << "each load starts from the files";
    // The base at the end of the chain changes (another size, so it is seen at once).
    std::string changed = kBase;
    // The closing brace belongs to the search text: it matches only Stand's first gauge. If kBase
    // no longer held this text, find would give npos and replace would throw.
    const std::string ten = R"("count": 10})";
    changed.replace(changed.find(ten), ten.size(), R"("count": 1000})");
    ctx.WriteScene("Base", changed);
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Top")) << ctx.engine().lastError();
    EXPECT_EQ(ctx.engine().Find("Stand")->GetComponent<Gauge>()->count, 1000);
    // And the one in the middle.
    ctx.WriteScene(
        "Middle",
        R"({"extends": "Base", "override": [{"path": "Coach", "component": "Gauge", "fields": {"count": 18}}]})");
    ASSERT_TRUE(ctx.engine().LoadSceneNow("Top"));
    // Top itself was never rewritten, so the 18 can only come from reading Middle again.
    EXPECT_EQ(GaugeOn("Coach")->count, 18);
    // A base that turns bad stops the load and leaves the running scene.
    ctx.WriteScene("Base", R"({"objects": 5})");
    EXPECT_FALSE(ctx.engine().LoadSceneNow("Top"));
    // Still the value of the last good load: a fault two files down the chain fails the whole load
    // before the running scene is touched.
    EXPECT_EQ(GaugeOn("Coach")->count, 18);
}

// The body is pasted into the object after the "extends" key, so it holds bare keys without outer
// braces. The message starts with a space, after the colon that ends the file name.
struct BadExtension {
    const char* what;
    const char* body;     // the keys after "extends": "Base"
    const char* message;  // the whole message after "<file>:"
};

// The cases also fix the order of work. Removals come before overrides, so overriding a removed
// object reads as a missing path. Links are checked on the merged result, so removing the net
// faults Coach, which the extension never mentions. A missing parent is reported by the parent's
// path, a missing sibling by the new object's path, and an unknown key without any object.
const BadExtension kBadExtensions[] = {
    {"override of a missing object",
     R"("override": [{"path": "Court/Nett", "component": "Gauge", "fields": {"count": 1}}])",
     R"( object "Court/Nett", component "Gauge": override: "Base" has no object at this path)"},
    {"override of a missing component",
     R"("override": [{"path": "Coach", "component": "Meter", "fields": {"count": 1}}])",
     R"( object "Coach", component "Meter": override: the object has no such component in "Base")"},
    {"override of an unknown field", R"("override": [{"path": "Coach", "component": "Gauge", "fields": {"cuont": 1}}])",
     R"( object "Coach", component "Gauge", field "cuont": unknown field)"},
    {"override with a bad value",
     R"("override": [{"path": "Coach", "component": "Gauge", "fields": {"count": "many"}}])",
     R"( object "Coach", component "Gauge", field "count": expected a whole number, got string)"},
    {"override of a field objects do not have", R"("override": [{"path": "Coach", "fields": {"count": 1}}])",
     R"( object "Coach", field "count": override: not something an object has; to change a component name its "component")"},
    {"ambiguous component", R"("override": [{"path": "Stand", "component": "Gauge", "fields": {"count": 1}}])",
     R"( object "Stand", component "Gauge": override: the object has 2 of these components; say which with "index")"},
    {"override of a removed object",
     R"("remove": ["Court/Net"], "override": [{"path": "Court/Net", "component": "Gauge", "fields": {}}])",
     R"( object "Court/Net", component "Gauge": override: "Base" has no object at this path)"},
    {"a link left to a removed object", R"("remove": ["Court/Net"])",
     R"( object "Coach", component "Gauge", field "target": no object at path "Court/Net")"},
    {"remove of a missing object", R"("remove": ["Court/Post"])",
     R"( object "Court/Post": remove: "Base" has no object at this path)"},
    {"add under a missing parent", R"("add": [{"parent": "Stadium", "object": {"name": "Seat"}}])",
     R"( object "Stadium": add: "Base" has no object at this path)"},
    {"add beside a missing sibling", R"("add": [{"after": "Bench", "object": {"name": "Seat"}}])",
     R"( object "Seat": add: no sibling "Bench" to add it after)"},
    {"add of an object already there", R"("add": [{"object": {"name": "Coach"}}])",
     R"( object "Coach": add: there is already an object at this path; override it instead)"},
    {"objects in an extension", R"("objects": [])", R"( unknown key "objects" in a scene that extends another)"},
    {"unknown key in an override", R"("override": [{"path": "Coach", "feilds": {}}])", R"( unknown key "feilds")"},
};

TEST_F(SceneExtensionTest, BadExtensionsGiveOneMessageAndLeaveTheRunningSceneAlone) {
    for (const BadExtension& c : kBadExtensions) {
        SCOPED_TRACE(c.what);
        SceneContext fresh;
        fresh.engine().registry().Register<Gauge>();
        // Each case has its own engine and asset directory, so the base has to be written again.
        fresh.WriteScene("Base", kBase);
        ASSERT_TRUE(fresh.LoadScene("Good", R"({"objects": [{"name": "Stays"}]})"));
        std::size_t before = fresh.engine().objectCount();
        EXPECT_FALSE(fresh.LoadScene("Ext", std::string(R"({"extends": "Base", )") + c.body + "}"));
        // The file named is Ext.json even when the object at fault, such as Coach, was written in
        // Base.json.
        EXPECT_EQ(fresh.engine().lastError(), fresh.engine().assetRoot() + "/scenes/Ext.json:" + c.message);
        EXPECT_EQ(fresh.engine().activeSceneName(), "Good");
        EXPECT_EQ(fresh.engine().objectCount(), before);
    }
}

TEST_F(SceneExtensionTest, BaseScenesMustBeSceneFilesBesideIt) {
    EXPECT_FALSE(ctx.LoadScene("Ext", R"({"extends": "Nowhere"})"));
    // Here the missing base file is named, not the scene that asked for it.
    EXPECT_EQ(ctx.engine().lastError(), ctx.engine().assetRoot() + "/scenes/Nowhere.json: cannot read the file");

    SceneContext climb;
    // No such file is written, yet the complaint is not that it cannot be read: the name itself is
    // refused, because it is a path and not a scene name.
    EXPECT_FALSE(climb.LoadScene("Ext", R"({"extends": "../resources/Secret"})"));
    EXPECT_EQ(climb.engine().lastError(),
              climb.engine().assetRoot() + R"(/scenes/Ext.json: "extends" names a scene, not "../resources/Secret")");

    SceneContext circle;
    circle.WriteScene("A", R"({"extends": "B"})");
    // Loading B reads A, and A names B again. The circle is found there, so the message names
    // A.json and says "through B".
    EXPECT_FALSE(circle.LoadScene("B", R"({"extends": "A"})"));
    EXPECT_EQ(circle.engine().lastError(),
              circle.engine().assetRoot() + R"(/scenes/A.json: scenes extend each other in a circle through "B")");
}
