/*
 * Turns the view's current picture into pixels and, when saving, into a PNG file. Both entry
 * points first check that a field is open, because a repaint without one has no picture to give,
 * and then share one paint-and-read step. Saving also tests the extension before that step, so a
 * refused path costs no repaint. Each failure returns false with its reason in the optional error
 * string, which is passed up unchanged.
 */
#include "Screenshot.h"

#include <cctype>
#include <vector>

#include "PngWriter.h"
#include "RenderView.h"

bool IsPngPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name: in "run.png/frame" the dot is at 3 and
    // the slash at 7, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = path.substr(dot + 1);
    if (extension.size() != 3) return false;
    const char* png = "png";
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold for non-ASCII bytes.
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != png[i]) return false;
    return true;
}

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

bool HasField(const CKelvaneRenderView& view) {
    const CKelvaneDoc* document = view.GetDocument();
    return document != nullptr && document->GetField() != nullptr;
}

// Draw now, so that the frame read is complete; a tool's preview under the pointer is no part of
// the picture (the selection's trackers are, as the view shows them).
bool PaintAndCapture(CKelvaneRenderView& view, std::vector<unsigned char>& bgra, int& width, int& height,
                     std::string* error) {
    view.PaintForCapture();
    if (!view.CapturePixels(bgra, width, height)) return Fail(error, "there is no picture to capture");
    return true;
}

}  // namespace

bool CaptureScreenshot(CKelvaneRenderView& view, std::vector<unsigned char>& bgra, int& width, int& height,
                       std::string* error) {
    if (!HasField(view)) return Fail(error, "no field is open");
    return PaintAndCapture(view, bgra, width, height, error);
}

bool SaveScreenshot(CKelvaneRenderView& view, const std::string& path, std::string* error) {
    if (!HasField(view)) return Fail(error, "no field is open");
    if (!IsPngPath(path))
        return Fail(error, "unsupported image type: \"" + path + "\" (only .png images are written)");
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (!PaintAndCapture(view, pixels, width, height, error)) return false;
    return WritePngBgra(path, pixels.data(), width, height, EPngChannels::Rgb, error);
}
