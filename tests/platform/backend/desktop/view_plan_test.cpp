// One camera's plan of what it draws, worked out without GL: which cut of its
// primitive a thing is drawn from, which plain planes are cut down to what the
// camera can see, and the order of the draws.
#include "platform/backend/desktop/view_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

using namespace eng;
using namespace eng::desktop;

namespace {

// An item of `kind` at `at`, scaled by `scale`; `id` rides in its colour's red
// channel (a hundredth a step) so the tests can tell the items apart.
DrawItem Item(int id, PrimitiveMesh kind, glm::vec3 at, glm::vec3 scale = glm::vec3(1.f), unsigned texture = 0,
              bool transparent = false) {
    DrawItem it{};
    // Items enter the plan at the fine cut; choosing a coarser one is the plan's work, which the
    // tests below check.
    it.mesh = {kind, MeshCut::Fine};
    it.texture = texture;
    it.transparent = transparent;
    // The scale is applied before the translation, so it stretches the item about its own centre
    // and leaves that centre at the given place.
    PlaceItem(it, glm::scale(glm::translate(glm::mat4(1.f), at), scale));
    it.inst.color[0] = static_cast<float>(id) / 100.f;
    it.inst.color[3] = transparent ? 0.5f : 1.f;
    return it;
}

// Undoes the division by a hundred. The added half rounds to the nearest number: 3 / 100 as a
// float may come back as 2.9999, which a plain cast would turn into 2.
int IdOf(const DrawItem& d) { return static_cast<int>(d.inst.color[0] * 100.f + 0.5f); }

std::vector<int> Ids(const std::vector<DrawItem>& items) {
    std::vector<int> ids;
    for (const DrawItem& d : items) ids.push_back(IdOf(d));
    return ids;
}

// Joins the numbers with spaces so that a failed comparison prints both orders in full. An empty
// list gives an empty string.
std::string Text(const std::vector<int>& ids) {
    std::string s;
    for (int id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
    return s;
}

// The world rectangle a plane item covers, from where its model puts the
// primitive's corners (so a strip, turned a quarter, reads back too).
FlatRect Covered(const DrawItem& d) {
    const glm::mat4 m = glm::make_mat4(d.inst.model);
    // The bounds start inside out so that the first corner sets them; the height is the model's
    // translation.
    FlatRect r{1e9f, -1e9f, 1e9f, -1e9f, m[3].y};
    for (float x : {-5.f, 5.f})
        for (float z : {-5.f, 5.f}) {
            // The plane primitive runs from -5 to 5 on both axes, so a scale of 6 covers 60 units.
            // Taking the least and greatest over all four corners keeps the result right when a
            // turn swaps the axes.
            const glm::vec4 p = m * glm::vec4(x, 0.f, z, 1.f);
            r.x0 = std::min(r.x0, p.x);
            r.x1 = std::max(r.x1, p.x);
            r.z0 = std::min(r.z0, p.z);
            r.z1 = std::max(r.z1, p.z);
        }
    return r;
}

float Area(const FlatRect& r) { return (r.x1 - r.x0) * (r.z1 - r.z0); }

// The comparisons are strict, so pieces that merely share an edge do not overlap.
bool Overlap(const FlatRect& a, const FlatRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1; }

// A square target of 1000 pixels, the eye looking down +z from the origin.
Eye AtOrigin() { return {}; }

// Straight down from `height` over the origin, +z at the top of the picture.
Eye Above(float height) {
    Eye e;
    e.position = {0.f, height, 0.f};
    // The eye looks straight down, so the usual up direction would be parallel to its gaze; +z is
    // given as up instead.
    e.rotation = Quaternion::LookRotation({0.f, -1.f, 0.f}, {0.f, 0.f, 1.f});
    return e;
}

// Fog that begins at the start distance and is complete at the end distance. The colour stays at
// its default unless a test sets it.
RenderSettingsData LinearFog(float start, float end) {
    RenderSettingsData rs;
    rs.fog = true;
    rs.fogMode = FogMode::Linear;
    rs.fogStartDistance = start;
    rs.fogEndDistance = end;
    return rs;
}

}  // namespace

TEST(DesktopViewPlan, EveryMeshKeyHasASlotOfItsOwn) {
    ByMeshKey<int> slots;
    const auto keys = AllMeshKeys();
    // All slots are written before one is read back, so two keys that shared a slot would leave
    // the later number in it. Numbers start at 1 to keep 0 as the sign of a slot that no key
    // reached.
    for (std::size_t i = 0; i < keys.size(); ++i) slots[keys[i]] = static_cast<int>(i) + 1;
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(slots[keys[i]], static_cast<int>(i) + 1) << "key " << i << " shares a slot";
        seen.insert({static_cast<int>(keys[i].kind), static_cast<int>(keys[i].cut)});
    }
    // The set drops duplicates, so this size is reached only if the key list holds each pair of
    // kind and cut.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kMeshKinds * kMeshCuts)) << "every kind at every cut";
    EXPECT_EQ(std::count(slots.begin(), slots.end(), 0), 0);
}

TEST(DesktopViewPlan, AThingsCutFollowsTheSizeItIsDrawnAtAndTheFogAcrossAPlane) {
    constexpr float kFocal = 1000.f;  // pixels across for a unit at a unit's distance
    const RenderSettingsData clear;
    const RenderSettingsData fog = LinearFog(10.f, 100.f);
    RenderSettingsData thick;
    thick.fog = true;
    thick.fogMode = FogMode::Exponential;
    thick.fogDensity = 0.05f;
    struct Case {
        const char* what;
        MeshKey mesh;
        // The size is a radius, half the extent: 0.5 at distance 5 gives 2 * 0.5 * 1000 / 5 = 200
        // pixels.
        float size, distance;
        // A reference to settings declared above the table, which therefore have to stay alive as
        // long as the rows are used.
        const RenderSettingsData& rs;
        MeshCut expect;
    };
    // The strip is a plane that already carries the tiny cut. Its rows expect it to keep that cut
    // with and without fog, while a plain plane moves between fine and coarse.
    const MeshKey sphere{PrimitiveMesh::Sphere}, capsule{PrimitiveMesh::Capsule}, cylinder{PrimitiveMesh::Cylinder},
        box{PrimitiveMesh::Box}, plane{PrimitiveMesh::Plane}, strip{PrimitiveMesh::Plane, MeshCut::Tiny};
    // Pixels across: 2 * size * focal / distance.
    const Case cases[] = {
        {"a sphere 200 pixels across", sphere, 0.5f, 5.f, clear, MeshCut::Fine},
        {"a sphere of just 80 pixels", sphere, 0.5f, 12.5f, clear, MeshCut::Fine},
        {"a sphere of 50 pixels", sphere, 0.5f, 20.f, clear, MeshCut::Coarse},
        {"a sphere of 25 pixels (a spectator's head)", sphere, 0.5f, 40.f, clear, MeshCut::Coarse},
        {"a sphere of 10 pixels", sphere, 0.5f, 100.f, clear, MeshCut::Tiny},
        {"a capsule of 50 pixels", capsule, 0.5f, 20.f, clear, MeshCut::Coarse},
        {"a capsule of 25 pixels (a spectator's body)", capsule, 0.5f, 40.f, clear, MeshCut::Tiny},
        {"a cylinder of 40 pixels", cylinder, 0.5f, 25.f, clear, MeshCut::Tiny},
        {"a cylinder of 60 pixels", cylinder, 0.5f, 25.f * 40.f / 60.f, clear, MeshCut::Coarse},
        {"a box of 3 pixels", box, 0.87f, 500.f, clear, MeshCut::Fine},
        {"a plane without fog", plane, 7.08f, 10.f, clear, MeshCut::Coarse},
        {"a plane the linear fog runs across", plane, 50.f, 40.f, fog, MeshCut::Fine},
        {"a small plane the fog changes by under a tenth", plane, 2.f, 50.f, fog, MeshCut::Coarse},
        {"a plane wholly past the fog's end", plane, 5.f, 200.f, fog, MeshCut::Coarse},
        {"a plane the thick fog runs across", plane, 10.f, 30.f, thick, MeshCut::Fine},
        {"a strip the fog runs along", strip, 50.f, 40.f, fog, MeshCut::Tiny},
        {"a strip without fog", strip, 50.f, 40.f, clear, MeshCut::Tiny},
    };
    // A plane's cut follows how much the fog changes across it. In the 10 to 100 fog, radius 2 at
    // distance 50 spans 48 to 52, a change of 4 / 90 or about 0.04, so coarse is enough. Radius 50
    // at 40 reaches from clear air to 90, nearly full fog, and needs the fine cut. Past the end
    // the fog is full on both sides and nothing changes.
    for (const Case& c : cases) {
        const MeshKey got = CutFor(c.mesh, c.size, c.distance, kFocal, c.rs);
        EXPECT_EQ(got.kind, c.mesh.kind) << c.what;
        // The cut is compared as a number so that a failure prints something readable.
        EXPECT_EQ(static_cast<int>(got.cut), static_cast<int>(c.expect)) << c.what;
    }
}

// Covers sorting, grouping and culling in one table. Opaque things that share mesh, texture and
// fog treatment form one draw; see-through things follow them and are ordered by depth alone.
TEST(DesktopViewPlan, OpaqueGroupsGoFrontToBackThenTransparentThingsBackToFront) {
    const View view = ViewFrom(AtOrigin(), 1.f, 1000.f);
    const RenderSettingsData rs;
    const PrimitiveMesh box = PrimitiveMesh::Box;
    struct Case {
        const char* what;
        std::vector<DrawItem> items;
        std::vector<int> order;
        // Counts draws of opaque things only, so the row with two see-through boxes and one solid
        // box expects 1.
        std::size_t opaqueGroups;
    };
    // In the third row the things at 4 and 30 share a texture and average 17, so the single thing
    // at 10 goes first even though one of the pair is nearer. In the fifth, the box of side 10
    // centred at 8 has its far face at 13, behind the small box's 10.5.
    const Case cases[] = {
        {"one draw's things, nearest first",
         {Item(1, box, {0, 0, 15}), Item(2, box, {0, 0, 5}), Item(3, box, {0, 0, 10})},
         {2, 3, 1},
         1},
        {"see-through things after the opaque ones, farthest first",
         {Item(1, box, {0, 0, 5}, glm::vec3(1.f), 0, true), Item(2, box, {0, 0, 15}, glm::vec3(1.f), 0, true),
          Item(3, box, {0, 0, 20})},
         {3, 2, 1},
         1},
        {"a draw goes by its things' average far side",
         {Item(1, box, {0, 0, 4}, glm::vec3(1.f), 1), Item(2, box, {0, 0, 30}, glm::vec3(1.f), 1),
          Item(3, box, {0, 0, 10}, glm::vec3(1.f), 2)},
         {3, 1, 2},
         2},
        {"a sphere and a box share no draw",
         {Item(1, PrimitiveMesh::Sphere, {0, 0, 3}), Item(2, box, {0, 0, 6}),
          Item(3, PrimitiveMesh::Sphere, {0, 0, 4})},
         {1, 3, 2},
         2},
        {"a large thing nearer goes after a small one whose far side is nearer",
         {Item(1, box, {0, 0, 8}, glm::vec3(10.f)), Item(2, box, {0, 0, 10})},
         {2, 1},
         1},
        {"things at one depth keep the order they came in",
         {Item(1, box, {0, 0, 10}), Item(2, box, {0, 0, 10}), Item(3, box, {0, 0, 10}, glm::vec3(1.f), 0, true),
          Item(4, box, {0, 0, 10}, glm::vec3(1.f), 0, true)},
         {1, 2, 3, 4},
         1},
        {"behind the eye, far off to the side and past the far plane: left out",
         {Item(1, box, {0, 0, -10}), Item(2, box, {100, 0, 10}), Item(3, box, {0, 0, 10}), Item(4, box, {0, 0, 2000})},
         {3},
         1},
        {"nothing in view", {Item(1, box, {0, 0, -10})}, {}, 0},
    };
    for (const Case& c : cases) {
        ViewPlan plan;
        plan.Make(c.items, view, rs);
        // Checks the culling as well as the order, since a thing wrongly kept or dropped changes
        // the text.
        EXPECT_EQ(Text(Ids(plan.drawn())), Text(c.order)) << c.what;
        EXPECT_EQ(plan.opaqueGroups(), c.opaqueGroups) << c.what;
        // One draw a group: the things of a group come one after another.
        std::set<std::tuple<int, int, unsigned>> done;
        for (std::size_t i = 0; i < plan.drawn().size(); ++i) {
            const DrawItem& d = plan.drawn()[i];
            // See-through things go strictly by depth, so equal ones may be apart and the rule of
            // one run a group does not apply to them.
            if (d.transparent) continue;
            const DrawItem* before = i > 0 ? &plan.drawn()[i - 1] : nullptr;
            // Same mesh, texture and fog treatment as the item before: the run goes on, and only
            // the first item of a run is recorded.
            if (before && d.mesh == before->mesh && d.texture == before->texture && d.unfogged == before->unfogged)
                continue;
            // The insert fails when this key already began an earlier run, which means the group
            // was split. Doubling the kind leaves the lowest bit free for the fog flag, so the two
            // cannot be confused.
            EXPECT_TRUE(done.insert({static_cast<int>(d.mesh.kind) * 2 + (d.unfogged ? 1 : 0),
                                     static_cast<int>(d.mesh.cut), d.texture})
                            .second)
                << c.what << ": a group split";
        }
    }
}

// A textured opaque thing that the fog cannot reach is drawn lit only, by a
// program that carries fewer values to its pixels; anything the fog may touch,
// that glows or that is seen through keeps the whole program, and the two kinds
// of one mesh and texture are separate draws.
TEST(DesktopViewPlan, TexturedThingsNearerThanTheFogAreDrawnWithoutIt) {
    const View view = ViewFrom(AtOrigin(), 1.f, 1000.f);
    const PrimitiveMesh box = PrimitiveMesh::Box, plane = PrimitiveMesh::Plane;
    // Works on a copy of the item and adds emission to one channel, which is enough to make it
    // count as glowing.
    auto glowing = [](DrawItem d) {
        d.inst.emission[1] = 0.2f;
        return d;
    };
    // The start distance of 10 stays in these settings though the mode is exponential, so the row
    // at distance 2 also shows that it is not consulted in that mode.
    RenderSettingsData exponential = LinearFog(10.f, 40.f);
    exponential.fogMode = FogMode::Exponential;
    struct Case {
        const char* what;
        DrawItem item;
        RenderSettingsData rs;
        bool unfogged;
    };
    // What counts is the far side, not the centre. The box of side 3 at 9 reaches 10.5, past the
    // start at 10. The plane scaled by 2 along z is 20 long and reaches from 8 to 18; scaled by
    // 0.4 it is 4 long and ends at 7, inside the clear part.
    const Case cases[] = {
        {"a textured box well inside the fog's start", Item(1, box, {0, 0, 5}, glm::vec3(1.f), 7),
         LinearFog(10.f, 40.f), true},
        {"its centre inside the start, its far corners past it", Item(1, box, {0, 0, 9}, glm::vec3(3.f), 7),
         LinearFog(10.f, 40.f), false},
        {"a long plane whose near half alone is inside", Item(1, plane, {0, -1, 8}, glm::vec3(0.2f, 1.f, 2.f), 7),
         LinearFog(10.f, 40.f), false},
        {"the same plane shorter", Item(1, plane, {0, -1, 5}, glm::vec3(0.2f, 1.f, 0.4f), 7), LinearFog(10.f, 40.f),
         true},
        {"no fog at all", Item(1, box, {0, 0, 30}, glm::vec3(1.f), 7), RenderSettingsData{}, true},
        {"exponential fog reaches every distance", Item(1, box, {0, 0, 2}, glm::vec3(1.f), 7), exponential, false},
        {"untextured: its program has no fog values to spare", Item(1, box, {0, 0, 5}), LinearFog(10.f, 40.f), false},
        {"glowing", glowing(Item(1, box, {0, 0, 5}, glm::vec3(1.f), 7)), LinearFog(10.f, 40.f), false},
        {"seen through", Item(1, box, {0, 0, 5}, glm::vec3(1.f), 7, true), LinearFog(10.f, 40.f), false},
    };
    for (const Case& c : cases) {
        ViewPlan plan;
        plan.Make({c.item}, view, c.rs);
        ASSERT_EQ(plan.drawn().size(), 1u) << c.what;
        EXPECT_EQ(plan.drawn()[0].unfogged, c.unfogged) << c.what;
    }
    // One texture, near and far: two draws, the near one first.
    ViewPlan plan;
    // Both boxes have the same mesh and texture, but the one at 4 lies before the fog's start and
    // the one at 25 beyond it. They are given far one first, so the expected order comes from the
    // plan.
    plan.Make({Item(1, box, {0, 0, 25}, glm::vec3(1.f), 7), Item(2, box, {0, 0, 4}, glm::vec3(1.f), 7)}, view,
              LinearFog(10.f, 40.f));
    EXPECT_EQ(Text(Ids(plan.drawn())), "2 1");
    EXPECT_EQ(plan.opaqueGroups(), 2u);
}

TEST(DesktopViewPlan, PlanDrawsEachThingFromTheCutItsSizeOnTheScreenCallsFor) {
    // Three spheres straight ahead: about 300, 50 and 5 pixels across.
    const View view = ViewFrom(AtOrigin(), 1.f, 1000.f);
    // Half of the 1000 pixels divided by the tangent of 30 degrees, half the 60 degree view, is
    // 866. For spheres of radius 0.5 at 3, 17 and 170 this gives about 289, 51 and 5 pixels.
    ASSERT_NEAR(view.focalPixels, 866.f, 1.f);
    ViewPlan plan;
    const std::vector<DrawItem> items = {Item(1, PrimitiveMesh::Sphere, {0, 0, 3}),
                                         Item(2, PrimitiveMesh::Sphere, {0, 0, 17}),
                                         Item(3, PrimitiveMesh::Sphere, {0, 0, 170})};
    plan.Make(items, view, RenderSettingsData{});
    // The order is asserted before the cuts are read by index: without three items in this order
    // the checks below would look at the wrong sphere or past the end.
    ASSERT_EQ(Text(Ids(plan.drawn())), "1 2 3");
    EXPECT_EQ(plan.drawn()[0].mesh.cut, MeshCut::Fine);
    EXPECT_EQ(plan.drawn()[1].mesh.cut, MeshCut::Coarse);
    EXPECT_EQ(plan.drawn()[2].mesh.cut, MeshCut::Tiny);
    // The frame's own items stay as they were, for the next camera.
    for (const DrawItem& d : items) EXPECT_EQ(d.mesh.cut, MeshCut::Fine);
}

// Follows a large ground through CutPlanes, which may leave out what a covering thing hides, what
// lies outside the view and what the fog has turned into background. The pieces are checked by
// count, total area and the place they must keep clear of.
TEST(DesktopViewPlan, PlainPlanesAreCutToWhatTheViewCanSee) {
    // A 60 x 60 ground (id 1) under a 10 x 20 court (id 2), 1 cm above it.
    const PrimitiveMesh plane = PrimitiveMesh::Plane;
    const DrawItem ground = Item(1, plane, {0, 0, 0}, {6, 1, 6});
    const DrawItem court = Item(2, plane, {0, 0.01f, 0}, {1, 1, 2});
    // What no piece of the ground may reach, well inside what covers it.
    const FlatRect underCourt{-4.5f, 4.5f, -9.5f, 9.5f, 0.f}, underBox{-1.5f, 1.5f, -1.5f, 1.5f, 0.f};
    // From distance 20 on the ground has exactly the background's colour, so leaving it out there
    // changes nothing in the picture. Grey fog keeps its own colour and ends at 150.
    RenderSettingsData background = LinearFog(0.f, 20.f);
    background.fogColor = {0.f, 0.f, 0.f, 1.f};  // the colour the eye clears to
    const RenderSettingsData clear, grey = LinearFog(0.f, 150.f);
    Eye below = Above(-100.f);
    // Above(-100) places the eye under the ground but still looking down, so the rotation is
    // replaced by one that looks up at it.
    below.rotation = Quaternion::LookRotation({0.f, 1.f, 0.f}, {0.f, 0.f, 1.f});
    // Variations on one scene, each changing a single condition for the cut: texture,
    // transparency, size or height of the court, the kind of cover, or the ground's own place and
    // length. The rows hold references to these lists, so they must outlive the table.
    const std::vector<DrawItem> courtOnGround{ground, court},
        texturedGround{Item(1, plane, {0, 0, 0}, {6, 1, 6}, 7), court},
        seeThroughCourt{ground, Item(2, plane, {0, 0.01f, 0}, {1, 1, 2}, 0, true)},
        smallCourt{ground, Item(2, plane, {0, 0.01f, 0}, {0.1f, 1, 0.1f})},
        raisedCourt{ground, Item(2, plane, {0, 0.5f, 0}, {1, 1, 2})},
        boxOnGround{ground, Item(2, PrimitiveMesh::Box, {0, 1.5f, 0}, {4, 3, 4})}, groundAlone{ground},
        groundAside{Item(1, plane, {500, 0, 0}, {6, 1, 6})}, longGround{Item(1, plane, {0, 0, 0}, {6, 1, 20}), court};
    struct Case {
        const char* what;
        const std::vector<DrawItem>& items;
        Eye eye;
        RenderSettingsData rs;
        int groundPieces;
        // The 60 x 60 ground has 3600 square units and the court covers 200, so 3400 is the least
        // that may remain; the allowance up to 3412 is for a hole slightly smaller than the court.
        // The box's foot of 16 gives 3584 in the same way, and the 60 x 200 ground gives 11800.
        float areaMin, areaMax;  // of the ground as drawn
        int strips;              // ground pieces drawn from the strip cut
        // The expected number includes a textured ground and one out of view, but not a
        // see-through court, a box or planes seen from below.
        std::size_t floors;
        // The default lies far from the scene and has no extent, so Overlap is false for it and
        // rows that hide nothing need no special case.
        FlatRect hidden{1e6f, 1e6f, 1e6f, 1e6f, 0.f};  // none
    };
    const Case cases[] = {
        {"the court cuts its hole, a little inside its edges", courtOnGround, Above(100.f), clear, 4, 3400.f, 3412.f, 0,
         2, underCourt},
        {"a textured ground is drawn whole", texturedGround, Above(100.f), clear, 1, 3600.f, 3600.f, 0, 2},
        {"a see-through court cuts nothing", seeThroughCourt, Above(100.f), clear, 1, 3600.f, 3600.f, 0, 1},
        {"a court of a square metre leaves too small a hole", smallCourt, Above(100.f), clear, 1, 3600.f, 3600.f, 0, 2},
        {"a court too high to be laid on the ground", raisedCourt, Above(100.f), clear, 1, 3600.f, 3600.f, 0, 2},
        {"from below the ground nothing of it is hidden", courtOnGround, below, clear, 1, 3600.f, 3600.f, 0, 0},
        {"a box standing on the ground hides its foot", boxOnGround, Above(100.f), clear, 4, 3584.f, 3591.f, 0, 1,
         underBox},
        {"fog ending in the background's colour: the square in its reach", groundAlone, Above(10.f), background, 1,
         1600.f, 1600.f, 0, 1},
        {"a ground wholly out of view is left out", groundAside, Above(100.f), clear, 0, 0.f, 0.f, 0, 1},
        {"long pieces the fog changes along: the strip cut", longGround, Above(100.f), grey, 4, 11800.f, 11812.f, 4, 2,
         underCourt},
    };
    for (const Case& c : cases) {
        const View view = ViewFrom(c.eye, 1.f, 1000.f);
        ViewPlan plan;
        const std::vector<DrawItem>& cut = plan.CutPlanes(c.items, view, c.rs);
        int pieces = 0, strips = 0;
        float area = 0.f;
        for (const DrawItem& d : cut) {
            // Pieces keep the colour of the plane they were cut from, so the id in the red channel
            // still finds them.
            if (IdOf(d) != 1) continue;
            // A hole in the middle leaves a frame of four rectangles, hence the 4 in the rows with
            // a cover; an uncut or merely shortened ground stays one piece.
            ++pieces;
            strips += d.mesh.cut == MeshCut::Tiny;
            const FlatRect r = Covered(d);
            // Areas are added without regard to overlap, so pieces lying over each other would
            // push the sum above the row's upper limit.
            area += Area(r);
            EXPECT_FALSE(Overlap(r, c.hidden)) << c.what << ": a piece under the cover";
        }
        EXPECT_EQ(pieces, c.groundPieces) << c.what;
        // The half unit on both limits absorbs float rounding in sums of several thousand, and
        // lets rows with equal limits such as 3600 pass.
        EXPECT_GE(area, c.areaMin - 0.5f) << c.what;
        EXPECT_LE(area, c.areaMax + 0.5f) << c.what;
        EXPECT_EQ(strips, c.strips) << c.what;
        EXPECT_EQ(plan.floors().size(), c.floors) << c.what;
        // Whatever else there is goes through as it came.
        EXPECT_EQ(std::count_if(cut.begin(), cut.end(), [](const DrawItem& d) { return IdOf(d) != 1; }),
                  std::count_if(c.items.begin(), c.items.end(), [](const DrawItem& d) { return IdOf(d) != 1; }))
            << c.what;
    }
}

// The 60 degree setting belongs to a 9 by 16 window. A narrower one opens the vertical angle so
// that the width of the view is kept, up to a limit.
TEST(DesktopViewPlan, ANarrowWindowWidensTheViewAndAWideOneKeepsIt) {
    struct Case {
        float aspect, expect;
    };
    // At 9 by 32 the tangent of the half angle doubles, from 0.577 to 1.155, giving about 98
    // degrees. At 0.01 the same rule would give about 176, so the limit of 170 applies. A zero
    // aspect must return the setting unchanged and not divide by it.
    const Case cases[] = {
        {9.f / 16.f, 60.f},  // the phone held upright: as set up
        {16.f / 9.f, 60.f},  // wider: the height of the view stays
        {0.f, 60.f},         // no window yet
        {9.f / 32.f, 2.f * glm::degrees(std::atan(2.f * std::tan(glm::radians(30.f))))},  // half as wide
        {0.01f, 170.f},  // a sliver: no wider than 170 degrees
    };
    for (const Case& c : cases) EXPECT_NEAR(FieldOfViewFor(60.f, c.aspect), c.expect, 1e-3f) << c.aspect;
}
