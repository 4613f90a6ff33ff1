#include "platform/kinds/meshes.h"

#include <cmath>

namespace eng::desktop {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Enough to look round in a phone-sized window without costing the software
// rasteriser much: these meshes are drawn instanced, so vertices are cheap.
// How finely round things are cut: the fine cut for what is near, the coarse one
// for what covers few pixels, the tiny one for what covers fewer (the crowd
// across the court, whose triangles the software rasteriser sets up one by one
// whatever their size).
struct Detail {
    int segments, rings;
};
// The tiny cut has six segments and four rings. At the small sizes it is used
// for, its outline strays no further from a circle than the coarse cut's does
// at its own, and its light changes in coarser steps.
constexpr Detail kFine{16, 12}, kCoarse{8, 6}, kTiny{6, 4};

void AddQuad(MeshData& m, MeshVertex a, MeshVertex b, MeshVertex c, MeshVertex d) {
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

MeshData Box() {
    MeshData m;
    // Each face: normal n, and two in-plane axes u, v with u x v = n.
    struct Face {
        float n[3], u[3], v[3];
    };
    const Face faces[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const Face& f : faces) {
        auto corner = [&](float su, float sv) {
            MeshVertex v{};
            v.px = 0.5f * (f.n[0] + su * f.u[0] + sv * f.v[0]);
            v.py = 0.5f * (f.n[1] + su * f.u[1] + sv * f.v[1]);
            v.pz = 0.5f * (f.n[2] + su * f.u[2] + sv * f.v[2]);
            v.nx = f.n[0];
            v.ny = f.n[1];
            v.nz = f.n[2];
            v.u = 0.5f * (su + 1.f);
            v.v = 0.5f * (sv + 1.f);
            return v;
        };
        AddQuad(m, corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
    }
    return m;
}

// Two neighbouring vertices of a ring that sit on the axis.
bool IsPole(const MeshData& m, std::uint32_t a, std::uint32_t b) {
    const MeshVertex &va = m.vertices[a], &vb = m.vertices[b];
    return std::abs(va.px - vb.px) < 1e-7f && std::abs(va.pz - vb.pz) < 1e-7f;
}

// A surface of revolution about y: rings from the bottom pole (or rim) upward.
// profile(i) gives radius, height, and the normal's radial and y parts.
template <class Profile>
void Revolve(MeshData& m, const Detail& d, int rings, Profile profile) {
    const int segments = d.segments;
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    for (int i = 0; i <= rings; ++i) {
        float r, y, nr, ny;
        profile(i, r, y, nr, ny);
        for (int s = 0; s <= segments; ++s) {
            float a = 2.f * kPi * static_cast<float>(s) / segments;
            float c = std::cos(a), sn = std::sin(a);
            m.vertices.push_back({r * c, y, r * sn, nr * c, ny, nr * sn, static_cast<float>(s) / segments,
                                  static_cast<float>(i) / static_cast<float>(rings)});
        }
    }
    const std::uint32_t row = segments + 1;
    for (int i = 0; i < rings; ++i)
        for (int s = 0; s < segments; ++s) {
            std::uint32_t a = base + static_cast<std::uint32_t>(i) * row + static_cast<std::uint32_t>(s);
            std::uint32_t b = a + 1, c = a + row, e = a + row + 1;
            // Skip the triangles that collapse at a pole.
            bool bottomPole = IsPole(m, a, b);
            bool topPole = IsPole(m, c, e);
            if (!bottomPole) m.indices.insert(m.indices.end(), {a, c, b});
            if (!topPole) m.indices.insert(m.indices.end(), {b, c, e});
        }
}

MeshData Sphere(const Detail& d) {
    MeshData m;
    const int rings = d.rings;
    Revolve(m, d, rings, [rings](int i, float& r, float& y, float& nr, float& ny) {
        float phi = kPi * static_cast<float>(i) / rings - kPi / 2.f;  // -90..90 degrees
        nr = std::cos(phi);
        ny = std::sin(phi);
        r = 0.5f * nr;
        y = 0.5f * ny;
    });
    return m;
}

MeshData Capsule(const Detail& d) {
    MeshData m;
    // Two hemispheres of radius 0.5 joined by a straight part from y -0.5 to 0.5.
    const int half = d.rings / 2;
    Revolve(m, d, 2 * half + 1, [half](int i, float& r, float& y, float& nr, float& ny) {
        int k = i <= half ? i : i - 1;  // ring half is repeated for the straight part
        float phi = kPi * static_cast<float>(k) / (2 * half) - kPi / 2.f;
        nr = std::cos(phi);
        ny = std::sin(phi);
        r = 0.5f * nr;
        y = 0.5f * ny + (i <= half ? -0.5f : 0.5f);
    });
    return m;
}

void Disc(MeshData& m, const Detail& d, float y, float ny) {
    const int segments = d.segments;
    auto centre = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({0.f, y, 0.f, 0.f, ny, 0.f, 0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        float a = 2.f * kPi * static_cast<float>(s) / segments;
        float c = std::cos(a), sn = std::sin(a);
        m.vertices.push_back({0.5f * c, y, 0.5f * sn, 0.f, ny, 0.f, 0.5f + 0.5f * c, 0.5f + 0.5f * sn});
    }
    for (int s = 0; s < segments; ++s) {
        std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(s), b = a + 1;
        if (ny > 0)
            m.indices.insert(m.indices.end(), {centre, b, a});
        else
            m.indices.insert(m.indices.end(), {centre, a, b});
    }
}

MeshData Cylinder(const Detail& d) {
    MeshData m;
    Revolve(m, d, 1, [](int i, float& r, float& y, float& nr, float& ny) {
        r = 0.5f;
        y = i == 0 ? -1.f : 1.f;
        nr = 1.f;
        ny = 0.f;
    });
    Disc(m, d, 1.f, 1.f);
    Disc(m, d, -1.f, -1.f);
    return m;
}

// A grid rather than one quad, so fog worked out per vertex follows the
// distance across a large ground. The coarse cut (4 x 4) is for a plane the
// fog hardly changes over (the court): each of the fine grid's triangles costs
// the software rasteriser more than the pixels it would get right.
MeshData Plane(int across, int along) {
    MeshData m;
    auto v = [](float x, float z) { return MeshVertex{x, 0.f, z, 0.f, 1.f, 0.f, x / 10.f + 0.5f, z / 10.f + 0.5f}; };
    const float stepX = 10.f / static_cast<float>(across), stepZ = 10.f / static_cast<float>(along);
    for (int i = 0; i < across; ++i)
        for (int j = 0; j < along; ++j) {
            float x0 = -5.f + stepX * static_cast<float>(i), z0 = -5.f + stepZ * static_cast<float>(j);
            // u = +z, v = +x gives u x v = +y.
            AddQuad(m, v(x0, z0), v(x0, z0 + stepZ), v(x0 + stepX, z0 + stepZ), v(x0 + stepX, z0));
        }
    return m;
}

}  // namespace

MeshData BuildPrimitive(PrimitiveMesh kind, MeshCut cut) {
    const Detail& d = cut == MeshCut::Fine ? kFine : cut == MeshCut::Coarse ? kCoarse : kTiny;
    switch (kind) {
        case PrimitiveMesh::Box: return Box();
        case PrimitiveMesh::Sphere: return Sphere(d);
        case PrimitiveMesh::Capsule: return Capsule(d);
        case PrimitiveMesh::Cylinder: return Cylinder(d);
        case PrimitiveMesh::Plane:
            return cut == MeshCut::Fine ? Plane(16, 16) : cut == MeshCut::Coarse ? Plane(4, 4) : Plane(2, 16);
    }
    return Box();
}

}  // namespace eng::desktop
