// A texture's smaller levels, made on the CPU. The driver's own mipmap
// generation draws each level with a shader, and on a software rasteriser the
// first call compiles those shaders: a tenth of a second or more before the
// first frame of a scene with a texture.
#pragma once

#include "platform/backend/desktop/png_io.h"

namespace eng::desktop {

// The next level down: half the size in each direction, rounded down and never
// below 1, each texel the rounded mean of the 2 x 2 block at twice its place
// (a side only one texel long is taken twice). Empty for an empty image.
RgbaImage HalfSize(const RgbaImage& image);

}  // namespace eng::desktop
