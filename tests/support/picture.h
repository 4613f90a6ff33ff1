// Reading a screenshot: whether a pixel is a lit surface of a colour, and how
// many of a rectangle's pixels pass a test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/backend/desktop/png_io.h"
#include "platform/base/math.h"

namespace testing_support {

// A lit surface of colour c: every channel is c's times one common factor
// (give or take `spread` of it). Fully lit channels that clipped say nothing.
inline bool LitAs(const std::uint8_t* p, eng::Color c, float spread) {
    float ratio[3];
    const float base[3] = {c.r * 255.f, c.g * 255.f, c.b * 255.f};
    for (int i = 0; i < 3; ++i) {
        if (p[i] == 255 || base[i] < 8.f) return false;
        ratio[i] = static_cast<float>(p[i]) / base[i];
    }
    float lo = std::min({ratio[0], ratio[1], ratio[2]}), hi = std::max({ratio[0], ratio[1], ratio[2]});
    float mean = (ratio[0] + ratio[1] + ratio[2]) / 3.f;
    return mean > 0.3f && mean < 1.7f && (hi - lo) <= spread * mean;
}

// The pixels of x0..x1, y0..y1 (ends excluded, cut to the picture) that `pred` takes.
inline int CountIn(const eng::desktop::RgbaImage& img, int x0, int y0, int x1, int y1,
                   const std::function<bool(const std::uint8_t*)>& pred) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
            if (pred(img.At(x, y))) ++n;
    return n;
}

}  // namespace testing_support
