#pragma once
// Save Screenshot: repaints the view without the tool's preview, captures its field viewport (not
// the axis strips) and writes it as an opaque image chosen by the file's extension. Only ".png" (in
// any case) is supported.

#include <string>
#include <vector>

class CKelvaneRenderView;

// The view's context must be current. False with a reason, and no file written, when the document
// has no field, the extension names no supported image type, nothing could be captured, or the
// file cannot be written (an older file at the path then stays whole).
bool SaveScreenshot(CKelvaneRenderView& view, const std::string& path, std::string* error = nullptr);

// The picture SaveScreenshot writes, captured but not written (a series hands it to a writer on
// other threads): the pixels as WritePngBgra reads them. The view's context must be current. False
// with a reason when the document has no field or nothing could be captured.
bool CaptureScreenshot(CKelvaneRenderView& view, std::vector<unsigned char>& bgra, int& width, int& height,
                       std::string* error = nullptr);

// True when the path's extension (after the last "." of its file name) is "png" in any case.
bool IsPngPath(const std::string& path);
