#pragma once
// The largest values a user, a file or the command line may give the objects and the view. Each keeps
// one request within seconds and a few hundred megabytes; the ribbon and the tabs clamp to them and
// show the clamped value, the SVG import clamps and reports it, the command line refuses beyond them.

#include <cstdint>

// Integration steps of one stream, path or streak line.
constexpr std::int32_t kMaxLineSteps = 1000000;
// Steps of one streak line: each step moves every particle released so far, so the work grows with
// the square of the count (10,000 steps are some 50 million particle steps, a few seconds).
constexpr std::int32_t kMaxStreakLineSteps = 10000;
// Samples of one time line's seed line.
constexpr std::int32_t kMaxTimeLineSamples = 1 << 20;
// Steps of one trajectory (of a vortex or a time line).
constexpr std::int32_t kMaxTrajectorySteps = 100000;
// Arrow heads along one line.
constexpr std::int32_t kMaxArrowsPerLine = 1000;
// The LIC noise texture's side and the kernel's half size, in texels and steps.
constexpr std::int32_t kMaxLicSide = 8192;
constexpr std::int32_t kMaxLicKernelHalfSize = 100000;
// Lines one drag of the rake seeds.
constexpr std::int32_t kMaxRakeLines = 1000;
// The separation of the fill with evenly spaced stream lines, in pixels: below one pixel the lines
// could not be told apart (and the fill's distance grid outgrows any region), beyond a thousand one
// line fills the window.
constexpr float kMinFillSeparationPixels = 1.0f;
constexpr float kMaxFillSeparationPixels = 1000.0f;
