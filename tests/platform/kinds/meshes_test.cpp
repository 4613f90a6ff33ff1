// The primitive meshes: closed, wound outward, with unit normals, and of the
// sizes the scenes are laid out for.
#include "platform/kinds/meshes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;
using eng::desktop::BuildPrimitive;
using eng::desktop::MeshCut;
using eng::desktop::MeshData;

namespace {

struct Shape {
    PrimitiveMesh kind;
    Vector3 min, max;  // bounding box
};

class DesktopMeshes : public ::testing::TestWithParam<Shape> {};

Vector3 Pos(const MeshData& m, std::uint32_t i) {
    const auto& v = m.vertices[i];
    return {v.px, v.py, v.pz};
}

}  // namespace

TEST_P(DesktopMeshes, SizedWoundOutwardWithUnitNormals) {
    const Shape s = GetParam();
    // Every cut: the fine one, and the coarse and tiny ones drawn for what covers few pixels.
    for (MeshCut cut : {MeshCut::Fine, MeshCut::Coarse, MeshCut::Tiny}) {
        SCOPED_TRACE(static_cast<int>(cut));
        MeshData m = BuildPrimitive(s.kind, cut);
        ASSERT_FALSE(m.vertices.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (const auto& v : m.vertices) {
            lo = {std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz)};
            hi = {std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz)};
            EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.f, 1e-4f);
        }
        if (cut == MeshCut::Tiny) {
            // Six segments: a hexagon in the circle, reaching it at its corners,
            // so across the flats it spans cos 30 degrees of the box.
            const float flats = std::cos(3.14159265f / 6.f);
            const float got[] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
            const float box[] = {s.min.x, s.min.y, s.min.z, s.max.x, s.max.y, s.max.z};
            for (int i = 0; i < 6; ++i) {
                EXPECT_LE(std::abs(got[i]), std::abs(box[i]) + 1e-4f) << i;
                EXPECT_GE(std::abs(got[i]), flats * std::abs(box[i]) - 1e-4f) << i;
            }
        } else {
            for (float d : {lo.x - s.min.x, lo.y - s.min.y, lo.z - s.min.z, hi.x - s.max.x, hi.y - s.max.y, hi.z - s.max.z})
                EXPECT_NEAR(d, 0.f, 1e-4f);
        }
        // Every triangle faces the way its vertices' normals point and has an area:
        // culling keeps exactly the outside.
        double area = 0;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            ASSERT_LT(m.indices[t + 2], m.vertices.size());
            Vector3 a = Pos(m, m.indices[t]), b = Pos(m, m.indices[t + 1]), c = Pos(m, m.indices[t + 2]);
            Vector3 n = Vector3::Cross(b - a, c - a);
            const auto& va = m.vertices[m.indices[t]];
            EXPECT_GT(n.Magnitude(), 1e-7f) << "triangle " << t / 3 << " is degenerate";
            EXPECT_GT(Vector3::Dot(n, {va.nx, va.ny, va.nz}), 0.f) << "triangle " << t / 3;
            area += n.Magnitude() / 2;
        }
        EXPECT_GT(area, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(DesktopPrimitives, DesktopMeshes,
                         ::testing::Values(Shape{PrimitiveMesh::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                                           Shape{PrimitiveMesh::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
                                           Shape{PrimitiveMesh::Capsule, {-0.5f, -1.f, -0.5f}, {0.5f, 1.f, 0.5f}},
                                           Shape{PrimitiveMesh::Cylinder, {-0.5f, -1.f, -0.5f}, {0.5f, 1.f, 0.5f}},
                                           Shape{PrimitiveMesh::Plane, {-5.f, 0.f, -5.f}, {5.f, 0.f, 5.f}}),
                         [](const auto& param) { return std::string(PrimitiveMeshName(param.param.kind)); });

TEST(DesktopMeshesArea, ClosedShapesHaveTheirSurfaceArea) {
    // A mesh with a missing strip or a doubled face shows up in its surface area.
    struct Case {
        PrimitiveMesh kind;
        double area, tolerance;
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {PrimitiveMesh::Box, 6.0, 1e-5},
        {PrimitiveMesh::Sphere, pi, 0.03},                        // 4 pi r^2, r = 0.5
        {PrimitiveMesh::Capsule, pi + 2 * pi * 0.5 * 1.0, 0.05},  // sphere + side of height 1
        {PrimitiveMesh::Cylinder, 2 * pi * 0.5 * 2 + 2 * pi * 0.25, 0.05},
        {PrimitiveMesh::Plane, 100.0, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(PrimitiveMeshName(c.kind));
        MeshData m = BuildPrimitive(c.kind);
        double area = 0;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            Vector3 a = Pos(m, m.indices[t]), b = Pos(m, m.indices[t + 1]), d = Pos(m, m.indices[t + 2]);
            area += Vector3::Cross(b - a, d - a).Magnitude() / 2;
        }
        EXPECT_NEAR(area, c.area, c.area * c.tolerance);
    }
}
