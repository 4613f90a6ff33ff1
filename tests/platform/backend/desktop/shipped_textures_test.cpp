// The game's own surface pictures: every texture a material names is shipped
// and decodes, and the stadium's surfaces (made by tools/art/make_textures)
// carry a grain in shades of grey, so each match's colour scheme can tint them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/backend/desktop/png_io.h"

namespace fs = std::filesystem;
using eng::desktop::ReadPng;
using eng::desktop::RgbaImage;

namespace {

const fs::path kAssets = TENNIS_ASSETS;

// Every "texture" field of a material (a material asset's fields, or one
// written inline in a scene or template).
void Textures(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        if (auto t = j.find("texture"); t != j.end() && t->is_string() && !t->get<std::string>().empty())
            if (j.contains("color") || j.contains("mipmaps") || j.contains("emission"))
                out.insert(t->get<std::string>());
        for (const auto& [k, v] : j.items()) Textures(v, out);
    } else if (j.is_array()) {
        for (const auto& v : j) Textures(v, out);
    }
}

bool Load(const std::string& name, RgbaImage& img) {
    fs::path file = kAssets / "textures" / name;
    if (!fs::is_regular_file(file)) file = kAssets / "textures" / (name + ".png");
    std::string error;
    const bool ok = ReadPng(file.string(), img, error);
    EXPECT_TRUE(ok) << name << ": " << error;
    return ok;
}

}  // namespace

TEST(ShippedTextures, EveryTextureAMaterialNamesIsShippedAndDecodes) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(kAssets))
        if (e.is_regular_file() && e.path().extension() == ".json") {
            std::ifstream in(e.path());
            std::stringstream ss;
            ss << in.rdbuf();
            Textures(nlohmann::json::parse(ss.str(), nullptr, false), names);
        }
    // The court and the stands are among them.
    EXPECT_TRUE(names.count("court")) << "no material shows the court's picture";
    EXPECT_TRUE(names.count("stands")) << "no material shows the stands' picture";
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RgbaImage img;
        if (!Load(name, img)) continue;
        EXPECT_GT(img.width, 0);
        EXPECT_GT(img.height, 0);
    }
}

// A flat picture would leave the surface as plain as a colour; a coloured one
// would fight the scheme's tint.
TEST(ShippedTextures, TheStadiumsSurfacesAreGrainedShadesOfGrey) {
    for (const char* name : {"court", "stands"}) {
        SCOPED_TRACE(name);
        RgbaImage img;
        if (!Load(name, img)) continue;
        double sum = 0, sumSq = 0, across = 0;
        int most = 0;
        const auto n = static_cast<double>(img.width) * img.height;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const std::uint8_t* p = img.At(x, y);
                const double l = (p[0] + p[1] + p[2]) / 3.0;
                sum += l;
                sumSq += l * l;
                most = std::max({most, std::abs(p[0] - p[1]), std::abs(p[1] - p[2])});
                if (x > 0)
                    across += std::abs(l - (img.At(x - 1, y)[0] + img.At(x - 1, y)[1] + img.At(x - 1, y)[2]) / 3.0);
                EXPECT_EQ(p[3], 255) << "a surface is opaque";
                if (p[3] != 255) return;
            }
        const double mean = sum / n, deviation = std::sqrt(std::max(0.0, sumSq / n - mean * mean));
        EXPECT_GT(deviation, 3.0) << "no grain";
        EXPECT_GT(across / n, 1.0) << "neighbouring pixels hardly differ";
        EXPECT_GT(mean, 150.0) << "too dark to be tinted: the scheme's colour would be lost";
        EXPECT_LE(most, 16) << "a hue of its own";
    }
}
