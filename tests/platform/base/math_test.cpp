// Transforms and the numeric helpers the moving parts rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/base/math.h"
#include "platform/base/random.h"
#include "support/scene_context.h"

using namespace eng;

namespace {
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Math, EulerAnglesReadBackWithin0To360) {
    struct Case {
        Vector3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{0, -170, 0}, {0, 190, 0}}, {{30, 0, 0}, {30, 0, 0}},
        {{-30, 45, 0}, {330, 45, 0}}, {{10, 20, 30}, {10, 20, 30}}, {{0, 370, 0}, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        Vector3 e = Quaternion::Euler(c.in).EulerAngles();
        ExpectNear(e, c.out);
        EXPECT_GE(e.y, 0.f);
        EXPECT_LT(e.y, 360.f);
    }
}

TEST(Math, RotationsAskedForAgainGiveTheVeryAnswersWorkedOutFresh) {
    // Angles and rotations asked for over and over, in an order that keeps some and
    // pushes others out of what is kept, against each worked out on a thread of its own,
    // where nothing was asked before. Two of them differ in one bit; -0 is not 0.
    const Vector3 angles[] = {{10, 20, 30}, {0, 180, 0}, {0, 179.99998f, 0}, {-0.f, 90, 0}, {0, 90, 0},
                              {45, 0, 0},   {0, 0, 45},  {89.9f, 10, 0},     {350, 91, 2}};
    const std::size_t n = std::size(angles);
    std::vector<Quaternion> freshRotation(n);
    std::vector<Vector3> freshAngles(n);
    for (std::size_t i = 0; i < n; ++i)
        std::thread([&, i] {
            freshRotation[i] = Quaternion::Euler(angles[i]);
            freshAngles[i] = freshRotation[i].EulerAngles();
        }).join();
    auto same = [](auto a, auto b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const std::size_t order[] = {0, 1, 0, 2, 1, 3, 4, 5, 6, 7, 8, 0, 8, 2, 2, 4, 3, 1, 6, 0, 7, 5};
    for (std::size_t i : order) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(same(Quaternion::Euler(angles[i]), freshRotation[i]));
        EXPECT_TRUE(same(freshRotation[i].EulerAngles(), freshAngles[i]));
    }
}

TEST(Math, LookAtPointsForwardAtTheTargetWithTheGivenUp) {
    testing_support::SceneContext ctx;
    SceneObject* o = ctx.engine().CreateObject("Eye");
    o->transform().SetPosition({0, 0, 0});
    o->transform().LookAt(Vector3{2, 0, 0});
    ExpectNear(o->transform().forward(), {1, 0, 0});
    ExpectNear(o->transform().up(), {0, 1, 0});
    EXPECT_NEAR(o->transform().eulerAngles().y, 90.f, 1e-3f);
    o->transform().LookAt(Vector3{0, 0, -5}, Vector3{1, 0, 0});
    ExpectNear(o->transform().forward(), {0, 0, -1});
    ExpectNear(o->transform().up(), {1, 0, 0});
}

TEST(Math, ChildTransformsFollowTheirParent) {
    testing_support::SceneContext ctx;
    SceneObject* p = ctx.engine().CreateObject("P");
    SceneObject* c = ctx.engine().CreateObject("C", &p->transform());
    p->transform().SetPosition({1, 0, 0});
    p->transform().SetEulerAngles({0, 90, 0});
    p->transform().SetLocalScale({2, 2, 2});
    c->transform().SetLocalPosition({0, 0, 1});
    ExpectNear(c->transform().position(), {3, 0, 0});
    c->transform().SetPosition({1, 0, 4});
    ExpectNear(c->transform().localPosition(), {-2, 0, 0});
    // Re-parenting keeps the world pose.
    c->transform().SetParent(nullptr);
    ExpectNear(c->transform().position(), {1, 0, 4});
    ExpectNear(c->transform().lossyScale(), {2, 2, 2});
}

// A kept world pose must follow every change on the way up: the object's own, a
// grandparent's, a new parent, a parent destroyed. Each read is checked against the
// same hierarchy built afresh, whose poses have never been read before.
TEST(Math, KeptWorldPosesFollowEveryChangeAbove) {
    testing_support::SceneContext ctx;
    Engine& e = ctx.engine();
    struct Chain {
        SceneObject *a, *b, *c;
    };
    auto build = [&](Vector3 aPos, float aYaw, Vector3 bScale) {
        Chain ch{};
        ch.a = e.CreateObject("A");
        ch.a->transform().SetLocalPosition(aPos);
        ch.a->transform().SetLocalEulerAngles({0, aYaw, 0});
        ch.b = e.CreateObject("B", &ch.a->transform());
        ch.b->transform().SetLocalPosition({0, 1, 2});
        ch.b->transform().SetLocalScale(bScale);
        ch.c = e.CreateObject("C", &ch.b->transform());
        ch.c->transform().SetLocalPosition({1, 0, 0});
        ch.c->transform().SetLocalEulerAngles({10, 0, 0});
        return ch;
    };
    auto same = [](const Transform& kept, const Transform& fresh) {
        EXPECT_EQ(kept.position(), fresh.position());
        EXPECT_EQ(kept.rotation(), fresh.rotation());
        EXPECT_EQ(kept.lossyScale(), fresh.lossyScale());
    };
    Chain kept = build({1, 0, 0}, 30, {2, 2, 2});
    SceneObject* other = e.CreateObject("Other");
    same(kept.c->transform(), build({1, 0, 0}, 30, {2, 2, 2}).c->transform());

    other->transform().SetLocalPosition({5, 5, 5});  // elsewhere: the kept pose still holds
    same(kept.c->transform(), build({1, 0, 0}, 30, {2, 2, 2}).c->transform());

    kept.a->transform().SetLocalPosition({-3, 1, 0});  // two levels up
    kept.a->transform().SetLocalEulerAngles({0, 75, 0});
    same(kept.c->transform(), build({-3, 1, 0}, 75, {2, 2, 2}).c->transform());

    kept.b->transform().SetLocalScale({1, 3, 1});  // one level up
    same(kept.c->transform(), build({-3, 1, 0}, 75, {1, 3, 1}).c->transform());

    // Under a new parent, keeping its world pose: then that parent moves.
    const Vector3 before = kept.c->transform().position();
    kept.c->transform().SetParent(&other->transform());
    EXPECT_NEAR(Vector3::Distance(kept.c->transform().position(), before), 0.f, 1e-4f);
    other->transform().SetLocalPosition({0, 0, 0});
    EXPECT_EQ(kept.c->transform().position(), other->transform().TransformPoint(kept.c->transform().localPosition()));

    // Back under the chain, with its first local pose: the chain's pose again.
    kept.c->transform().SetParent(&kept.b->transform(), false);
    (void)kept.c->transform().position();
    kept.c->transform().SetLocalPosition({1, 0, 0});
    kept.c->transform().SetLocalEulerAngles({10, 0, 0});
    kept.c->transform().SetLocalScale({1, 1, 1});
    same(kept.c->transform(), build({-3, 1, 0}, 75, {1, 3, 1}).c->transform());
}

TEST(Math, MoveTowardsStopsAtTheTarget) {
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), {3, 0, 0});
    ExpectNear(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3), {1, 0, 0});
    EXPECT_FLOAT_EQ(mathf::MoveTowards(5.f, 4.f, 0.25f), 4.75f);
    EXPECT_FLOAT_EQ(mathf::MoveTowardsAngle(350.f, 10.f, 5.f), 355.f);
}

TEST(Math, SmoothDampCarriesVelocityAndNeverOvershoots) {
    float v = 0.f, x = 0.f;
    float prev = 0.f;
    for (int i = 0; i < 120; ++i) {
        x = mathf::SmoothDamp(x, 10.f, v, 0.3f, 1.f / 60.f);
        EXPECT_GE(x, prev);
        EXPECT_LE(x, 10.f);
        prev = x;
    }
    EXPECT_NEAR(x, 10.f, 0.05f);
    // Half-way after roughly the smooth time.
    float v2 = 0.f, y = 0.f;
    for (int i = 0; i < 18; ++i) y = mathf::SmoothDamp(y, 10.f, v2, 0.3f, 1.f / 60.f);
    EXPECT_GT(y, 4.f);
    EXPECT_LT(y, 8.f);
    EXPECT_GT(v2, 0.f);
}

TEST(Math, SlerpGoesAlongTheShortArc) {
    Quaternion a = Quaternion::Euler(0, 0, 0), b = Quaternion::Euler(0, 90, 0);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 0.5f).EulerAngles().y, 45.f, 1e-3f);
    EXPECT_NEAR(Quaternion::Slerp(a, b, 2.f).EulerAngles().y, 90.f, 1e-3f);  // clamped
    Quaternion c = Quaternion::Euler(0, 350, 0), d = Quaternion::Euler(0, 10, 0);
    EXPECT_NEAR(Quaternion::Slerp(c, d, 0.5f).EulerAngles().y, 0.f, 1e-3f);
}

TEST(Random, RangesFollowTheirRules) {
    RandomGenerator g(7);
    bool sawLo = false, sawTop = false;
    for (int i = 0; i < 20000; ++i) {
        int v = g.Range(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);  // upper end excluded
        sawLo |= v == 0;
        sawTop |= v == 2;
        float f = g.Range(-1.f, 1.f);
        ASSERT_GE(f, -1.f);
        ASSERT_LE(f, 1.f);
    }
    EXPECT_TRUE(sawLo && sawTop);
    EXPECT_EQ(g.Range(5, 5), 5);  // empty range yields its lower end
    EXPECT_EQ(g.Range(5, 2), 5);
    EXPECT_EQ(g.Range(2.f, 2.f), 2.f);
    // Same seed, same sequence.
    RandomGenerator a(99), b(99);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.NextU32(), b.NextU32());
}
