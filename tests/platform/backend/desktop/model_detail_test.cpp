// The lower details of the window's characters: fewer triangles, the same
// vertices (so the same skin weights), the same outline to within a pixel or so
// at the largest size each is drawn at, the same winding, and no gap where the
// parts of a piece meet.
#include "platform/backend/desktop/model_detail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>

using namespace eng;
using eng::desktop::DetailFor;
using eng::desktop::ExtentOf;
using eng::desktop::kDetailBelowPixels;
using eng::desktop::kLowerDetails;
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

float AreaOut(const ModelMesh& m, const std::vector<std::uint32_t>& indices) {
    float sum = 0.f;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        sum += AreaOut(m, indices[t], indices[t + 1], indices[t + 2]);
    return sum;
}

using Position = std::array<float, 3>;
std::set<Position> PositionsOf(const ModelMesh& m, const std::vector<std::uint32_t>& indices) {
    std::set<Position> out;
    for (std::uint32_t i : indices) out.insert({m.vertices[i].px, m.vertices[i].py, m.vertices[i].pz});
    return out;
}

}  // namespace

TEST(ModelDetail, ShippedCharactersKeepTheirOutlineWithFarFewerTrianglesAtEachDetail) {
    for (const char* name : {"character.glb", "referee.glb"}) {
        SCOPED_TRACE(name);
        auto model = LoadShipped(name);
        ASSERT_NE(model, nullptr);
        const float size = ExtentOf(*model).size;
        ASSERT_GT(size, 0.5f);
        std::size_t whole = 0;
        std::array<std::size_t, kLowerDetails> thinned{};
        for (const ModelMesh& m : model->meshes()) {
            SCOPED_TRACE(m.name);
            whole += m.indices.size() / 3;
            std::size_t before = m.indices.size();
            for (std::size_t level = 0; level < kLowerDetails; ++level) {
                SCOPED_TRACE(kDetailBelowPixels[level]);
                // A pixel of the model at the largest size this detail is drawn at.
                const float pixel = size / kDetailBelowPixels[level];
                const std::vector<std::uint32_t> lower = LowerDetail({&m}, size, kDetailBelowPixels[level]).front();
                ASSERT_EQ(lower.size() % 3, 0u);
                ASSERT_FALSE(lower.empty());
                // A detail that keeps more than the one above it is drawn as that one.
                before = std::min(before, lower.size());
                thinned[level] += before / 3;
                ASSERT_TRUE(
                    std::all_of(lower.begin(), lower.end(), [&](std::uint32_t i) { return i < m.vertices.size(); }));
                float lo[3], hi[3], wlo[3], whi[3];
                BoundsOf(m, lower, lo, hi);
                BoundsOf(m, m.indices, wlo, whi);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(lo[k], wlo[k], 1.5f * pixel) << "axis " << k;
                    EXPECT_NEAR(hi[k], whi[k], 1.5f * pixel) << "axis " << k;
                }
                // Turned inside out, the area facing out would fall or go below nothing.
                EXPECT_GT(AreaOut(m, lower), 0.7f * AreaOut(m, m.indices));
            }
        }
        std::printf("%s: %zu triangles, %zu, %zu and %zu in the lower details\n", name, whole, thinned[0], thinned[1],
                    thinned[2]);
        EXPECT_LT(thinned[0], whole * 85 / 100);
        EXPECT_LT(thinned[kLowerDetails - 1], whole / 2);
    }
}

TEST(ModelDetail, APieceOfSeveralMaterialsIsThinnedWithoutGapsBetweenThem) {
    auto model = LoadShipped("crowd.glb");
    ASSERT_NE(model, nullptr);
    const float size = ExtentOf(*model).size;
    std::vector<const ModelMesh*> body;
    for (const ModelMesh& m : model->meshes())
        if (m.name == "Body_0") body.push_back(&m);
    ASSERT_GE(body.size(), 2u) << "the spectator's body is no longer one mesh a material";
    const float pixels = kDetailBelowPixels[kLowerDetails - 1];
    const auto lower = LowerDetail(body, size, pixels);
    ASSERT_EQ(lower.size(), body.size());
    std::size_t whole = 0, kept = 0;
    for (std::size_t p = 0; p < body.size(); ++p) {
        whole += body[p]->indices.size() / 3;
        kept += lower[p].size() / 3;
        ASSERT_TRUE(std::all_of(lower[p].begin(), lower[p].end(),
                                [&](std::uint32_t i) { return i < body[p]->vertices.size(); }));
    }
    std::printf("crowd body: %zu triangles, %zu at %.0f pixels\n", whole, kept, pixels);
    EXPECT_LT(kept, whole * 3 / 4);
    // Where two parts meet, a corner one keeps the other keeps too (were they
    // thinned apart, their edges would part and let the stand show through).
    for (std::size_t a = 0; a < body.size(); ++a)
        for (std::size_t b = 0; b < body.size(); ++b) {
            if (a == b) continue;
            const std::set<Position> keptA = PositionsOf(*body[a], lower[a]), keptB = PositionsOf(*body[b], lower[b]);
            const std::set<Position> allB = PositionsOf(*body[b], body[b]->indices);
            for (const Position& p : keptA)
                if (allB.count(p)) {
                    EXPECT_TRUE(keptB.count(p)) << "part " << a << " keeps a seam corner part " << b << " drops";
                }
        }
}

TEST(ModelDetail, TheDetailFollowsTheSizeOnTheScreen) {
    struct Case {
        float pixelsTall;
        std::size_t level;
    };
    const Case cases[] = {{400.f, 0}, {171.f, 0}, {169.f, 1}, {111.f, 1}, {109.f, 2}, {61.f, 2}, {59.f, 3}, {5.f, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelsTall);
        // A model 2 units tall, 10 away, through a lens of `pixelsTall` * 5 pixels a unit at one unit.
        EXPECT_EQ(DetailFor(2.f, 10.f, c.pixelsTall * 5.f), c.level);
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
