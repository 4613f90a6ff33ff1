// Where a window drawn without clears still needs its background: whatever the
// floors drawn this frame (opaque planes facing up, seen from above) do not
// cover on the screen. On a software rasteriser a pixel costs whether the depth
// test keeps it or not, so the background is drawn over those parts alone, not
// over the whole window.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/backend/desktop/flat_cover.h"

namespace eng::desktop {

// A convex polygon in window pixels (origin bottom left), corners in turn.
using ScreenPolygon = std::vector<glm::vec2>;

// What shows of `r`, a plane lying flat, in a `width` x `height` window through
// `viewProj`: the part between the near and the far plane, projected. Empty
// when none of it lies there.
ScreenPolygon ProjectFlatRect(const FlatRect& r, const glm::mat4& viewProj, float width, float height);

// The window less `covers`, each taken `inset` pixels in from its edges (so a
// seam between a cover's own triangles and the pieces never opens), as convex
// pieces that do not overlap, in `out`. False when that would take more than
// `most` pieces; `out` then holds nothing useful.
bool WindowLeftOpen(float width, float height, const std::vector<ScreenPolygon>& covers, float inset,
                    std::size_t most, std::vector<ScreenPolygon>& out);

// Twice the signed area (counter-clockwise positive).
float TwiceArea(const ScreenPolygon& p);

}  // namespace eng::desktop
