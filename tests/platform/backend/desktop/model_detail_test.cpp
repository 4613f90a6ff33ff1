// The lower detail of the window's characters: fewer triangles, the same
// vertices (so the same skin weights), the same outline to within a pixel at
// the largest size it is drawn at, and the same winding.
#include "platform/backend/desktop/model_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace eng;
using eng::desktop::ExtentOf;
using eng::desktop::kFullDetailFromPixels;
using eng::desktop::LowerDetail;

namespace {

std::unique_ptr<Model> LoadShipped(const std::string& name) {
    std::string error;
    auto m = Model::Load(std::string(TENNIS_ASSETS) + "/models/" + name, error);
    EXPECT_NE(m, nullptr) << error;
    return m;
}

// The rest bounds of the vertices a triangle list uses.
void BoundsOf(const ModelMesh& m, const std::vector<std::uint32_t>& indices, float lo[3], float hi[3]) {
    for (int k = 0; k < 3; ++k) lo[k] = 1e30f, hi[k] = -1e30f;
    for (std::uint32_t i : indices) {
        const float p[3] = {m.vertices[i].px, m.vertices[i].py, m.vertices[i].pz};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
}

// A triangle's area, less than nothing when its face turns away from the way
// its corners' normals point.
float AreaOut(const ModelMesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const ModelVertex &p = m.vertices[a], &q = m.vertices[b], &r = m.vertices[c];
    const float u[3] = {q.px - p.px, q.py - p.py, q.pz - p.pz}, v[3] = {r.px - p.px, r.py - p.py, r.pz - p.pz};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float s[3] = {p.nx + q.nx + r.nx, p.ny + q.ny + r.ny, p.nz + q.nz + r.nz};
    const float area = 0.5f * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return n[0] * s[0] + n[1] * s[1] + n[2] * s[2] > 0.f ? area : -area;
}

}  // namespace

TEST(ModelDetail, ShippedCharactersKeepTheirOutlineWithFarFewerTriangles) {
    for (const char* name : {"character.glb", "referee.glb"}) {
        SCOPED_TRACE(name);
        auto model = LoadShipped(name);
        ASSERT_NE(model, nullptr);
        const float size = ExtentOf(*model).size;
        ASSERT_GT(size, 0.5f);
        // A pixel of the model at the largest size the lower detail is drawn at.
        const float pixel = size / kFullDetailFromPixels;
        std::size_t whole = 0, thinned = 0;
        // The area that faces the way its corners' normals point, less the area that faces in.
        float wholeOut = 0.f, thinnedOut = 0.f;
        for (const ModelMesh& m : model->meshes()) {
            SCOPED_TRACE(m.name);
            const std::vector<std::uint32_t> lower = LowerDetail(m, size);
            ASSERT_EQ(lower.size() % 3, 0u);
            ASSERT_FALSE(lower.empty());
            ASSERT_LE(lower.size(), m.indices.size());
            whole += m.indices.size() / 3;
            thinned += lower.size() / 3;
            ASSERT_TRUE(
                std::all_of(lower.begin(), lower.end(), [&](std::uint32_t i) { return i < m.vertices.size(); }));
            float lo[3], hi[3], wlo[3], whi[3];
            BoundsOf(m, lower, lo, hi);
            BoundsOf(m, m.indices, wlo, whi);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(lo[k], wlo[k], 1.5f * pixel) << "axis " << k;
                EXPECT_NEAR(hi[k], whi[k], 1.5f * pixel) << "axis " << k;
            }
            for (std::size_t t = 0; t < lower.size(); t += 3)
                thinnedOut += AreaOut(m, lower[t], lower[t + 1], lower[t + 2]);
            for (std::size_t t = 0; t < m.indices.size(); t += 3)
                wholeOut += AreaOut(m, m.indices[t], m.indices[t + 1], m.indices[t + 2]);
        }
        std::printf("%s: %zu triangles, %zu in the lower detail\n", name, whole, thinned);
        EXPECT_LT(thinned, whole * 2 / 3);
        // Turned inside out, the area facing out would fall or go below nothing.
        EXPECT_GT(thinnedOut, 0.8f * wholeOut);
    }
}

TEST(ModelDetail, SmallOrDamagedPiecesComeBackWhole) {
    auto model = LoadShipped("character.glb");
    ASSERT_NE(model, nullptr);
    const float size = ExtentOf(*model).size;
    auto largest =
        std::max_element(model->meshes().begin(), model->meshes().end(),
                         [](const ModelMesh& a, const ModelMesh& b) { return a.indices.size() < b.indices.size(); });
    ASSERT_NE(largest, model->meshes().end());
    ASSERT_LT(LowerDetail(*largest, size).size(), largest->indices.size());

    ModelMesh small = *largest;
    small.indices.resize(30 * 3);
    EXPECT_EQ(LowerDetail(small, size), small.indices);

    // An index past the vertices, as a damaged file might hold: nothing read past them.
    ModelMesh damaged = *largest;
    damaged.indices[4] = static_cast<std::uint32_t>(damaged.vertices.size());
    EXPECT_EQ(LowerDetail(damaged, size), damaged.indices);
    // A model of no size has no pixel to measure by.
    EXPECT_EQ(LowerDetail(*largest, 0.f), largest->indices);
}
