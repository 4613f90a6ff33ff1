/*
 * Reads and writes PNG files as 8-bit RGBA pictures through libpng. WritePng and ReadPng own the
 * file, the libpng structs and the buffers, while WriteBody and ReadBody make the calls that may
 * jump and return false when one does. The error text goes into the `message` string registered
 * with each struct, so it outlives both the jump and the struct.
 */
#include "platform/backend/desktop/png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace eng::desktop {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports through longjmp; the message is kept for the caller.
void OnError(png_structp png, png_const_charp message) {
    auto* out = static_cast<std::string*>(png_get_error_ptr(png));
    if (out) *out = message ? message : "PNG error";
    // libpng does not expect its error handler to return, so this jump to the setjmp in WriteBody
    // or ReadBody must come last.
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// The parts that may longjmp live in functions whose locals are all set before
// setjmp, so nothing is left half-changed when libpng jumps out.
bool WriteBody(png_structp png, png_infop info, std::FILE* f, const RgbaImage* image, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);  // screenshots: speed over the last few bytes
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// Lives in ReadPng's frame rather than ReadBody's, so the vectors survive a jump and are freed in
// the normal way.
struct ReadState {
    RgbaImage image;
    std::vector<png_bytep> rows;
    bool badLayout = false;
};

bool ReadBody(png_structp png, png_infop info, std::FILE* f, ReadState* st) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    // ReadPng has already consumed the 8 signature bytes, so libpng must not look for them again.
    png_set_sig_bytes(png, 8);
    // Set before png_read_info, so that a header claiming a side over 8192 fails there, before the
    // pixel buffer is sized from it.
    png_set_user_limits(png, 8192, 8192);
    png_read_info(png, info);
    // Everything becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Only pictures that still have no alpha after the expansion get the opaque 0xFF; the others
    // keep their own.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    st->image.width = static_cast<int>(png_get_image_width(png, info));
    st->image.height = static_cast<int>(png_get_image_height(png, info));
    const std::size_t stride = static_cast<std::size_t>(st->image.width) * 4;
    // libpng fills a row by its own byte count, so a count other than 4 per pixel would not match
    // the buffer laid out below. No libpng message exists for this case, hence the flag.
    if (png_get_rowbytes(png, info) != stride) {
        st->badLayout = true;
        return false;
    }
    st->image.pixels.resize(stride * static_cast<std::size_t>(st->image.height));
    st->rows.resize(static_cast<std::size_t>(st->image.height));
    // Pointers are taken only after the last resize of `pixels`. The table covers every row
    // because an interlaced picture is read in several passes over the whole height.
    for (std::size_t y = 0; y < st->rows.size(); ++y) st->rows[y] = st->image.pixels.data() + y * stride;
    png_read_image(png, st->rows.data());
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbaImage& image, std::string& error) {
    // The size check keeps every row pointer inside `pixels`. It runs before fopen, so a bad
    // picture does not truncate a file already at `path`.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        error = path + ": no picture to write";
        return false;
    }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        error = "cannot write " + path;
        return false;
    }
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = path + ": out of memory";
        return false;
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(image.At(0, y));
    bool ok = WriteBody(png, info, f.get(), &image, rows.data());
    // WriteBody returns here after a jump as well, so the structs are released once for both
    // outcomes.
    png_destroy_write_struct(&png, &info);
    if (!ok) {
        error = path + ": " + message;
        return false;
    }
    // Pushes out what stdio still buffers, so a full disk can be reported here; FileCloser ignores
    // the result of fclose.
    if (std::fflush(f.get()) != 0) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot read " + path;
        return false;
    }
    png_byte sig[8];
    // A file shorter than 8 bytes gets the same message as one with a wrong signature.
    if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        error = path + ": not a PNG file";
        return false;
    }
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": out of memory";
        return false;
    }
    ReadState st;
    bool ok = ReadBody(png, info, f.get(), &st);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        error = path + ": " + (st.badLayout ? std::string("unsupported PNG layout") : message);
        return false;
    }
    // Moved only on success, so after a failure the caller's picture is unchanged.
    image = std::move(st.image);
    return true;
}

}  // namespace eng::desktop
