// What is drawn is what collides: for every template, each object that both
// draws a primitive mesh and has a box or sphere collider draws the collider's
// size, so a ball hides no more than it hits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "match/ball.h"
#include "platform/kinds/meshes.h"
#include "platform/kinds/physics.h"
#include "platform/kinds/render.h"
#include "support/scene_context.h"

using namespace eng;

namespace {

// Half extents run from the centre, so a unit cube has a half of 0.5 on each axis. Rotation is
// left out: the drawn and the colliding box belong to the same object and turn together.
struct Box3 {
    Vector3 centre, half;  // in the object's axes, world units
};

// The mesh's bounds in its own units.
Box3 MeshBounds(PrimitiveMesh kind) {
    desktop::MeshData d = desktop::BuildPrimitive(kind);
    // The bounds start inside out so that the first vertex replaces both corners. A mesh without
    // vertices would keep a half size of -1e9, which no collider matches.
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const desktop::MeshVertex& v : d.vertices) {
        lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
        hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// Used on scales where a size is wanted. With a mirrored scale of -2, a half size of 0.5 must
// become 1, while a centre at 0.5 must move to -1, so centres keep the sign.
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

TEST(DrawnSizes, EveryTemplateDrawsWhatItCollidesWith) {
    testing_support::SceneContext ctx;
    namespace fs = std::filesystem;
    fs::copy(TENNIS_ASSETS, ctx.dir().path() / "assets", fs::copy_options::recursive);
    ASSERT_TRUE(ctx.LoadScene("Sizes", R"({"objects": [{"name": "Floor"}]})"));

    const fs::path root = ctx.dir().path() / "assets/resources";
    std::set<std::string> compared;
    int templates = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        // With exceptions off, text that does not parse gives a discarded value. That is not an
        // object, so the next line skips it.
        nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_object() || !j.contains("object")) continue;  // a data asset
        std::string path = fs::relative(entry.path(), root).replace_extension().generic_string();
        SCOPED_TRACE(path);
        Template t = ctx.engine().resources().GetTemplate(path);
        ASSERT_TRUE(t);
        SceneObject* copy = ctx.engine().Instantiate(t, {0.f, 50.f, 0.f});
        ASSERT_NE(copy, nullptr);
        ++templates;

        // Walks the whole copy with a stack. Children are pushed before the parent can be skipped,
        // so a bare parent does not hide the parts below it.
        std::vector<Transform*> todo{&copy->transform()};
        while (!todo.empty()) {
            Transform* tr = todo.back();
            todo.pop_back();
            for (Transform* c : tr->children()) todo.push_back(c);
            SceneObject& o = tr->gameObject();
            auto* mesh = o.GetComponent<MeshRenderer>();
            auto* col = o.GetComponent<Collider>();
            if (!mesh || !col || dynamic_cast<PlaneCollider*>(col)) continue;
            SCOPED_TRACE(o.Path());
            Vector3 s = tr->lossyScale();
            Box3 m = MeshBounds(mesh->mesh);
            Box3 drawn{Vector3::Scale(m.centre, s), Vector3::Scale(m.half, Abs(s))};
            Box3 hits{Vector3::Scale(col->center, s), {}};
            if (auto* box = dynamic_cast<BoxCollider*>(col)) {
                hits.half = Vector3::Scale(box->size * 0.5f, Abs(s));
            } else if (auto* sphere = dynamic_cast<SphereCollider*>(col)) {
                // A sphere has one radius for all axes, taken from the largest scale. Radius 0.5
                // at scale (1, 2, 1) collides with a half size of 1 everywhere, so a mesh drawn
                // 0.5 wide on x fails below.
                float r = sphere->radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
                hits.half = {r, r, r};
            } else {
                // A new collider kind fails here instead of slipping through uncompared, and the
                // walk goes on with the other objects.
                ADD_FAILURE() << "a collider kind this check does not know";
                continue;
            }
            const float d[3] = {drawn.half.x, drawn.half.y, drawn.half.z};
            const float h[3] = {hits.half.x, hits.half.y, hits.half.z};
            const float dc[3] = {drawn.centre.x, drawn.centre.y, drawn.centre.z};
            const float hc[3] = {hits.centre.x, hits.centre.y, hits.centre.z};
            for (int i = 0; i < 3; ++i) {
                // The slack is 5% of the drawn half size, 0.0251 for a half of 0.5. The constant
                // keeps a flat axis, whose half size is 0, from needing an exact match.
                EXPECT_NEAR(h[i], d[i], 0.05f * d[i] + 1e-4f) << "axis " << i << ": drawn half size " << d[i]
                                                             << ", collider's " << h[i];
                EXPECT_NEAR(hc[i], dc[i], 0.05f * d[i] + 1e-4f) << "axis " << i << ": centres apart";
            }
            compared.insert(o.name());
        }
    }
    // Guards against passing on nothing, as when hardly any file qualifies as a template.
    EXPECT_GE(templates, 8);
    // The ones that matter in play were among them.
    for (const char* name : {"Ball", "Powerup", "Shard 0"}) EXPECT_EQ(compared.count(name), 1u) << name;
}

TEST(DrawnSizes, TheBallIsDrawnAtItsColliderSize) {
    // The radius the ball's own code reckons with (its marks sit that far
    // below it), the collider's and the sphere drawn for it agree.
    testing_support::SceneContext ctx;
    namespace fs = std::filesystem;
    fs::copy(TENNIS_ASSETS, ctx.dir().path() / "assets", fs::copy_options::recursive);
    ASSERT_TRUE(ctx.LoadScene("Sizes", R"({"objects": [{"name": "Floor"}]})"));
    SceneObject* ball = ctx.engine().Instantiate(ctx.engine().resources().GetTemplate("Templates/Ball"), {0.f, 5.f, 0.f});
    ASSERT_NE(ball, nullptr);
    auto* sphere = ball->GetComponent<SphereCollider>();
    ASSERT_NE(sphere, nullptr);
    auto* script = ball->GetComponent<match::Ball>();
    ASSERT_NE(script, nullptr);
    float s = ball->transform().lossyScale().x;
    EXPECT_NEAR(sphere->radius * s, script->offset, 1e-4f);
    // A faceted sphere reaches its full radius just where a vertex lies on the axis, so the mesh
    // gets more slack than the collider.
    EXPECT_NEAR(MeshBounds(PrimitiveMesh::Sphere).half.x * s, script->offset, 1e-3f);
}
