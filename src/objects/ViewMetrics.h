#pragma once
// The two process-wide values the render view keeps and objects and trackers read: the pixel size
// (domain units per viewport pixel at zoom 1; 0 until the view first fits a field) and the zoom
// factor (at least 1). Lengths given in pixels are converted with them.

float GetPixelSize();
void SetPixelSize(float pixelSize);
float GetZoomFactor();
void SetZoomFactor(float zoom);
