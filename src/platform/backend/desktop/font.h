// Label text: TrueType faces through FreeType, found by fontconfig, and a glyph
// atlas the UI draws from. The atlas is CPU memory with a dirty flag; the UI
// renderer uploads it. Its first texels are white, so plain rectangles and text
// share one texture and one draw call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::desktop {

struct Glyph {
    int x = 0, y = 0, width = 0, height = 0;  // in the atlas, top-left origin
    int bearingX = 0, bearingY = 0;           // pen to the bitmap's left and top edges, pixels
    float advance = 0.f;
};

struct LineMetrics {
    float ascender = 0.f, descender = 0.f, lineHeight = 0.f;  // descender is negative
};

class FontAtlas {
public:
    static constexpr int kSize = 1024;
    static constexpr int kWhite = 4;  // the white block in the top-left corner

    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // The face for a label's font name: "" is the default face (the file given
    // by SetDefaultFile, else "DejaVu Sans" through fontconfig); a name is a
    // file under `fontDir`, a path, or a family fontconfig knows. -1 when
    // nothing could be loaded; each name that fails warns once.
    int Face(const std::string& name);
    void SetDefaultFile(std::string path) { defaultFile_ = std::move(path); }
    void SetFontDir(std::string dir) { fontDir_ = std::move(dir); }

    LineMetrics Metrics(int face, int pixelSize);
    // nullptr when the face lacks the character (and has no replacement glyph).
    const Glyph* GetGlyph(int face, int pixelSize, char32_t codepoint);
    float Kerning(int face, int pixelSize, char32_t left, char32_t right);

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    bool dirty() const { return dirty_; }
    void ClearDirty() { dirty_ = false; }
    // Goes up whenever a full atlas is wiped; glyphs fetched before are stale.
    unsigned generation() const { return generation_; }

    // The file fontconfig picks for a family, "" when none.
    static std::string FindFontFile(const std::string& family);

private:
    struct FaceRec;
    bool Select(int face, int pixelSize);
    void Reset();
    bool Place(int w, int h, int& x, int& y);

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<FaceRec>> faces_;
    std::unordered_map<std::string, int> byName_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    std::unordered_map<std::uint64_t, LineMetrics> metrics_;
    std::vector<std::uint8_t> pixels_;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    bool dirty_ = true;
    unsigned generation_ = 0;
    std::string defaultFile_, fontDir_;
};

// UTF-8 to code points; a broken sequence reads as U+FFFD.
std::u32string DecodeUtf8(const std::string& s);

}  // namespace eng::desktop
