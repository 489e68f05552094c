/*
 * Stores two process-wide floats: the pixel size unchecked, the zoom raised to 1 when smaller.
 */
#include "ViewMetrics.h"

namespace {
float g_pixelSize = 0.0f;
float g_zoomFactor = 1.0f;
}  // namespace

float GetPixelSize() { return g_pixelSize; }
void SetPixelSize(float pixelSize) { g_pixelSize = pixelSize; }
float GetZoomFactor() { return g_zoomFactor; }
void SetZoomFactor(float zoom) { g_zoomFactor = zoom < 1.0f ? 1.0f : zoom; }
