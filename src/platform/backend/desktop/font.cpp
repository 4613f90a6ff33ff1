/*
 * Turns font names and UTF-8 text into glyph bitmaps packed in one 8-bit coverage atlas, using
 * fontconfig to find files and FreeType to rasterise them. A name becomes a face id, and that id
 * with a pixel size and a code point fetches a glyph, rasterised on first use and cached after.
 * Measuring, kerning and rasterising share one size setting per face, so each goes through Select
 * first. When the atlas fills up, it is emptied and its generation number rises, which makes
 * earlier glyph pointers and positions stale.
 */
#include "platform/backend/desktop/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/base/log.h"

namespace eng::desktop {

// Has no destructor of its own: the FT_Face is released by ~FontAtlas, so dropping a record
// elsewhere would leak it.
struct FontAtlas::FaceRec {
    FT_Face face = nullptr;
    int selected = 0;  // pixel size set on the face
};

namespace {
// Packs the face into the top 16 bits, the size into the next 16 and the code point into the low
// 32: face 1, size 32, 'A' gives 0x0001002000000041.
std::uint64_t GlyphKey(int face, int px, char32_t cp) {
    return (static_cast<std::uint64_t>(face) << 48) | (static_cast<std::uint64_t>(px & 0xFFFF) << 32) | cp;
}
}  // namespace

// Malformed input never stops the decoding: a bad lead byte, a cut-off sequence, a surrogate or a
// value past 0x10FFFF yields one U+FFFD and skips a single byte, so decoding picks up again at the
// next valid lead.
std::u32string DecodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits, and each continuation byte adds six more.
        // E2 82 AC: 0xE2 & 0x0F = 2, then 0x82, then 0x20AC, the euro sign.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((n >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (n & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

FontAtlas::FontAtlas() : pixels_(static_cast<std::size_t>(kSize) * kSize, 0) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
    Reset();
}

FontAtlas::~FontAtlas() {
    // Faces go before the library, because FT_Done_FreeType frees any face still open and a later
    // FT_Done_Face would touch freed memory.
    for (auto& f : faces_)
        if (f->face) FT_Done_Face(f->face);
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::string FontAtlas::FindFontFile(const std::string& family) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return "";
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (pattern) {
        // FcFontMatch expects both substitutions to have been applied to the pattern.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        FcChar8* path = nullptr;
        // The path belongs to the matched pattern, so it is copied before that is destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return file;
}

// Returns an index into faces_, or -1 when not even the default font loads. The result is cached
// under the requested name, failures and fallbacks included, so each name is searched for and
// warned about once.
int FontAtlas::Face(const std::string& name) {
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string file;
    if (name.empty()) {
        file = !defaultFile_.empty() ? defaultFile_ : FindFontFile("DejaVu Sans");
    } else {
        std::vector<fs::path> candidates{fs::path(name)};
        if (!fontDir_.empty()) candidates = {fs::path(fontDir_) / name, fs::path(fontDir_) / (name + ".ttf"), name};
        for (const fs::path& p : candidates)
            if (fs::is_regular_file(p, ec)) {
                file = p.string();
                break;
            }
        // Fontconfig answers with its closest match, so an unknown name usually gets a substitute
        // here rather than an empty path.
        if (file.empty()) file = FindFontFile(name);
    }
    int id = -1;
    FT_Face face = nullptr;
    if (library_ && !file.empty() && FT_New_Face(static_cast<FT_Library>(library_), file.c_str(), 0, &face) == 0) {
        auto rec = std::make_unique<FaceRec>();
        rec->face = face;
        faces_.push_back(std::move(rec));
        id = static_cast<int>(faces_.size()) - 1;
    } else if (name.empty()) {
        Log::Warning(file.empty() ? std::string("no TrueType font found (install fonts-dejavu-core or give --font): labels "
                                                "are not drawn")
                                  : "cannot load the font " + file + ": labels are not drawn");
    } else {
        Log::Warning("font \"" + name + "\" not found: using the default font");
        // Recurses one level at most, since the empty name never takes this branch.
        id = Face("");
    }
    byName_[name] = id;
    return id;
}

// A face holds one size at a time, so this must succeed before its metrics, kerning or glyphs are
// read; it also rejects the -1 of a failed Face.
bool FontAtlas::Select(int face, int pixelSize) {
    if (face < 0 || face >= static_cast<int>(faces_.size())) return false;
    FaceRec& f = *faces_[static_cast<std::size_t>(face)];
    if (f.selected == pixelSize) return true;
    if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return false;
    f.selected = pixelSize;
    return true;
}

LineMetrics FontAtlas::Metrics(int face, int pixelSize) {
    // 0x110000 is one past the last Unicode code point, so this key matches no real character's.
    std::uint64_t key = GlyphKey(face, pixelSize, 0x110000);
    if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
    LineMetrics m;
    if (Select(face, pixelSize)) {
        // FreeType gives these in 26.6 fixed point, hence the division by 64.
        const FT_Size_Metrics& s = faces_[static_cast<std::size_t>(face)]->face->size->metrics;
        m.ascender = static_cast<float>(s.ascender) / 64.f;
        m.descender = static_cast<float>(s.descender) / 64.f;
        m.lineHeight = static_cast<float>(s.height) / 64.f;
    } else {
        // Without a usable face, layout still gets plausible numbers: size 20 gives 16, -4 and 24.
        m = {0.8f * static_cast<float>(pixelSize), -0.2f * static_cast<float>(pixelSize), 1.2f * static_cast<float>(pixelSize)};
    }
    metrics_[key] = m;
    return m;
}

float FontAtlas::Kerning(int face, int pixelSize, char32_t left, char32_t right) {
    if (!Select(face, pixelSize)) return 0.f;
    FT_Face f = faces_[static_cast<std::size_t>(face)]->face;
    if (!FT_HAS_KERNING(f)) return 0.f;
    FT_Vector k{};
    if (FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT, &k) != 0)
        return 0.f;
    return static_cast<float>(k.x) / 64.f;
}

// Clears every glyph but keeps a solid block of kWhite by kWhite texels in the corner; the first
// shelf starts just right of it.
void FontAtlas::Reset() {
    std::fill(pixels_.begin(), pixels_.end(), 0);
    for (int y = 0; y < kWhite; ++y)
        for (int x = 0; x < kWhite; ++x) pixels_[static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x)] = 255;
    glyphs_.clear();
    shelfX_ = kWhite + 1;
    shelfY_ = 0;
    shelfH_ = kWhite;
    dirty_ = true;
    ++generation_;
}

// Fills shelves left to right, each as tall as its tallest glyph, and opens a new one below when
// the row runs out. Space is never given back singly, only by Reset.
bool FontAtlas::Place(int w, int h, int& x, int& y) {
    if (w + 2 > kSize || h + 2 > kSize) return false;
    if (shelfX_ + w + 1 > kSize) {
        shelfY_ += shelfH_ + 1;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h + 1 > kSize) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w + 1;  // one texel of air so filtering never bleeds between glyphs
    shelfH_ = std::max(shelfH_, h);
    return true;
}

// The pointer refers into glyphs_, so it dies at the next Reset, which a later call may trigger.
// Null means the glyph cannot be drawn.
const Glyph* FontAtlas::GetGlyph(int face, int pixelSize, char32_t codepoint) {
    std::uint64_t key = GlyphKey(face, pixelSize, codepoint);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
    if (!Select(face, pixelSize)) return nullptr;
    FT_Face f = faces_[static_cast<std::size_t>(face)]->face;
    FT_UInt index = FT_Get_Char_Index(f, codepoint);
    if (index == 0 && codepoint != U'\uFFFD') index = FT_Get_Char_Index(f, U'\uFFFD');
    if (index == 0 && codepoint != U' ') return nullptr;
    if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return nullptr;
    const FT_Bitmap& bm = f->glyph->bitmap;
    Glyph g;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.bearingX = f->glyph->bitmap_left;
    g.bearingY = f->glyph->bitmap_top;
    g.advance = static_cast<float>(f->glyph->advance.x) / 64.f;
    if (g.width > 0 && g.height > 0) {
        if (!Place(g.width, g.height, g.x, g.y)) {
            // Full: start over. Callers see the generation change and redo their frame.
            Reset();
            // After the reset this fails only for a glyph too large for an empty atlas.
            if (!Place(g.width, g.height, g.x, g.y)) return nullptr;
        }
        for (int row = 0; row < g.height; ++row) {
            // Bitmap rows are pitch bytes apart, which may exceed the width, so they are copied
            // one at a time.
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            std::copy(src, src + g.width,
                      pixels_.begin() + static_cast<std::ptrdiff_t>(g.y + row) * kSize + g.x);
        }
        dirty_ = true;
    }
    return &(glyphs_[key] = g);
}

}  // namespace eng::desktop
