/*
 * Turns captured pixels into PNG data URIs, cut into bands of rows when one URI would be too long.
 * FigureImageTiles drives the work: for each band EncodePngRgbInMemory reorders the pixels and has
 * libpng write into a string, and Base64 runs only once the PNG's size shows that the URI will
 * fit. One band that is too long discards the whole set, and the image is cut again into more
 * bands. A failure at any stage returns false and, where `error` is not null, a reason.
 */
#include "FigureImage.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view kPngUriPrefix = "data:image/png;base64,";

// What the encoder's callbacks share: the bytes written so far and the reason of a failure.
struct PngMemorySink {
    std::string* bytes;
    char message[256];
};

// libpng requires that its error handler never returns. The message is copied into the sink first,
// cut to 255 characters, and the jump then lands at the setjmp in EncodeRows.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngMemorySink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngMemorySink*>(png_get_io_ptr(png));
    sink->bytes->append(reinterpret_cast<const char*>(data), length);
}

// The bytes are already in the string. A null callback would make libpng use its own stdio flush,
// which takes the sink for a FILE.
void OnPngFlush(png_structp) {}

// libpng reports errors by longjmp, so nothing here owns a resource with a destructor: the rows
// are prepared by the caller and only raw pointers live across setjmp.
bool EncodeRows(png_bytep* rows, png_uint_32 width, png_uint_32 height, PngMemorySink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    // An error in any libpng call below resumes here with a nonzero value. `png` and `info` are
    // set before this point and not changed after it, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, OnPngWrite, OnPngFlush);
    // A figure may be 8192 pixels a side: a quick level keeps export fast at little cost in size.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Four characters for each started group of three bytes: a 4-byte PNG gives 22 + 8 = 30.
std::size_t UriLength(std::size_t pngBytes) { return kPngUriPrefix.size() + (pngBytes + 2) / 3 * 4; }

}  // namespace

bool EncodePngRgbInMemory(const unsigned char* bgra, int width, int rows, std::string* png, std::string* error) {
    png->clear();
    if (bgra == nullptr || width <= 0 || rows <= 0) {
        if (error != nullptr) *error = "the image has no pixels";
        return false;
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(rows);
    std::vector<png_byte> pixels(w * h * 3);
    std::vector<png_bytep> rowPointers(h);
    for (std::size_t r = 0; r < h; ++r) {
        const unsigned char* in = bgra + r * w * 4;
        png_byte* out = pixels.data() + r * w * 3;
        // libpng reads the rows through these pointers, so `pixels` must not be resized before
        // encoding ends.
        rowPointers[r] = out;
        for (std::size_t c = 0; c < w; ++c, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    PngMemorySink sink{png, {}};
    if (!EncodeRows(rowPointers.data(), static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), &sink)) {
        // libpng may have appended part of the file before it failed.
        png->clear();
        if (error != nullptr) *error = std::string("could not encode the field image: ") + sink.message;
        return false;
    }
    return true;
}

std::string Base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The casts keep bytes from 128 up from turning negative where char is signed. "Man" is
        // 0x4D616E, split into 19, 22, 5, 46: "TWFu".
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += kDigits[v >> 6 & 63];
        text += kDigits[v & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=": "M" becomes
    // "TQ==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        text += kDigits[v >> 18 & 63];
        text += kDigits[v >> 12 & 63];
        text += rest == 2 ? kDigits[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

bool FigureImageTiles(const std::vector<unsigned char>& bgra, int width, int height, std::size_t maxUri,
                      std::vector<SFigureImageTile>* tiles, std::string* error) {
    tiles->clear();
    if (width <= 0 || height <= 0 ||
        bgra.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        if (error != nullptr) *error = "the field image has no pixels";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    // Bands as many as the whole image's size asks for, more while one of them is still too long.
    int bands = 1;
    std::string png;
    // This ends because `bands` grows on each retry up to `height`, where every band is a single
    // row that either fits or fails the call.
    while (true) {
        std::vector<SFigureImageTile> made;
        bool fits = true;
        // Rounded up, so the last band may be shorter: 10 rows in 4 bands are 3, 3, 3 and 1.
        const int rowsPerBand = (height + bands - 1) / bands;
        for (int row0 = 0; row0 < height && fits; row0 += rowsPerBand) {
            const int rows = std::min(rowsPerBand, height - row0);
            if (!EncodePngRgbInMemory(bgra.data() + static_cast<std::size_t>(row0) * rowBytes, width, rows, &png, error))
                return false;
            if (UriLength(png.size()) > maxUri) {
                if (rows == 1) {
                    if (error != nullptr) *error = "one row of the field image does not fit a data URI";
                    return false;
                }
                // Enough bands for this one's share, with room for the bands' uneven contents.
                const double over = static_cast<double>(UriLength(png.size())) / static_cast<double>(maxUri);
                // A single band of 20000000 characters against a limit of 8000000 is 2.5 times
                // over: 1 * 2.5 * 1.25 = 3.125, so 4 bands are tried next.
                bands = std::max(bands + 1, static_cast<int>(bands * over * 1.25) + 1);
                bands = std::min(bands, height);
                fits = false;
                break;
            }
            made.push_back({row0, rows, std::string(kPngUriPrefix) + Base64(png)});
        }
        if (fits) {
            *tiles = std::move(made);
            return true;
        }
    }
}
