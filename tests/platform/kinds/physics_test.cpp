// Bodies, colliders and trigger volumes: what the game sees of the physics world.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/kinds/physics.h"
#include "platform/core/registry.h"
#include "support/scene_context.h"

using namespace eng;
using testing_support::SceneContext;

namespace {

// Writes down every contact begin and trigger entry its object gets.
class ContactLog : public Component {
    ENG_COMPONENT(ContactLog)
public:
    // Plain copies of names and tags rather than pointers, so an entry can still be read after the
    // object it speaks of has moved, been deactivated or been destroyed.
    struct Hit {
        std::string name, tag;
        Vector3 point, normal, relativeVelocity;
    };
    std::vector<Hit> contacts;
    std::vector<std::string> triggers;  // name of the other collider's object
    // Fatal assertions return from this callback, so a contact without an other object or collider
    // fails the test and is not dereferenced by the push_back below. The collider and the object
    // reported must belong together.
    void OnContact(const Contact& c) override {
        ASSERT_NE(c.other, nullptr);
        ASSERT_NE(c.otherCollider, nullptr);
        EXPECT_EQ(&c.otherCollider->gameObject(), c.other);
        contacts.push_back({c.other->name(), c.other->tag(), c.point, c.normal, c.relativeVelocity});
    }
    void OnTriggerEntry(Collider& other) override { triggers.push_back(other.gameObject().name()); }
};

// Holds one engine per test. A test loads its objects with Load, lets time run with ctx.Step,
// ctx.Simulate or FixedSteps, then reads what the ContactLog components wrote down.
class PhysicsTest : public ::testing::Test {
protected:
    // The scenes below name ContactLog as a component type, so it is registered before the first
    // Load.
    PhysicsTest() { ctx.engine().registry().Register<ContactLog>(); }

    // Takes the objects as a comma-separated list without the surrounding brackets, which is why
    // callers join pieces with a comma. A failed assertion here leaves this helper but not the
    // calling test. Tests that call it again in a loop fetch their objects and bodies anew after
    // each call.
    void Load(const std::string& objects) {
        ASSERT_TRUE(ctx.LoadScene("Physics", R"({"objects": [)" + objects + "]}")) << ctx.engine().lastError();
    }
    // The name must be in the loaded scene: the expectation records a failure but does not return,
    // and the pointer is dereferenced right after. LogOf and BodyOf likewise need the object to
    // carry the component they ask for.
    SceneObject& Get(const std::string& name) {
        SceneObject* o = ctx.engine().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
    ContactLog& LogOf(const std::string& name) { return *Get(name).GetComponent<ContactLog>(); }
    Rigidbody& BodyOf(const std::string& name) { return *Get(name).GetComponent<Rigidbody>(); }
    // Frames until `n` more fixed steps have run (60 Hz frames, 50 Hz steps).
    void FixedSteps(int n) {
        // The small amount taken off absorbs rounding in the summed fixed time, which could
        // otherwise cost one step more. For n = 1 at fixed time 0.5 the loop ends once 0.519999 is
        // reached. A frame of 1/60 s is shorter than a step of 0.02 s, so some frames run no step
        // and the loop goes on.
        double until = ctx.engine().time().fixedTime + n * 0.02 - 1e-6;
        while (ctx.engine().time().fixedTime < until) ctx.Step();
    }

    // Log lines containing `text`.
    int Logged(const std::string& text) {
        int n = 0;
        // Adds a bool for each line, so this counts lines: one that holds the text twice still
        // counts once.
        for (const auto& l : ctx.log().lines()) n += l.text.find(text) != std::string::npos;
        return n;
    }

    SceneContext ctx;
};

// A box 1 high centred at -0.5 has its top at y = 0, level with the plane below, so tests can swap
// one ground for the other and keep their numbers.
const char* kGroundBox = R"({"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
    "components": [{"type": "BoxCollider", "size": [20, 1, 20], "material": {"bounciness": 0.8}},
                   {"type": "ContactLog"}]})";
const char* kGroundPlane = R"({"name": "Ground", "tag": "Ground",
    "components": [{"type": "PlaneCollider", "material": {"bounciness": 0.8}}, {"type": "ContactLog"}]})";
const char* kFallingBall = R"({"name": "Ball", "tag": "Ball", "position": [0, 2, 0],
    "components": [{"type": "SphereCollider", "radius": 0.25, "material": {"bounciness": 0.8}},
                   {"type": "Rigidbody", "mass": 0.5}, {"type": "ContactLog"}]})";

// --- contact begins

class PhysicsBounceTest : public PhysicsTest, public ::testing::WithParamInterface<const char*> {};

// Counts the bounces from the ball's velocity, independently of the contacts, then compares that
// count with both logs. A contact reported twice, or left out, makes the numbers differ.
TEST_P(PhysicsBounceTest, EachBounceIsOneContactBeginOnBothObjects) {
    Load(std::string(GetParam()) + "," + kFallingBall);
    Rigidbody& ball = BodyOf("Ball");
    int bounces = 0;
    float lastVy = 0.f;
    for (int frame = 0; frame < 60 * 4; ++frame) {
        ctx.Step();
        float vy = ball.velocity().y;
        // A bounce is a clear fall in one frame and a clear rise in the next. The 0.5 m/s margins
        // keep small wobbles around zero, such as the top of an arc or a ball nearly at rest, from
        // counting.
        if (lastVy < -0.5f && vy > 0.5f) ++bounces;
        lastVy = vy;
        // The centre of a ball lying on the ground is at 0.25. One step at the landing speed
        // covers about 0.12 m, so even a step that ended that deep would leave it at 0.13, above
        // this bound.
        ASSERT_GT(ball.transform().position().y, 0.1f) << "the ball went through the ground";
    }
    ASSERT_GE(bounces, 3) << "the ball should still be bouncing well after 4 s";
    const auto& hits = LogOf("Ball").contacts;
    EXPECT_EQ(static_cast<int>(hits.size()), bounces);
    for (const auto& h : hits) {
        EXPECT_EQ(h.tag, "Ground");
        EXPECT_GT(h.normal.y, 0.9f) << "the normal points away from the ground, toward the ball";
    }
    // Dropped from 2 m, the ball's bottom falls 1.75 m: it meets the ground at about 5.9 m/s.
    EXPECT_NEAR(hits[0].relativeVelocity.y, 5.86f, 0.3f) << "the ground as seen from the ball comes up at it";
    // The ground's top is at y = 0. The tolerance allows for the roughly 0.12 m the ball travels
    // in the step in which it lands.
    EXPECT_NEAR(hits[0].point.y, 0.f, 0.15f);
    const auto& groundHits = LogOf("Ground").contacts;
    ASSERT_EQ(groundHits.size(), hits.size());
    for (const auto& h : groundHits) {
        EXPECT_EQ(h.tag, "Ball");
        EXPECT_LT(h.normal.y, -0.9f);
    }
    // Both objects hear of the same touch from their own side: the normal and the relative
    // velocity each change sign between the two reports.
    EXPECT_NEAR(groundHits[0].relativeVelocity.y, -hits[0].relativeVelocity.y, 1e-4f);
    EXPECT_TRUE(LogOf("Ball").triggers.empty());
}

INSTANTIATE_TEST_SUITE_P(Grounds, PhysicsBounceTest, ::testing::Values(kGroundBox, kGroundPlane),
                         [](const auto& param) { return param.index == 0 ? "Box" : "Plane"; });

// The ball starts with its bottom 0.05 m above the ground, lands at about 1 m/s and then lies
// there for most of the two seconds. Touching on from step to step must not be reported as a new
// begin.
TEST_F(PhysicsTest, BallComingToRestIsOneContactNotOnePerStep) {
    Load(R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
            {"name": "Ball", "position": [0, 0.3, 0],
        "components": [{"type": "SphereCollider", "radius": 0.25}, {"type": "Rigidbody"}, {"type": "ContactLog"}]})");
    ctx.Simulate(2.0);
    EXPECT_EQ(LogOf("Ball").contacts.size(), 1u);
    EXPECT_NEAR(Get("Ball").transform().position().y, 0.25f, 0.02f);
}

TEST_F(PhysicsTest, FastSmallBallDoesNotPassThroughTheGround) {
    const char* grounds[] = {
        kGroundPlane,
        R"({"name": "Ground", "tag": "Ground", "position": [0, -0.05, 0],
            "components": [{"type": "BoxCollider", "size": [20, 0.1, 20]}, {"type": "ContactLog"}]})",
    };
    for (const char* ground : grounds) {
        SCOPED_TRACE(ground);
        // 25 m/s is half a metre a step: from this height no step ends touching the thin box.
        Load(std::string(ground) + R"(, {"name": "Ball", "position": [0, 1.23, 0],
            "components": [{"type": "SphereCollider", "radius": 0.06},
                           {"type": "Rigidbody", "mass": 0.06, "velocity": [0, -25, 0]}, {"type": "ContactLog"}]})");
        // On the thin box the steps would end near 0.73, 0.21 and -0.29. The ball touches the box
        // while its centre is between -0.16 and 0.06, so looking only at where steps end would
        // miss it.
        ctx.Simulate(0.5);
        EXPECT_GT(Get("Ball").transform().position().y, 0.f);
        // Fatal, because front() on an empty log is undefined.
        ASSERT_FALSE(LogOf("Ball").contacts.empty());
        EXPECT_EQ(LogOf("Ball").contacts.front().tag, "Ground");
    }
}

// A fast ball's sweep leaves out an endless plane while its whole path stays clear
// above it; whichever way the plane faces and wherever it lies, the step that would
// carry the ball into it still stops the ball at its face instead of deep inside.
TEST_F(PhysicsTest, FastBallStopsAtTheFaceOfAPlaneWhereverThePlaneLies) {
    struct Case {
        const char* what;
        const char* plane;  // position and rotation of the plane's object
        float across;       // speed along the plane, beside 25 m/s toward it
        float lift;         // start this much higher (along a wall: off its foot)
    };
    const Case cases[] = {
        {"the ground", R"("position": [0, 0, 0])", 0.f, 0.f},
        {"a raised floor", R"("position": [0, 1, 0])", 0.f, 0.f},
        {"a wall", R"("position": [2, 0, 0], "rotation": [0, 0, -90])", 0.f, 1.f},
        {"a tilted floor, met slantwise", R"("position": [0, 1, 0], "rotation": [30, 0, 0])", 15.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load(std::string(R"({"name": "Plane", )") + c.plane + R"(, "components": [{"type": "PlaneCollider"}]},
            {"name": "Ball", "components": [{"type": "SphereCollider", "radius": 0.06},
                {"type": "Rigidbody", "mass": 0.06, "useGravity": false}, {"type": "ContactLog"}]})");
        Transform& plane = Get("Plane").transform();
        // The plane's normal is its object's up axis, so the same arithmetic serves floor, wall
        // and slope. The forward axis lies in the plane, and a speed along it leaves the rate of
        // approach unchanged.
        const Vector3 n = plane.up(), along = plane.forward();
        // The plane's own distance along its normal. Subtracting it from the ball's gives the
        // height of the ball's centre above the face, however the plane is turned or placed.
        const float level = Vector3::Dot(n, plane.position());
        // Two metres off, at half a metre a step: four steps clear of the plane, then one
        // that would end 0.4 deep.
        Transform& ball = Get("Ball").transform();
        // The lift is used for the wall, where up runs along the face, so the distance stays 2.1.
        // With 0.5 a step the centre is at 1.6, 1.1, 0.6 and 0.1 from the face, the last still
        // clear of it by more than the radius of 0.06.
        ball.SetPosition(plane.position() + n * 2.1f + Vector3::Up() * c.lift);
        BodyOf("Ball").SetVelocity(n * -25.f + along * c.across);
        int steps = 0;
        // Goes one fixed step at a time to learn in which step the contact comes. The limit of 20
        // ends the loop if the ball is let through.
        while (LogOf("Ball").contacts.empty() && steps < 20) {
            FixedSteps(1);
            ++steps;
        }
        ASSERT_FALSE(LogOf("Ball").contacts.empty());
        // A contact sooner than this would mean the ball was stopped while its path was still
        // clear of the plane.
        EXPECT_GE(steps, 4);
        // A ball resting on the face has its centre 0.06 away, its radius; 0.02 of overlap is
        // tolerated.
        EXPECT_GT(Vector3::Dot(n, ball.position()) - level, 0.06f - 0.02f) << "the ball went into the plane";
    }
}

// The sweep that keeps a fast ball from skipping what is solid looks past every volume:
// the thin ground and a ball lying in the way are met wherever the volumes are.
TEST_F(PhysicsTest, FastSmallBallAmongVolumesStillMeetsWhatIsSolid) {
    // The court volume reaches from y = -1 to 3, so the ball starts inside it in both scenes. The
    // net is a thin flat volume from 0.58 to 0.62 that lies across the fall in the first scene and
    // above the flight in the second.
    const char* volumes = R"({"name": "Court", "position": [0, 1, 0],
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": [10, 4, 10]}, {"type": "ContactLog"}]},
        {"name": "Net", "position": [0, 0.6, 0],
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 0.04, 4]}, {"type": "ContactLog"}]})";
    // Falling at 25 m/s, half a metre a step, on a ground 0.1 thick.
    Load(std::string(volumes) + R"(, {"name": "Ground", "tag": "Ground", "position": [0, -0.05, 0],
            "components": [{"type": "BoxCollider", "size": [20, 0.1, 20]}, {"type": "ContactLog"}]},
        {"name": "Ball", "position": [0, 1.23, 0],
            "components": [{"type": "SphereCollider", "radius": 0.06},
                           {"type": "Rigidbody", "mass": 0.06, "velocity": [0, -25, 0]}, {"type": "ContactLog"}]})");
    ctx.Simulate(0.5);
    EXPECT_GT(Get("Ball").transform().position().y, 0.f);
    ASSERT_FALSE(LogOf("Ball").contacts.empty());
    EXPECT_EQ(LogOf("Ball").contacts.front().name, "Ground");
    // The ball touches the net with its centre between 0.52 and 0.68, but the steps end near 0.73
    // and 0.21. The one entry therefore has to come from the path between them.
    EXPECT_EQ(LogOf("Net").triggers, std::vector<std::string>{"Ball"});

    // Flying at 25 m/s along the ground at a ball 0.12 across that lies in its way.
    Load(std::string(volumes) + "," + kGroundPlane + R"(,
        {"name": "Lying", "position": [0, 0.06, 3],
            "components": [{"type": "SphereCollider", "radius": 0.06}, {"type": "Rigidbody", "mass": 0.06},
                           {"type": "ContactLog"}]},
        {"name": "Ball", "position": [0, 0.06, -2],
            "components": [{"type": "SphereCollider", "radius": 0.06},
                           {"type": "Rigidbody", "mass": 0.06, "useGravity": false, "velocity": [0, 0, 25]},
                           {"type": "ContactLog"}]})");
    // The gap between the two balls is 5 m less two radii, 4.88 m, and takes about 0.2 s at 25
    // m/s, so half a second covers the meeting and the push after it.
    ctx.Simulate(0.5);
    bool metLying = false;
    // The ball flies at the height of its own radius and may also touch the ground plane, so the
    // log is searched by name instead of checking its first entry.
    for (const auto& h : LogOf("Ball").contacts) metLying = metLying || h.name == "Lying";
    EXPECT_TRUE(metLying) << "the fast ball passed through the one lying in its way";
    EXPECT_GT(Get("Lying").transform().position().z, 3.1f) << "and pushed it on";
}

// --- trigger volumes

struct TriggerCase {
    const char* name;
    const char* size;  // of the volume
    const char* ball;  // components of an object "Ball" starting at z = -3
    bool moveByTransform;
    float stopAtZ;  // a transform-moved ball stops here
};

// GoogleTest finds this through the parameter's namespace and prints the case's name in failure
// messages, where it would otherwise dump the struct's bytes. The case structs further down have
// the same helper.
void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class PhysicsTriggerTest : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

// Sends a ball through a volume, driven either by its velocity or by game code setting its
// transform. Comparing whole vectors checks the count as well as the name: a second entry on
// either side fails.
TEST_P(PhysicsTriggerTest, CrossingAVolumeIsOneEntryOnBothObjects) {
    const TriggerCase& tc = GetParam();
    Load(std::string(R"({"name": "Net", "position": [0, 1, 0],
        "components": [{"type": "BoxCollider", "isTrigger": true, "size": )") +
         tc.size + R"(}, {"type": "ContactLog"}]},
        {"name": "Ball", "tag": "Ball", "position": [0, 1, -3], "components": [)" +
         tc.ball + R"(, {"type": "ContactLog"}]})");
    Transform& ball = Get("Ball").transform();
    for (int frame = 0; frame < 120; ++frame) {
        // The move is made before the step, as game code would make it. At 0.08 a frame from z =
        // -3 the passing ball reaches 3 after 75 frames. The one that stops inside reaches 0 after
        // 38 and stays there for the other 82 without entering again.
        if (tc.moveByTransform) {
            Vector3 p = ball.position();
            ball.SetPosition({p.x, p.y, std::min(tc.stopAtZ, p.z + 0.08f)});
        }
        ctx.Step();
    }
    EXPECT_EQ(LogOf("Net").triggers, std::vector<std::string>{"Ball"});
    EXPECT_EQ(LogOf("Ball").triggers, std::vector<std::string>{"Net"});
    EXPECT_TRUE(LogOf("Net").contacts.empty());
    EXPECT_TRUE(LogOf("Ball").contacts.empty());
    if (!tc.moveByTransform) {
        // The slower of the two flying balls covers 10 m in the 120 frames, from z = -3 to about
        // 7, so being past 3 shows that the volume did not hold it up.
        EXPECT_GT(ball.position().z, 3.f) << "a trigger volume must not stop the ball";
        EXPECT_NEAR(ball.position().y, 1.f, 1e-4f);
    }
}

// In the thin net case the steps end at z = -0.2 and then 0.2, while the ball overlaps the net
// only for centres between -0.08 and 0.08.
INSTANTIATE_TEST_SUITE_P(
    Movers, PhysicsTriggerTest,
    ::testing::Values(
        TriggerCase{"FlyingBall", "[4, 2, 0.5]",
                    R"({"type": "SphereCollider", "radius": 0.1},
                       {"type": "Rigidbody", "useGravity": false, "velocity": [0, 0, 5]})",
                    false, 0.f},
        // 0.4 m a step against a window of 0.16 m: seen only along the path, not at either end.
        TriggerCase{"FastBallThroughThinNet", "[4.2, 0.4, 0.04]",
                    R"({"type": "SphereCollider", "radius": 0.06},
                       {"type": "Rigidbody", "useGravity": false, "velocity": [0, 0, 20]})",
                    false, 0.f},
        TriggerCase{"KinematicBallPassing", "[4, 2, 0.5]",
                    R"({"type": "SphereCollider", "radius": 0.1}, {"type": "Rigidbody", "isKinematic": true})", true,
                    3.f},
        TriggerCase{"KinematicBallStoppingInside", "[4, 2, 0.5]",
                    R"({"type": "SphereCollider", "radius": 0.1}, {"type": "Rigidbody", "isKinematic": true})", true,
                    0.f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(PhysicsTest, StaticColliderOverlappingAVolumeReportsNothing) {
    // Court lines lying inside court volumes must not fire: only bodies enter volumes.
    Load(R"({"name": "Court", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4]},
                                              {"type": "ContactLog"}]},
            {"name": "Line", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "ContactLog"}]})");
    // Neither object is given a position, so both stand at the origin and the line's box lies
    // wholly within the volume from the first step on.
    ctx.Simulate(0.5);
    EXPECT_TRUE(LogOf("Court").triggers.empty());
    EXPECT_TRUE(LogOf("Line").triggers.empty());
}

// --- kinematic bodies and moves made by game code

TEST_F(PhysicsTest, KinematicBodyHoldsStillAndPushesWhenMoved) {
    Load(R"({"name": "Paddle", "position": [-2, 0, 0],
             "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "isKinematic": true}]},
            {"name": "Crate", "position": [0, 0, 0],
             "components": [{"type": "BoxCollider"}, {"type": "Rigidbody", "useGravity": false}]})");
    ctx.Simulate(1.0);
    // Compared exactly: with nobody moving it, a kinematic body must not drift at all in a second
    // of simulation.
    EXPECT_EQ(Get("Paddle").transform().position(), (Vector3{-2, 0, 0})) << "a kinematic body does not fall";
    EXPECT_EQ(BodyOf("Crate").velocity(), Vector3::Zero());

    Transform& paddle = Get("Paddle").transform();
    // Sixty moves of 0.05 take the paddle from x = -2 to 1, through the place where the crate
    // stands, at 3 m/s. The crate has no gravity, so sideways speed can come to it only from being
    // pushed.
    for (int frame = 0; frame < 60; ++frame) {
        paddle.Translate({0.05f, 0, 0});
        ctx.Step();
    }
    EXPECT_NEAR(paddle.position().x, 1.f, 1e-4f) << "the paddle goes where its transform says";
    EXPECT_GT(BodyOf("Crate").velocity().x, 0.5f) << "the paddle pushed the crate";
    EXPECT_GT(Get("Crate").transform().position().x, 1.5f);
}

TEST_F(PhysicsTest, TransformMovesAreFollowedByEveryKindOfBody) {
    Load(std::string(kGroundBox) + "," + kFallingBall);
    // A dynamic body set somewhere else is placed there and falls on from it.
    Get("Ball").transform().SetPosition({5, 10, 0});
    // One step of gravity drops the ball by about 0.004 m. The checks below therefore want it just
    // under 10: placed where it was set, and already falling on from there.
    FixedSteps(1);
    Vector3 p = Get("Ball").transform().position();
    EXPECT_NEAR(p.x, 5.f, 1e-4f);
    EXPECT_NEAR(p.y, 10.f, 0.05f);
    EXPECT_LT(p.y, 10.f);

    // A static ground moved away lets the ball fall past where it was.
    Get("Ground").transform().SetPosition({0, -50, 0});
    // The ground is 20 wide and the ball is at x = 5, so left in its old place it would have
    // caught the ball. Two seconds of free fall take the ball to about -10, still far above the
    // ground's new place at -50.
    ctx.Simulate(2.0);
    EXPECT_LT(Get("Ball").transform().position().y, -1.f);
    EXPECT_TRUE(LogOf("Ball").contacts.empty());
}

TEST_F(PhysicsTest, AStaticColliderOrVolumeMovedIntoTheWayIsMetWhereItNowStands) {
    // Static colliders are not looked at again each step: one moved by game code must
    // still be found at its new place, solid or volume.
    Load(std::string(kFallingBall) + R"(,
        {"name": "Ground", "tag": "Ground", "position": [30, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [4, 1, 4]}, {"type": "ContactLog"}]},
        {"name": "Zone", "position": [-30, 0, 0],
         "components": [{"type": "BoxCollider", "isTrigger": true, "size": [4, 1, 4]}, {"type": "ContactLog"}]})");
    ctx.Simulate(0.5);
    ASSERT_TRUE(LogOf("Ball").contacts.empty());
    ASSERT_TRUE(LogOf("Ball").triggers.empty());
    // The new places are set relative to the ball's present height. The volume's top is then 0.5
    // below its centre and the ground's top 2.5 below, so the ball meets the volume first and both
    // lie ahead of it.
    const float y = Get("Ball").transform().position().y;
    Get("Zone").transform().SetPosition({0, y - 1.f, 0});
    Get("Ground").transform().SetPosition({0, y - 3.f, 0});
    ctx.Simulate(2.0);
    ASSERT_FALSE(LogOf("Ball").triggers.empty()) << "the ball passed the moved volume unseen";
    // The ball bounces and may come back up into the volume, so the entries are checked by name
    // and not counted.
    for (const auto& t : LogOf("Ball").triggers) EXPECT_EQ(t, "Zone");
    ASSERT_FALSE(LogOf("Ball").contacts.empty()) << "the ball fell through the moved ground";
    for (const auto& h : LogOf("Ball").contacts) EXPECT_EQ(h.name, "Ground");
    EXPECT_GT(Get("Ball").transform().position().y, y - 3.f) << "the ball rests on the moved ground";
}

TEST_F(PhysicsTest, ABodyAddedOrRemovedAtRunTimeMakesItsCollidersMoveOrHold) {
    Load(std::string(kGroundBox) + R"(, {"name": "Crate", "position": [0, 3, 0],
        "components": [{"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]})");
    ctx.Simulate(0.5);
    EXPECT_EQ(Get("Crate").transform().position(), (Vector3{0, 3, 0})) << "a collider alone stands still";
    Rigidbody* body = Get("Crate").AddComponent<Rigidbody>();
    ctx.Simulate(0.3);
    // Taken while the crate still falls, before its body is removed.
    const float falling = Get("Crate").transform().position().y;
    EXPECT_LT(falling, 2.8f) << "with a body, it falls";
    ctx.engine().Destroy(body);
    // Destroying takes effect at the end of a frame, so one frame runs before the hold is
    // measured. The crate falls at about 3 m/s by now and can still drop some 0.06 m in it, which
    // is what the 0.2 tolerance below leaves room for.
    ctx.Step();
    ctx.Simulate(0.5);
    EXPECT_NEAR(Get("Crate").transform().position().y, falling, 0.2f) << "without one, it holds again";
}

// A static collider that has held still is not read again until something about it
// changes: each of these changes, made by game code to the collider or to the object
// above it, must still be met at the next steps.
enum class SteadyChange {
    SetToTheSamePlace,
    StandMovedDown,
    StandTurned,
    StandNarrowed,
    SizeNarrowed,
    CenterMovedAside,
    MadeAVolume
};

// One change made in mid-fall and what should come of it. The ball either lands on the ground
// exactly once or goes past it without a contact.
struct SteadyChangeCase {
    const char* name;
    SteadyChange change;
    bool ballFallsPast;
    bool entersTheGround = false;  // as a volume
};

void PrintTo(const SteadyChangeCase& c, std::ostream* os) { *os << c.name; }

class PhysicsSteadyChangeTest : public PhysicsTest, public ::testing::WithParamInterface<SteadyChangeCase> {};

TEST_P(PhysicsSteadyChangeTest, AChangeToAColliderThatHeldStillIsMetAtTheNextStep) {
    const SteadyChangeCase& tc = GetParam();
    // The ground (20 wide, on a stand) holds still while the ball falls towards it, off centre.
    Load(R"({"name": "Stand", "children": [{"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
             "components": [{"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "ContactLog"}]}]},
           {"name": "Ball", "position": [5, 2, 0],
            "components": [{"type": "SphereCollider", "radius": 0.25}, {"type": "Rigidbody", "mass": 0.5},
                           {"type": "ContactLog"}]})");
    // After 0.3 s the ball has dropped about 0.44 m and is still well above the ground. The ground
    // has thus held still for some steps, and the change comes before any touch.
    ctx.Simulate(0.3);
    ASSERT_TRUE(LogOf("Ball").contacts.empty());
    // The ground is a child of the stand, so three of the changes reach its collider through the
    // parent, without its own transform or fields being written.
    Transform& stand = Get("Stand").transform();
    BoxCollider& ground = *Get("Ground").GetComponent<BoxCollider>();
    switch (tc.change) {
        case SteadyChange::SetToTheSamePlace: ground.transform().SetPosition(ground.transform().position()); break;
        case SteadyChange::StandMovedDown: stand.SetPosition({0, -50, 0}); break;
        // On its side, the ground is a wall 1 wide beside the ball's line.
        case SteadyChange::StandTurned: stand.SetRotation(Quaternion::Euler({0, 0, 90})); break;
        // A tenth of 20 leaves the ground 2 wide, from x = -1 to 1, while the ball comes down at x
        // = 5. Narrowing the collider's own size, in the next case, gives the same extent by
        // another way.
        case SteadyChange::StandNarrowed: stand.SetLocalScale({0.1f, 1, 0.1f}); break;
        case SteadyChange::SizeNarrowed: ground.size = {2, 1, 2}; break;
        // Shifts the box to x = 20 to 40 while its object stays where it is.
        case SteadyChange::CenterMovedAside: ground.center = {30, 0, 0}; break;
        case SteadyChange::MadeAVolume: ground.isTrigger = true; break;
    }
    ctx.Simulate(2.0);
    const float y = Get("Ball").transform().position().y;
    if (tc.ballFallsPast) {
        // By now the ball has fallen freely for 2.3 s, to about y = -24. That is still above the
        // stand lowered to -50, so in that case too no contact is expected.
        EXPECT_LT(y, -2.f) << "the ball was stopped by the ground as it stood before the change";
        EXPECT_TRUE(LogOf("Ball").contacts.empty());
    } else {
        EXPECT_GT(y, 0.f) << "the ball fell through a ground that never changed";
        ASSERT_EQ(LogOf("Ball").contacts.size(), 1u);
        EXPECT_EQ(LogOf("Ball").contacts[0].name, "Ground");
    }
    // A ground turned into a volume no longer stops the ball but must report its entry once; in
    // the other cases no entry may appear.
    const std::vector<std::string> entries =
        tc.entersTheGround ? std::vector<std::string>{"Ground"} : std::vector<std::string>{};
    EXPECT_EQ(LogOf("Ball").triggers, entries);
}

INSTANTIATE_TEST_SUITE_P(Changes, PhysicsSteadyChangeTest,
                         ::testing::Values(
                             // Set again to where it stood: nothing changed, the ball still lands.
                             SteadyChangeCase{"SetToTheSamePlace", SteadyChange::SetToTheSamePlace, false},
                             SteadyChangeCase{"StandMovedDown", SteadyChange::StandMovedDown, true},
                             SteadyChangeCase{"StandTurned", SteadyChange::StandTurned, true},
                             SteadyChangeCase{"StandNarrowed", SteadyChange::StandNarrowed, true},
                             SteadyChangeCase{"SizeNarrowed", SteadyChange::SizeNarrowed, true},
                             SteadyChangeCase{"CenterMovedAside", SteadyChange::CenterMovedAside, true},
                             SteadyChangeCase{"MadeAVolume", SteadyChange::MadeAVolume, true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- time scale, activity

TEST_F(PhysicsTest, NothingMovesOrTouchesWhileTimeScaleIsZero) {
    Load(std::string(kGroundBox) + R"(, {"name": "Ball", "position": [0, 0.6, 0],
        "components": [{"type": "SphereCollider", "radius": 0.25}, {"type": "Rigidbody", "velocity": [0, -3, 0]},
                       {"type": "ContactLog"}]})");
    ctx.engine().SetTimeScale(0.f);
    // The gap to the ground is 0.6 - 0.25 = 0.35 m, which the ball would close in about 0.1 s if
    // time ran.
    ctx.Simulate(2.0);
    EXPECT_EQ(Get("Ball").transform().position(), (Vector3{0, 0.6f, 0}));
    // The velocity is kept as it was, neither zeroed nor changed by gravity, so the fall goes on
    // from the same state once time runs again.
    EXPECT_EQ(BodyOf("Ball").velocity(), (Vector3{0, -3, 0}));
    EXPECT_TRUE(LogOf("Ball").contacts.empty());
    EXPECT_TRUE(LogOf("Ground").contacts.empty());

    ctx.engine().SetTimeScale(1.f);
    ctx.Simulate(0.2);  // lands after about 0.1 s; a bounce would take longer
    EXPECT_EQ(LogOf("Ball").contacts.size(), 1u);
}

struct ActivityCase {
    const char* name;
    bool deactivateBall;
    bool disableGroundCollider;
};

void PrintTo(const ActivityCase& c, std::ostream* os) { *os << c.name; }

class PhysicsActivityTest : public PhysicsTest, public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(PhysicsActivityTest, InactiveObjectsAndDisabledCollidersTakeNoPart) {
    const ActivityCase& tc = GetParam();
    Load(std::string(kGroundBox) + "," + kFallingBall);
    // The object is held by pointer from here on, so the checks do not look it up by name while it
    // is inactive.
    SceneObject* held = &Get("Ball");
    if (tc.deactivateBall) held->SetActive(false);
    if (tc.disableGroundCollider) Get("Ground").GetComponent<BoxCollider>()->SetEnabled(false);
    ctx.Simulate(1.5);
    float y = held->transform().position().y;
    if (tc.deactivateBall) {
        EXPECT_EQ(y, 2.f) << "an inactive body is out of the simulation";
        held->SetActive(true);
        // From 2 m the ball lands after about 0.6 s, and with its bounce it does not land a second
        // time within this second. One contact is therefore the right count, and the bounce stays
        // below the 1.5 checked next.
        ctx.Simulate(1.0);
        EXPECT_LT(held->transform().position().y, 1.5f) << "and back in once active again";
        EXPECT_EQ(held->GetComponent<ContactLog>()->contacts.size(), 1u);
    } else {
        EXPECT_LT(y, -2.f) << "a disabled ground lets the ball fall through";
        EXPECT_TRUE(held->GetComponent<ContactLog>()->contacts.empty());
        EXPECT_TRUE(LogOf("Ground").contacts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsActivityTest,
                         ::testing::Values(ActivityCase{"InactiveBall", true, false},
                                           ActivityCase{"DisabledGround", false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- changing the world from inside a callback

enum class Reaction { DestroySelfAndSpawn, DeactivateOther, LoadOtherScene };

// Lives in the test and not in a component, so the counts outlast objects that are destroyed and
// scenes that are replaced during the dispatch.
struct Tally {
    int reactions = 0;
    int groundContacts = 0;
    int spawnedContacts = 0;
    std::vector<double> reactionTimes;  // fixed time of each reaction
};
// Points at the running test's Tally. The fixture sets it in its constructor and clears it in its
// destructor. Reactor and GroundCounter use it unchecked, so no contact may reach them outside
// that span.
Tally* g_tally = nullptr;

// Changes the world from inside its own contact callback, in the way the test picked. Contacts
// with anything but the ground are ignored, so a meeting with another ball does not count as a
// reaction.
class Reactor : public Component {
    ENG_COMPONENT(Reactor)
public:
    Reaction reaction = Reaction::DeactivateOther;
    void OnContact(const Contact& c) override {
        if (!c.other->CompareTag("Ground")) return;
        ++g_tally->reactions;
        Engine& e = Engine::Current();
        g_tally->reactionTimes.push_back(e.time().fixedTime);
        switch (reaction) {
            case Reaction::DestroySelfAndSpawn: {
                // The object stays usable until the end of the frame, which is why its transform
                // can still be read below to place the spawned ball 2 m above it.
                e.Destroy(&gameObject());
                SceneObject* o = e.CreateObject("Spawned");
                o->SetTag("Spawned");
                o->transform().SetPosition(transform().position() + Vector3{0, 2, 0});
                o->AddComponent<SphereCollider>()->radius = 0.25f;
                o->AddComponent<Rigidbody>();
                break;
            }
            case Reaction::DeactivateOther:
                for (SceneObject* b : e.FindObjectsWithTag("Ball"))
                    if (b != &gameObject()) b->SetActive(false);
                break;
            case Reaction::LoadOtherScene:
                // Replaces the scene this component belongs to while its callback is still
                // running. Nothing of the component may be read after this call, and the code just
                // leaves the switch.
                EXPECT_TRUE(e.LoadSceneNow("Empty")) << e.lastError();
                break;
        }
    }
};

// Counts the ground's half of each contact. Set against the balls' reactions, it shows whether
// both sides of a landing were told.
class GroundCounter : public Component {
    ENG_COMPONENT(GroundCounter)
public:
    void OnContact(const Contact& c) override {
        ++g_tally->groundContacts;
        if (c.other->CompareTag("Spawned")) ++g_tally->spawnedContacts;
    }
};

struct CallbackCase {
    const char* name;
    Reaction reaction;
    int reactions, groundContacts, spawnedContacts;
};

void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }

class PhysicsCallbackTest : public PhysicsTest, public ::testing::WithParamInterface<CallbackCase> {
protected:
    PhysicsCallbackTest() {
        ctx.engine().registry().Register<Reactor>();
        ctx.engine().registry().Register<GroundCounter>();
        g_tally = &tally;
    }
    // Runs before the base fixture, and the engine in it, is torn down. The two components use the
    // pointer only in OnContact, so taking them down afterwards does not need it.
    ~PhysicsCallbackTest() override { g_tally = nullptr; }
    Tally tally;
};

TEST_P(PhysicsCallbackTest, WorldChangesMadeDuringDispatchAreSafe) {
    const CallbackCase& tc = GetParam();
    // Must exist before the simulation starts, since the reaction that changes scenes loads it by
    // name from within the callback.
    ctx.WriteScene("Empty", R"({"objects": []})");
    std::string ball = R"({"name": "NAME", "tag": "Ball", "position": [X, 1, 0],
        "components": [{"type": "SphereCollider", "radius": 0.25}, {"type": "Rigidbody"}, {"type": "Reactor"}]})";
    auto ballAt = [&](const char* name, const char* x) {
        std::string s = ball;
        s.replace(s.find("NAME"), 4, name);
        // Replaces the first capital X in the text. The name goes in before this and stands
        // earlier in the text, so a name holding an X would be damaged.
        s.replace(s.find("X"), 1, x);
        return s;
    };
    // Two balls dropped side by side land in the same step.
    Load(R"({"name": "Ground", "tag": "Ground", "position": [0, -0.5, 0],
             "components": [{"type": "BoxCollider", "size": [20, 1, 20]}, {"type": "GroundCounter"}]},)" +
         ballAt("A", "-1") + "," + ballAt("B", "1"));
    // The reaction is set on the live components after loading. No time has run yet, so it is in
    // place before the first landing.
    for (Reactor* r : ctx.engine().FindObjectsOfType<Reactor>()) r->reaction = tc.reaction;
    // The balls fall 0.75 m in about 0.4 s and a spawned one needs some 0.65 s more, so three
    // seconds leave time for both rounds of landings.
    ctx.Simulate(3.0);
    EXPECT_EQ(tally.reactions, tc.reactions);
    EXPECT_EQ(tally.groundContacts, tc.groundContacts);
    EXPECT_EQ(tally.spawnedContacts, tc.spawnedContacts);
    if (tc.reaction == Reaction::DestroySelfAndSpawn) {
        // Both landings came in one dispatch, so the other cases test what they claim.
        ASSERT_EQ(tally.reactionTimes.size(), 2u);
        // Equal fixed times mean the same physics step.
        EXPECT_EQ(tally.reactionTimes[0], tally.reactionTimes[1]);
        EXPECT_EQ(ctx.engine().Find("A"), nullptr);
        EXPECT_EQ(ctx.engine().Find("B"), nullptr);
        auto spawned = ctx.engine().FindObjectsWithTag("Spawned");
        ASSERT_EQ(spawned.size(), 2u);
        for (SceneObject* s : spawned) EXPECT_NEAR(s->transform().position().y, 0.25f, 0.05f) << "it fell and landed";
    }
}

// For the first case the ground hears two balls and then the two they spawn, 2 + 2 = 4, of which 2
// carry the Spawned tag. Spawned balls have no Reactor, so the reactions stay at 2.
INSTANTIATE_TEST_SUITE_P(Reactions, PhysicsCallbackTest,
                         ::testing::Values(
                             // Destroys wait for the end of the frame, so both balls still hear their landing.
                             CallbackCase{"DestroySelfAndSpawn", Reaction::DestroySelfAndSpawn, 2, 4, 2},
                             // The second landing belongs to a ball that is no longer active: nobody hears it.
                             CallbackCase{"DeactivateOther", Reaction::DeactivateOther, 1, 1, 0},
                             // Everything is gone at once, the other ball's landing and the ground's half included.
                             CallbackCase{"LoadOtherScene", Reaction::LoadOtherScene, 1, 0, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// --- forces and velocities

struct ForceCase {
    const char* name;
    ForceMode mode;
    float expectedVx;  // for a push of 10 on a mass of 2 over one 0.02 s step
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.name; }

class PhysicsForceTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(PhysicsForceTest, PushChangesVelocityOnceByItsMode) {
    const ForceCase& tc = GetParam();
    Load(R"({"name": "Crate", "components": [{"type": "BoxCollider"},
             {"type": "Rigidbody", "mass": 2, "useGravity": false}]})");
    Rigidbody& rb = BodyOf("Crate");
    rb.AddForce({10, 0, 0}, tc.mode);
    FixedSteps(1);
    EXPECT_NEAR(rb.velocity().x, tc.expectedVx, 1e-5f);
    // Three more steps without a new push must leave the velocity alone: a force that was kept
    // instead of used up would add to it each step.
    FixedSteps(3);
    EXPECT_NEAR(rb.velocity().x, tc.expectedVx, 1e-5f) << "a push lasts one step";
    // Four steps of 0.02 s make 0.08 s at the new speed. The push therefore has to change the
    // velocity before the body is moved in that first step; for the impulse, 5 m/s gives 0.4 m.
    EXPECT_NEAR(Get("Crate").transform().position().x, tc.expectedVx * 0.08f, 1e-4f);
}

// A push of 10 on a mass of 2 gives 0.1 as a force, 0.2 as an acceleration, 5 as an impulse and 10
// as a velocity change. The first two are scaled by the step length, and the force and the impulse
// are divided by the mass.
INSTANTIATE_TEST_SUITE_P(Modes, PhysicsForceTest,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 10.f / 2.f * 0.02f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 10.f * 0.02f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 10.f / 2.f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.f}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(PhysicsTest, GravityIsSettableAndKinematicBodiesTakeNoForce) {
    Load(R"({"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "Rigidbody"}]},
            {"name": "Held", "position": [5, 0, 0],
             "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "isKinematic": true}]})");
    ctx.engine().extension<PhysicsWorld>().SetGravity({0, -2, 0});
    BodyOf("Held").AddForce({100, 0, 0}, ForceMode::VelocityChange);
    // Five steps are 0.1 s, so under the new gravity of -2 the free ball reaches -0.2 m/s, while
    // the held one must not have moved at all.
    FixedSteps(5);
    EXPECT_NEAR(BodyOf("Ball").velocity().y, -2.f * 0.1f, 1e-4f);
    EXPECT_EQ(Get("Held").transform().position(), (Vector3{5, 0, 0}));
}

TEST_F(PhysicsTest, BadValuesAreRefusedWithOneWarning) {
    Load(R"({"name": "Ball", "components": [{"type": "SphereCollider"}, {"type": "Rigidbody", "mass": 0}]})");
    Rigidbody& rb = BodyOf("Ball");
    rb.SetVelocity({1, 0, 0});
    // A refused value leaves the last good one in place instead of zeroing it or letting the NaN
    // into the simulation.
    rb.SetVelocity({NAN, 0, 0});
    EXPECT_EQ(rb.velocity(), (Vector3{1, 0, 0}));
    rb.AddForce({INFINITY, 0, 0});
    EXPECT_EQ(rb.pendingForce(), Vector3::Zero());
    // Fifty steps run here with the bad mass still in the body's data, and each message must
    // nevertheless stand in the log just once.
    ctx.Simulate(1.0);
    EXPECT_EQ(Logged("mass must be above 0"), 1);
    EXPECT_EQ(Logged("velocity must be finite"), 1);
    EXPECT_EQ(Logged("force must be finite"), 1);
    EXPECT_LT(rb.transform().position().y, -1.f) << "a bad mass falls back to 1 and the body still falls";

    rb.transform().SetPosition({NAN, 0, 0});
    ctx.Simulate(0.5);
    // The 0.5 s holds 25 steps, so two lines also show that the warning is not repeated from step
    // to step.
    EXPECT_EQ(Logged("position is not a finite number"), 2) << "once for the body, once for its collider";
}

TEST_F(PhysicsTest, BadMaterialInSceneDataStopsTheLoadWithItsName) {
    ctx.WriteScene("Bad", R"({"objects": [{"name": "Ground",
        "components": [{"type": "BoxCollider", "material": {"bounce": 1}}]}]})");
    // Calls the engine directly because the fixture's Load asserts that loading succeeds. The
    // error must give the path of the unknown key, bounce, where the other scenes write
    // bounciness.
    EXPECT_FALSE(ctx.engine().LoadSceneNow("Bad"));
    EXPECT_NE(ctx.engine().lastError().find("material.bounce"), std::string::npos) << ctx.engine().lastError();
}

}  // namespace
