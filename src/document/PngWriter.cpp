#include "PngWriter.h"

#include <png.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include "AtomicFile.h"

namespace {

// What libpng's error handler hands back before it jumps out of the encoder.
struct PngErrorContext {
    char message[256];
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngErrorContext*>(png_get_error_ptr(png));
    std::snprintf(context->message, sizeof context->message, "%s",
                  message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The encoder proper. libpng reports errors by longjmp, so nothing here may own a resource with a
// destructor: the rows are prepared by the caller and only raw pointers live across setjmp.
bool EncodePng(std::FILE* out, png_bytep* rows, png_uint_32 width, png_uint_32 height, int colorType,
               PngErrorContext* context) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, context, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(context->message, sizeof context->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                  EPngChannels channels, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("the image has no pixels");
    if (bgra == nullptr) return fail("no pixel buffer");

    // Reorder into the file's channel order before the encoder runs (see EncodePng).
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t channelsOut = channels == EPngChannels::Rgba ? 4 : 3;
    std::vector<png_byte> pixels(w * h * channelsOut);
    std::vector<png_bytep> rows(h);
    for (std::size_t r = 0; r < h; ++r) {
        const unsigned char* in = bgra + r * w * 4;
        png_byte* out = pixels.data() + r * w * channelsOut;
        rows[r] = out;
        for (std::size_t c = 0; c < w; ++c, in += 4, out += channelsOut) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channelsOut == 4) out[3] = in[3];
        }
    }
    const int colorType = channels == EPngChannels::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    return WriteFileAtomically(
        path,
        [&](std::FILE* out, std::string* reason) {
            PngErrorContext context{};
            if (EncodePng(out, rows.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                          colorType, &context))
                return true;
            *reason = std::string("PNG encoding failed: ") + context.message;
            return false;
        },
        error);
}
