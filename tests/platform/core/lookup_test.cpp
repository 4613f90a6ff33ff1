// Finds by type and by name go through the engine's index; world poses are kept
// between changes. Each answer must be the one a scan of every object would give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/base/log.h"

using namespace eng;

namespace {

class Base : public Component {
    ENG_COMPONENT(Base)
public:
    int id = 0;
};
class Left final : public Base {
    ENG_COMPONENT(Left)
};
class Right final : public Base {
    ENG_COMPONENT(Right)
};
class Other final : public Component {
    ENG_COMPONENT(Other)
};
class Extra final : public Component {
    ENG_COMPONENT(Extra)
};

std::vector<int> Ids(const std::vector<Base*>& found) {
    std::vector<int> ids;
    for (Base* b : found) ids.push_back(b->id);
    return ids;
}

template <class T>
T* Add(SceneObject* o, int id) {
    T* c = o->AddComponent<T>();
    c->id = id;
    return c;
}

struct LookupTest : testing::Test {
    void SetUp() override { Log::SetEcho(false); }
    Engine engine;
};

TEST_F(LookupTest, TypesAcrossClassesComeInCreationOrder) {
    SceneObject* a = engine.CreateObject("A");
    SceneObject* b = engine.CreateObject("B");
    SceneObject* c = engine.CreateObject("C");
    Add<Right>(c, 5);
    Add<Left>(a, 1);
    Add<Right>(b, 3);
    Add<Left>(b, 4);
    c->AddComponent<Other>();
    b->AddComponent<Extra>();
    // Added last, but to the first object: it comes with that object's others.
    Add<Right>(a, 2);
    EXPECT_EQ(Ids(engine.FindObjectsOfType<Base>()), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(engine.FindObjectOfType<Base>()->id, 1);
    EXPECT_EQ(engine.FindObjectOfType<Right>()->id, 2);
    EXPECT_EQ(engine.FindObjectsOfType<Left>().size(), 2u);
    EXPECT_EQ(engine.FindObjectsOfType<Other>().size(), 1u);
    EXPECT_EQ(a->GetComponent<Base>()->id, 1);
    EXPECT_EQ(b->GetComponent<Left>()->id, 4);
    EXPECT_EQ(c->GetComponent<Left>(), nullptr);
    // Every component of every object, Transforms included, in the same order as the objects.
    std::vector<Component*> all = engine.FindObjectsOfType<Component>();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[0], &a->transform());
    EXPECT_EQ(all[2], a->GetComponent<Right>());
    EXPECT_EQ(all[3], &b->transform());
    EXPECT_EQ(all[6], b->GetComponent<Extra>());
    EXPECT_EQ(all[7], &c->transform());
    // Stops where the visitor says.
    int visited = 0;
    engine.ForEachObjectOfType<Base>([&](Base* x) { return ++visited, x->id < 3; });
    EXPECT_EQ(visited, 3);
}

TEST_F(LookupTest, DestroyedAndInactiveThingsAreNotFound) {
    SceneObject* a = engine.CreateObject("A");
    SceneObject* b = engine.CreateObject("B");
    Left* first = Add<Left>(a, 1);
    Add<Left>(b, 2);
    engine.Destroy(first);
    // A destroy takes effect at the end of the frame.
    EXPECT_EQ(engine.FindObjectOfType<Left>()->id, 1);
    engine.Frame(0.02f);
    EXPECT_EQ(Ids(engine.FindObjectsOfType<Base>()), (std::vector<int>{2}));
    EXPECT_EQ(a->GetComponent<Base>(), nullptr);

    b->SetActive(false);
    EXPECT_EQ(engine.FindObjectOfType<Left>(), nullptr);
    EXPECT_EQ(engine.FindObjectOfType<Left>(true)->id, 2);
    b->SetActive(true);
    engine.Destroy(b);
    engine.Frame(0.02f);
    EXPECT_EQ(engine.FindObjectOfType<Base>(), nullptr);

    // A class whose every component went is found again when a new one comes.
    SceneObject* c = engine.CreateObject("C");
    Add<Left>(c, 3);
    EXPECT_EQ(Ids(engine.FindObjectsOfType<Base>()), (std::vector<int>{3}));
}

TEST_F(LookupTest, NamesFollowRenamesAndDestroys) {
    SceneObject* first = engine.CreateObject("Twin");
    SceneObject* second = engine.CreateObject("Twin");
    SceneObject* kid = engine.CreateObject("Kid", &second->transform());
    EXPECT_EQ(engine.Find("Twin"), first);
    EXPECT_EQ(engine.Find("Twin/Kid"), kid);  // the first root of that name without it is passed over
    EXPECT_EQ(engine.Find("Kid"), kid);
    EXPECT_EQ(engine.Find("Nobody"), nullptr);

    first->SetName("Single");
    EXPECT_EQ(engine.Find("Twin"), second);
    EXPECT_EQ(engine.Find("Single"), first);
    first->SetName("Twin");  // back in, still the first made
    EXPECT_EQ(engine.Find("Twin"), first);

    engine.Destroy(first);
    engine.Frame(0.02f);
    EXPECT_EQ(engine.Find("Twin"), second);
    second->SetActive(false);
    EXPECT_EQ(engine.Find("Twin"), nullptr);
}

// A scene's unload takes many objects at once, which leave the index in one pass:
// the survivors, a component destroyed alone in the same frame, and names shared by
// the dead and the living must all come out as a scan would find them.
TEST_F(LookupTest, ManyGoingAtOnceLeaveOnlyTheLivingFound) {
    std::vector<SceneObject*> made;
    std::vector<int> living;
    for (int i = 0; i < 100; ++i) {
        SceneObject* o = engine.CreateObject(i % 3 == 0 ? "Seat" : "Row");
        if (i % 2 == 0)
            Add<Left>(o, i);
        else
            Add<Right>(o, i);
        o->AddComponent<Other>();
        made.push_back(o);
    }
    for (int i = 0; i < 100; ++i) {
        if (i % 4 != 3) {
            engine.Destroy(made[static_cast<std::size_t>(i)]);
        } else if (i == 7) {
            engine.Destroy(made[7]->GetComponent<Base>());  // alone, its object stays
        } else {
            living.push_back(i);
        }
    }
    engine.Frame(0.02f);
    EXPECT_EQ(Ids(engine.FindObjectsOfType<Base>()), living);
    EXPECT_EQ(engine.FindObjectsOfType<Other>().size(), living.size() + 1);  // object 7 keeps its Other
    EXPECT_EQ(made[7]->GetComponent<Base>(), nullptr);
    EXPECT_EQ(engine.Find("Seat"), made[3]);
    EXPECT_EQ(engine.Find("Row"), made[7]);
    SceneObject* late = engine.CreateObject("Seat");
    Add<Left>(late, 1000);
    living.push_back(1000);
    EXPECT_EQ(Ids(engine.FindObjectsOfType<Base>()), living);
    EXPECT_EQ(engine.Find("Seat"), made[3]);
}

TEST_F(LookupTest, WorldPosesFollowEveryChange) {
    SceneObject* root = engine.CreateObject("Root");
    SceneObject* mid = engine.CreateObject("Mid", &root->transform());
    SceneObject* leaf = engine.CreateObject("Leaf", &mid->transform());
    mid->transform().SetLocalPosition({1.f, 0.f, 0.f});
    leaf->transform().SetLocalPosition({0.f, 1.f, 0.f});
    EXPECT_EQ(leaf->transform().position(), (Vector3{1.f, 1.f, 0.f}));

    // A change high up reaches the leaf, read after read.
    root->transform().SetLocalPosition({0.f, 0.f, 5.f});
    EXPECT_EQ(leaf->transform().position(), (Vector3{1.f, 1.f, 5.f}));
    root->transform().SetLocalScale({2.f, 2.f, 2.f});
    EXPECT_EQ(leaf->transform().position(), (Vector3{2.f, 2.f, 5.f}));
    EXPECT_EQ(leaf->transform().lossyScale(), (Vector3{2.f, 2.f, 2.f}));
    root->transform().SetLocalEulerAngles({0.f, 90.f, 0.f});
    Vector3 turned = leaf->transform().position();
    EXPECT_NEAR(turned.x, 0.f, 1e-5f);
    EXPECT_NEAR(turned.z, 3.f, 1e-5f);

    // Moved to another parent, keeping its world place; then the parent goes.
    SceneObject* other = engine.CreateObject("Other");
    other->transform().SetLocalPosition({10.f, 0.f, 0.f});
    leaf->transform().SetParent(&other->transform(), false);
    EXPECT_EQ(leaf->transform().position(), (Vector3{10.f, 1.f, 0.f}));
    engine.Destroy(other);
    engine.Frame(0.02f);
    EXPECT_EQ(engine.Find("Leaf"), nullptr);  // a child goes with its parent
    Vector3 m = mid->transform().position();
    EXPECT_NEAR(m.x, 0.f, 1e-5f);
    EXPECT_NEAR(m.z, 3.f, 1e-5f);
}

}  // namespace
