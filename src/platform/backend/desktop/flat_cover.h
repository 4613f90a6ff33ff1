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

// The parts of `below` still to draw when `cover` lies on it, seen from a
// camera at height `eyeY`. False when the cover hides nothing of it (it is not
// laid on it, the camera is not above it, or they do not meet): draw it whole.
// Otherwise `out` holds 0 to 4 strips that with the cover leave no gap: the hole
// is kept a little inside the cover's edges, so that the lift between the two
// never opens a crack at a grazing view.
bool UncoveredStrips(const FlatRect& below, const FlatRect& cover, float eyeY, Strips& out);

// Cuts `r` down to the square of half side `half` round (cx, cz); false when
// nothing of it is left.
bool ClipToSquare(FlatRect& r, float cx, float cz, float half);

// Whether all of `r` lies outside one of the view volume's sides (normals
// inward, as a plane equation each).
bool RectOutside(const FlatRect& r, const glm::vec4 (&sides)[6]);

// The model matrix that draws the plane primitive over `r`.
glm::mat4 PlaneModelOver(const FlatRect& r);

}  // namespace eng::desktop
