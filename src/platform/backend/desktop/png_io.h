// PNG files for screenshots and textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng::desktop {

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, top row first
    const std::uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    }
};

// False with a one-line reason in `error`.
bool WritePng(const std::string& path, const RgbaImage& image, std::string& error);
bool ReadPng(const std::string& path, RgbaImage& image, std::string& error);

}  // namespace eng::desktop
