#include "FigurePdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "AtomicFile.h"

namespace {

struct GObjectRelease {
    void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

bool Fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

std::string TakeMessage(GError* gerror, const char* fallback) {
    std::string message = gerror != nullptr && gerror->message != nullptr ? gerror->message : fallback;
    if (gerror != nullptr) g_error_free(gerror);
    return message;
}

// cairo's stream writer onto the temporary file's stream.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::FILE*>(closure);
    return std::fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// The field image as a cairo surface; null with a reason when its pixels do not fill the rectangle.
SurfacePtr FieldSurface(const SFigureSurface& surface, std::string* error) {
    const int w = surface.fieldWidth, h = surface.fieldHeight;
    if (w <= 0 || h <= 0 || surface.fieldBgra->size() != static_cast<std::size_t>(w) * h * 4) {
        Fail(error, "the field image does not fill its rectangle");
        return nullptr;
    }
    SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) {
        Fail(error, "not enough memory for the field image");
        return nullptr;
    }
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    const int stride = cairo_image_surface_get_stride(image.get());
    const unsigned char* src = surface.fieldBgra->data();
    for (int row = 0; row < h; ++row) {
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
        for (int col = 0; col < w; ++col, src += 4)
            out[col] = 0xFF000000u | std::uint32_t(src[2]) << 16 | std::uint32_t(src[1]) << 8 | src[0];
    }
    cairo_surface_mark_dirty(image.get());
    return image;
}

// Draws the field image and the document over the surface's (width x height) units. librsvg fits
// the viewBox into them centred, keeping its aspect; the image is placed by the same mapping.
bool Draw(RsvgHandle* handle, cairo_surface_t* target, const SFigureSurface& surface, double width, double height,
          bool whiteBackground, std::string* error) {
    std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(target));
    if (whiteBackground) {
        cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
        cairo_paint(cr.get());
    }
    if (surface.fieldBgra != nullptr) {
        SurfacePtr field = FieldSurface(surface, error);
        if (field == nullptr) return false;
        const double s = std::min(width / surface.widthPx, height / surface.heightPx);
        const double ox = (width - surface.widthPx * s) / 2.0;
        const double oy = (height - surface.heightPx * s) / 2.0;
        cairo_save(cr.get());
        cairo_translate(cr.get(), ox + surface.fieldX * s, oy + surface.fieldY * s);
        cairo_scale(cr.get(), s, s);
        if (surface.format == EFigureRaster::PDF) {
            // poppler's Splash rasteriser gives an image reaching exactly to a pixel edge one pixel
            // more (it rounds the far edge down and adds one) and resamples it to that, smoothing it
            // even when the PDF says not to interpolate. A hundredth of a pixel less at each edge
            // keeps the image's pixels the page's at the figure's resolution.
            const double inset = 0.01;
            cairo_translate(cr.get(), inset, inset);
            cairo_scale(cr.get(), (surface.fieldWidth - 2.0 * inset) / surface.fieldWidth,
                        (surface.fieldHeight - 2.0 * inset) / surface.fieldHeight);
        }
        cairo_set_source_surface(cr.get(), field.get(), 0.0, 0.0);
        // Each image pixel is a figure pixel: no smoothing, and a PDF that says so.
        cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr.get(), 0.0, 0.0, surface.fieldWidth, surface.fieldHeight);
        cairo_fill(cr.get());
        cairo_restore(cr.get());
    }
    const RsvgRectangle viewport{0.0, 0.0, width, height};
    GError* gerror = nullptr;
    if (!rsvg_handle_render_document(handle, cr.get(), &viewport, &gerror))
        return Fail(error, "could not draw the figure: " + TakeMessage(gerror, "librsvg failed"));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return Fail(error, std::string("could not draw the figure: ") + cairo_status_to_string(cairo_status(cr.get())));
    return true;
}

}  // namespace

bool WriteFigureThroughCairo(const std::string& svg, const SFigureSurface& surface, const std::string& path,
                             std::string* error) {
    if (surface.widthPx <= 0 || surface.heightPx <= 0) return Fail(error, "the figure has no pixels");
    // A figure's image data URIs are megabytes long: without the flag librsvg's XML parser refuses them.
    std::unique_ptr<GInputStream, GObjectRelease> stream(
        g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
    GError* gerror = nullptr;
    std::unique_ptr<RsvgHandle, GObjectRelease> handle(
        rsvg_handle_new_from_stream_sync(stream.get(), nullptr, RSVG_HANDLE_FLAG_UNLIMITED, nullptr, &gerror));
    if (handle == nullptr) return Fail(error, "could not read the figure: " + TakeMessage(gerror, "librsvg failed"));

    return WriteFileAtomically(
        path,
        [&](std::FILE* out, std::string* why) {
            if (surface.format == EFigureRaster::PDF) {
                SurfacePtr pdf(cairo_pdf_surface_create_for_stream(WriteToFile, out, surface.widthPt, surface.heightPt));
                if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
                    return Fail(why, "could not make the PDF page");
                if (!Draw(handle.get(), pdf.get(), surface, surface.widthPt, surface.heightPt, false, why)) return false;
                cairo_surface_finish(pdf.get());
                if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS)
                    return Fail(why, std::string("could not write the PDF: ") +
                                         cairo_status_to_string(cairo_surface_status(pdf.get())));
                return true;
            }
            SurfacePtr image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, surface.widthPx, surface.heightPx));
            if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
                return Fail(why, "not enough memory for the figure's image");
            if (!Draw(handle.get(), image.get(), surface, surface.widthPx, surface.heightPx, true, why)) return false;
            cairo_surface_flush(image.get());
            if (cairo_surface_write_to_png_stream(image.get(), WriteToFile, out) != CAIRO_STATUS_SUCCESS)
                return Fail(why, "could not write the PNG");
            return true;
        },
        error);
}
