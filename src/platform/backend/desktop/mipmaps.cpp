/*
 * Shrinks an RGBA picture by averaging blocks of four texels, one level per call.
 */
#include "platform/backend/desktop/mipmaps.h"

#include <algorithm>

namespace eng::desktop {

RgbaImage HalfSize(const RgbaImage& image) {
    RgbaImage out;
    if (image.width <= 0 || image.height <= 0) return out;
    out.width = std::max(1, image.width / 2);
    out.height = std::max(1, image.height / 2);
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        // The clamp matters only for a side of 1, where both indices become 0. On an odd side the
        // last line is not read: 5 rows give 2, made from rows 0 to 3.
        const int y0 = std::min(2 * y, image.height - 1), y1 = std::min(2 * y + 1, image.height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = std::min(2 * x, image.width - 1), x1 = std::min(2 * x + 1, image.width - 1);
            const std::uint8_t *a = image.At(x0, y0), *b = image.At(x1, y0), *c = image.At(x0, y1), *d = image.At(x1, y1);
            std::uint8_t* o = &out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                                           static_cast<std::size_t>(x)) * 4];
            // The sum is an int, so four bytes cannot overflow it; adding 2 rounds halves up: 1,
            // 1, 0, 0 gives 1.
            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
        }
    }
    return out;
}

}  // namespace eng::desktop
