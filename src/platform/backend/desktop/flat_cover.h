// A flat plane laid on a larger one (the court on the ground) hides the part
// of it that it covers from a camera above both. On a software rasteriser every
// pixel of a triangle costs, whether the depth test keeps it or not, so the
// hidden part is not drawn: the plane below goes as up to four strips round
// the one on top.
#pragma once

#include <glm/glm.hpp>

namespace eng::desktop {

// A plane primitive that lies flat and unturned: its rectangle in world x-z at
// height y.
struct FlatRect {
    float x0, x1, z0, z1;
    float y;
};

// The rectangle of the 10 x 10 plane primitive drawn through `model`, when the
// matrix only scales (by positive amounts) and moves it; false for any turn,
// tilt or mirror.
bool FlatRectOf(const glm::mat4& model, FlatRect& out);

// How close above another plane one must lie to count as laid on it.
constexpr float kLaidOnWithin = 0.05f;

// What is left of a plane round the hole a cover makes in it.
struct Strips {
    int count = 0;
    FlatRect rect[4];
};

// A rectangle of a plane that something hides, and how far in from its edges
// the cut stays, so that an edge drawn from other geometry (a cover's edge, a
// box's foot or top) never shows a crack beside it.
struct Hole {
    FlatRect rect;
    float inset;
    // Edges (x0, x1, z0, z1) that are a box's own foot: the box meets the plane
    // exactly there, so they stay in by kFootInset alone, however far the
    // shadow's other edges must.
    bool foot[4] = {false, false, false, false};
    // The rectangle the cut takes out: `rect` with each edge its inset in.
    FlatRect Inner() const;
};

// How far a cut stays in from the foot of a box.
constexpr float kFootInset = 0.02f;

// The hole `cover`, laid on `below`, makes in it for a camera at height
// `eyeY`: false when it hides nothing (it is not laid on it or the camera is
// not above it). Seen from above at a slant, the cover's edge shows a little
// off the edge of the hole beneath it, so the hole stays inside by more than
// the lift between them.
bool HoleUnderPlane(const FlatRect& below, const FlatRect& cover, float eyeY, Hole& out);

// A box primitive standing unturned: its footprint (y unused) and the heights
// of its bottom and top.
struct UprightBox {
    FlatRect foot;
    float bottom, top;
};

// The box drawn through `model` when the matrix only scales (by positive
// amounts) and moves the unit box; false for any turn, tilt or mirror.
bool UprightBoxOf(const glm::mat4& model, UprightBox& out);

// The hole a box standing on a plane at height `planeY` (its bottom at or
// below the plane, its top above) makes in it for an eye outside the box: its
// footprint, and when the eye looks over its top, the ground behind it as far
// as the top's own shadow from the eye (a rectangle inside the shadow of the
// whole box, which is convex). False when it hides nothing.
bool HoleBehindBox(const UprightBox& box, float planeY, const glm::vec3& eye, Hole& out);

// `below` less `hole` (its inner rectangle), as 0 to 4 strips;
// false when they do not meet, and then `below` stays whole.
bool CutHole(const FlatRect& below, const Hole& hole, Strips& out);

// Cuts `r` down to the square of half side `half` round (cx, cz); false when
// nothing of it is left.
bool ClipToSquare(FlatRect& r, float cx, float cz, float half);

// Whether all of `r` lies outside one of the view volume's sides (normals
// inward, as a plane equation each).
bool RectOutside(const FlatRect& r, const glm::vec4 (&sides)[6]);

// The model matrix that draws the plane primitive over `r`.
glm::mat4 PlaneModelOver(const FlatRect& r);

// A piece at least this many times as long as it is wide is drawn from the
// plane's strip cut (16 cells along its local z), laid along its length.
constexpr float kStripFrom = 4.f;

// The model matrix that lays the strip cut over `r`, its cells along the
// longer side (turned a quarter about y when that side runs along x).
glm::mat4 StripModelOver(const FlatRect& r);

}  // namespace eng::desktop
