#include "Screenshot.h"

#include <cctype>
#include <vector>

#include "PngWriter.h"
#include "RenderView.h"

bool IsPngPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string extension = path.substr(dot + 1);
    if (extension.size() != 3) return false;
    const char* png = "png";
    for (std::size_t i = 0; i < 3; ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != png[i]) return false;
    return true;
}

bool SaveScreenshot(CKelvaneRenderView& view, const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    const CKelvaneDoc* document = view.GetDocument();
    if (document == nullptr || document->GetField() == nullptr) return fail("no field is open");
    if (!IsPngPath(path))
        return fail("unsupported image type: \"" + path + "\" (only .png images are written)");
    // Draw now, so that the frame read is complete; a tool's preview under the pointer is no part
    // of the picture (the selection's trackers are, as the view shows them).
    view.PaintForCapture();
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (!view.CapturePixels(pixels, width, height)) return fail("there is no picture to capture");
    return WritePngBgra(path, pixels.data(), width, height, EPngChannels::Rgb, error);
}
