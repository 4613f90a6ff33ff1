// What the renderer works out for one camera before it calls GL: where each
// draw item stands, which plain planes are cut down to what the camera can see,
// which cut of its primitive each item is drawn from, and the order of the
// draws. No GL or SDL here, so all of it runs (and is tested) without a window.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/backend/desktop/flat_cover.h"
#include "platform/base/math.h"
#include "platform/kinds/meshes.h"
#include "platform/kinds/render.h"

namespace eng::desktop {

// How many PrimitiveMesh values there are.
constexpr int kMeshKinds = 5;

// One primitive at one cut: what a draw item is drawn from.
struct MeshKey {
    PrimitiveMesh kind = PrimitiveMesh::Box;
    MeshCut cut = MeshCut::Fine;
    friend bool operator==(MeshKey, MeshKey) = default;
};

constexpr std::size_t kMeshKeys = static_cast<std::size_t>(kMeshKinds * kMeshCuts);

// Every key: the fine cuts, then the coarse ones, then the tiny ones.
std::array<MeshKey, kMeshKeys> AllMeshKeys();

// One T for every primitive at every cut (the renderer's GPU meshes), found by its key.
template <class T>
class ByMeshKey {
public:
    T& operator[](MeshKey k) { return slots_[Slot(k)]; }
    const T& operator[](MeshKey k) const { return slots_[Slot(k)]; }
    auto begin() { return slots_.begin(); }
    auto end() { return slots_.end(); }

private:
    static std::size_t Slot(MeshKey k) {
        return static_cast<std::size_t>(k.kind) + static_cast<std::size_t>(k.cut) * kMeshKinds;
    }
    std::array<T, kMeshKeys> slots_{};
};

// One drawn copy of a mesh as the mesh shader reads it, per instance.
struct Instance {
    float model[16];
    float normal[9];
    float color[4];
    float emission[3];
};
static_assert(sizeof(Instance) == 32 * sizeof(float));

struct DrawItem {
    MeshKey mesh;
    unsigned texture;  // the GL texture's name; 0 for none
    bool transparent;
    float depth;             // distance to the camera (opaque: to the far side), for the drawing order
    float size;              // rough world radius
    int group = 0;           // opaque: which shared draw
    float groupDepth = 0.f;  // opaque: that draw's average depth
    // Opaque and textured, with no glow and wholly nearer than where the fog
    // starts: drawn by a program that leaves the fog and glow out (three values
    // fewer to carry to every pixel).
    bool unfogged = false;
    Instance inst;
};

glm::vec3 ToGlm(Vector3 v);
// The rotation as the engine applies it, column by column.
glm::mat3 RotationMatrix(Quaternion q);

// Where an item is drawn: its model matrix, the matrix for its normals and its
// rough world radius (from its primitive's bounding box).
void PlaceItem(DrawItem& it, const glm::mat4& model);

// The vertical field of view a camera set up for a phone held upright (9:16)
// draws with at `aspect` (width over height): narrower shapes widen it so the
// sideways view stays; wider ones keep it, so the height of the view stays and
// the extra width shows more on both sides.
float FieldOfViewFor(float verticalDegrees, float aspect);

// Where a camera stands and what its lens is.
struct Eye {
    Vector3 position;
    Quaternion rotation;
    float fieldOfView = 60.f;  // vertical, degrees, for a portrait phone
    float nearClip = 0.3f, farClip = 1000.f;
    Color background{0.f, 0.f, 0.f, 1.f};
};

struct View {
    glm::mat4 viewProj;
    glm::vec3 position, right, up;
    glm::vec4 planes[6];   // the view volume's sides, normals inward, unit length
    glm::vec3 background;  // what the camera clears to
    float focalPixels;     // pixels across for one unit at one unit's distance
    glm::vec2 pixels;      // the target's size
};

// The view of an eye into a target of `aspect` (width over height) and
// `heightPixels` rows.
View ViewFrom(const Eye& eye, float aspect, float heightPixels);
View ViewOf(const Camera& cam, float aspect, float heightPixels);

// The largest of a placement's three axis scales: how much bigger than its own
// units a thing is drawn, at most.
float LargestScale(const glm::mat4& m);
// Whether a sphere lies wholly outside a view volume given by its sides (as View::planes).
bool SphereOutside(const glm::vec4 (&planes)[6], const glm::vec3& centre, float radius);
// Whether a thing lies wholly outside the view volume, by its rough radius.
bool OutsideView(const View& v, const DrawItem& d);

// Whether no fog reaches any part of a thing seen from `eye`: the fog is off,
// or linear and every corner of the thing's box lies nearer than its start.
bool BeforeTheFog(const DrawItem& d, const glm::vec3& eye, const RenderSettingsData& rs);

// The cut an item drawn from `mesh`, of rough radius `size`, is drawn from at
// `distance` from a camera of `focalPixels`: round things that cover few pixels
// from a coarse or a tiny cut, a plane's fine grid only where the fog changes
// across it. A plane's strip (already cut to a long, narrow piece) stays one.
MeshKey CutFor(MeshKey mesh, float size, float distance, float focalPixels, const RenderSettingsData& rs);

// One camera's plan, made anew for every camera of every frame; the lists stay
// between plans, so a frame allocates nothing once they have grown.
class ViewPlan {
public:
    // Plans the view of `items` (the frame's draw items, which must outlive the plan).
    void Make(const std::vector<DrawItem>& items, const View& v, const RenderSettingsData& rs);
    // What the camera sees, in drawing order, each at its cut: the opaque
    // groups (a mesh, a texture and whether the fog reaches them, each) front to back by their average far
    // side, and within one likewise; then the transparent things back to front.
    const std::vector<DrawItem>& drawn() const { return visible_; }
    // How many draws the opaque things take: one per group.
    std::size_t opaqueGroups() const { return groups_.size(); }
    // The opaque flat planes seen from above, as far as they are drawn.
    const std::vector<FlatRect>& floors() const { return floors_; }

    // The first step alone: `items` with each plain plane (no texture, opaque,
    // lying flat) cut down to what can show, which may be `items` itself.
    const std::vector<DrawItem>& CutPlanes(const std::vector<DrawItem>& items, const View& v,
                                           const RenderSettingsData& rs);

private:
    struct Cover {
        const DrawItem* item;
        bool plane;  // else an upright box
        FlatRect rect;
        UprightBox box;
    };
    struct Group {
        MeshKey mesh;
        unsigned texture;
        bool unfogged;
        float sum = 0.f;
        int count = 0;
    };
    std::vector<FlatRect> floors_;
    std::vector<DrawItem> cut_;  // the items with plain planes cut to what this camera can see of them
    std::vector<Cover> covers_;
    std::vector<FlatRect> pieces_, next_;
    std::vector<DrawItem> visible_;
    std::vector<Group> groups_;
};

}  // namespace eng::desktop
