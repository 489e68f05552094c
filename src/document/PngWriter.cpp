#include "PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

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

// libpng's output: appended to the caller's buffer. A full memory is reported the way libpng reports
// its own errors, once the failed append has unwound.
void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bool full = false;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        full = true;
    }
    if (full) png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

// The encoder proper. libpng reports errors by longjmp, so nothing here may own a resource with a
// destructor: the rows are prepared by the caller and only raw pointers live across setjmp. The
// rows are the capture's own: libpng copies each into its row buffer, swaps blue and red there and,
// for an opaque file, strips the alpha byte, so the pixels are never converted whole.
bool EncodePng(std::vector<unsigned char>* out, png_bytep* rows, png_uint_32 width, png_uint_32 height,
               EPngChannels channels, PngErrorContext* context) {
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
    png_set_write_fn(png, out, AppendToBuffer, FlushNothing);
    const int colorType = channels == EPngChannels::Rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // The transformations of the input rows, set once the header is written as libpng asks.
    png_set_bgr(png);
    if (channels == EPngChannels::Rgb) png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string CannotWrite(const std::string& path, const std::string& why) {
    return "cannot write \"" + path + "\": " + why;
}

}  // namespace

bool EncodePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                   EPngChannels channels, std::vector<unsigned char>* png, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0) return fail("the image has no pixels");
    if (bgra == nullptr) return fail("no pixel buffer");

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    std::vector<png_bytep> rows(h);
    // libpng only reads the rows (see EncodePng).
    for (std::size_t r = 0; r < h; ++r) rows[r] = const_cast<png_bytep>(bgra + r * w * 4);
    png->clear();
    // Most captures compress to well under a byte a pixel; the buffer grows when one does not.
    png->reserve(w * h + 1024);
    PngErrorContext context{};
    if (!EncodePng(png, rows.data(), static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                   channels, &context)) {
        png->clear();
        return fail(CannotWrite(path, std::string("PNG encoding failed: ") + context.message));
    }
    return true;
}

bool WriteEncodedPng(const std::string& path, const std::vector<unsigned char>& png, std::string* error) {
    return WriteFileAtomically(
        path,
        [&](std::FILE* out, std::string* reason) {
            if (std::fwrite(png.data(), 1, png.size(), out) == png.size()) return true;
            *reason = std::strerror(errno);
            return false;
        },
        error);
}

bool WritePngBgra(const std::string& path, const unsigned char* bgra, int width, int height,
                  EPngChannels channels, std::string* error) {
    std::vector<unsigned char> png;
    return EncodePngBgra(path, bgra, width, height, channels, &png, error) &&
           WriteEncodedPng(path, png, error);
}
