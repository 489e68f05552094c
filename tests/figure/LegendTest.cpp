/*
 * Checks the legend of a field picture against the colours the view itself paints. A fixture ties
 * a document holding a gyre field to a headless session; a test picks a display mode, lets the
 * view paint, asks for the legend's range and its SVG, and parses the SVG as XML. Expected colours
 * come from the display's own colour functions and expected values from sampling the field at
 * pixel positions, so legend and picture are held to one scale. The pixel colours read back belong
 * to the last paint, so a changed field or mode has to be painted before they are compared.
 */
#include "FigureLegend.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DisplayModes.h"
#include "FieldFixtures.h"
#include "FigureAxes.h"
#include "FtleMode.h"
#include "HeadlessSession.h"

namespace {

constexpr int kClientWidth = 400;
constexpr int kClientHeight = 260;
// Given to the view in SetUp and to the colour functions in ModeColor, so both sides turn the hues
// alike. A nonzero angle lets the comparisons notice a legend that leaves it out.
constexpr int kColorAngle = 40;
constexpr double kFont = 12.0;

// Two counter-rotating gyres over [0, 2] x [0, 1] with a drift: every direction and speed, vorticity
// of both signs, and speeds and derivatives that differ from pixel to pixel.
std::unique_ptr<CAmiraVectorField2D> GyreField() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    const int nx = 41, ny = 21;
    FillSeries(*field, nx, ny, 1, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f, [&](int i, int j, int) {
        const double x = 2.0 * i / (nx - 1), y = 1.0 * j / (ny - 1), pi = 3.14159265358979;
        // With these terms the vorticity is 0.05 - 1.6 pi sin(pi x) sin(pi y): about -4.98 at the
        // left gyre's centre (0.5, 0.5) and +5.08 at the right one's (1.5, 0.5). The drift keeps
        // the two extremes from being mirror images, so a scale with swapped or symmetric ends
        // would not match.
        return Vec2{static_cast<float>(-0.8 * std::sin(pi * x) * std::cos(pi * y) + 0.15),
                    static_cast<float>(0.8 * std::cos(pi * x) * std::sin(pi * y) + 0.05 * x)};
    });
    return field;
}

std::string Hex(Rgb c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    // Seven characters and the terminating zero. The clamp in byte keeps each channel at two hex
    // digits; 0.5 becomes 127.5, rounds to 128 and prints as 80.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
    return text;
}

// googletest builds a new fixture for each test, so a mode, region, iso value or field set in one
// does not carry over to the next.
class LegendTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test works with a view
        // whose session did not start.
        ASSERT_EQ(session_.Start(kClientWidth, kClientHeight, 0, &error), EHeadlessStart::STARTED) << error;
        doc_.SetField(GyreField());
        view().SetColorAngle(kColorAngle);
    }
    CKelvaneView& view() { return session_.View(); }
    // Looked up on each call, so it follows a test that replaces the document's field.
    const CAmiraVectorField2D& field() { return *doc_.GetField(); }

    // The mode's image as the view computes it for painting.
    void Show(int mode) {
        // The mode has to be set before painting, and the cleared flag afterwards confirms that
        // the paint took up the current field. A failing ASSERT leaves only this helper; the test
        // itself goes on.
        view().SetDisplayMode(mode);
        view().Paint();
        ASSERT_FALSE(doc_.IsFieldChanged());
    }
    // The input the display routines got: the view's viewport and visible region.
    DisplayInput Input() {
        // Fills only what positions and sampling need. The colour angle keeps its default, so a
        // test that calls a colouring routine on its own input has to set it.
        DisplayInput in;
        in.field = &field();
        const ViewportPx& vp = view().GetViewport();
        in.vw = vp.width;
        in.vh = vp.height;
        in.vx = vp.left;
        in.vy = vp.bottom;
        in.visible = view().GetVisibleRegion();
        return in;
    }
    // The value a mode colours at pixel (c, r) of the viewport, from the field's own sampling.
    double PixelValue(int mode, const DisplayInput& in, int c, int r) {
        // c and r count from the viewport's corner, while PixelPosition takes window pixels, hence
        // the added offsets.
        const Vec2 p = PixelPosition(in, c + in.vx, r + in.vy);
        switch (mode) {
            case DM_MAGNITUDE: {
                const Vec2 v = field().GetVectorAt(p);
                return std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
            }
            case DM_DERIVATIVE_X: {
                // The length of the derivative vector (du/dx, dv/dx), so never negative; the y
                // mode does the same with the other column.
                const Jacobian2 j = field().GetJacobian(p.x, p.y);
                return std::hypot(static_cast<double>(j.dudx()), static_cast<double>(j.dvdx()));
            }
            case DM_DERIVATIVE_Y: {
                const Jacobian2 j = field().GetJacobian(p.x, p.y);
                return std::hypot(static_cast<double>(j.dudy()), static_cast<double>(j.dvdy()));
            }
            default:
                // Serves both vorticity and iso contours, which share one scalar. It is the only
                // value here that can be negative.
                return view().GetVorticityField()->GetValueAt(p);
        }
    }

    // Declared before the session, whose initialiser takes it; members are destroyed in reverse
    // order, so the document also outlives the session.
    CKelvaneDoc doc_;
    CHeadlessSession session_{doc_};
};

// The modes with a bar that a single-frame field can show. Iso contours belong here because they
// are coloured by vorticity; the direction wheel and the FTLE bar, which needs several frames,
// have tests of their own.
const int kBarModes[] = {DM_MAGNITUDE, DM_VORTICITY, DM_DERIVATIVE_X, DM_DERIVATIVE_Y, DM_ISO_CONTOURS};

Rgb ModeColor(int mode, double value, double lo, double hi) {
    // Magnitude uses only hi, as its scale starts at 0, and the derivative colours use neither
    // end. Colours alone therefore cannot reveal a wrong derivative range, which has to be checked
    // by value.
    const float v = static_cast<float>(value);
    switch (mode) {
        case DM_MAGNITUDE: return MagnitudeColor(v, static_cast<float>(hi), kColorAngle);
        case DM_DERIVATIVE_X: return DerivativeColor(v, false, kColorAngle);
        case DM_DERIVATIVE_Y: return DerivativeColor(v, true, kColorAngle);
        default: return VorticityColor(v, static_cast<float>(lo), static_cast<float>(hi), kColorAngle);
    }
}

pugi::xml_node Child(const pugi::xml_node& node, const char* cls) {
    // The class attribute has to match as a whole string. When nothing matches, pugixml returns an
    // empty node whose children and attributes read as empty, so a missing group shows up as a
    // failed comparison and not as a crash.
    return node.find_child_by_attribute("class", cls);
}

}  // namespace

TEST_F(LegendTest, RangeIsTheScaleTheDisplayColoursWith) {
    for (int mode : kBarModes) {
        SCOPED_TRACE(DisplayModeNames()[static_cast<std::size_t>(mode)]);
        Show(mode);
        double lo = 0, hi = 0;
        ASSERT_TRUE(LegendRange(view(), &lo, &hi));
        const DisplayInput in = Input();
        const PixelColors& shown = view().GetPixelColors();
        ASSERT_EQ(shown.size(), 3u * static_cast<std::size_t>(in.vw) * static_cast<std::size_t>(in.vh));
        double largest = 0.0;
        // Every pixel's colour is the mode's colour function at the pixel's value on the legend's
        // scale: a wrong scale would shift every magnitude and vorticity colour.
        for (int r = 0; r < in.vh; r += 3) {
            for (int c = 0; c < in.vw; c += 3) {
                const double value = PixelValue(mode, in, c, r);
                largest = std::max(largest, value);
                const Rgb expected = ModeColor(mode, value, lo, hi);
                // Three floats a pixel, row by row: at a width of 400, pixel (3, 3) starts at 3 *
                // (3 * 400 + 3) = 3609.
                const std::size_t k = 3 * (static_cast<std::size_t>(r) * static_cast<std::size_t>(in.vw) + c);
                // 2e-3 is about half a level of 255.
                ASSERT_NEAR(shown[k], expected.r, 2e-3) << c << ", " << r;
                ASSERT_NEAR(shown[k + 1], expected.g, 2e-3) << c << ", " << r;
                ASSERT_NEAR(shown[k + 2], expected.b, 2e-3) << c << ", " << r;
            }
        }
        if (mode == DM_VORTICITY || mode == DM_ISO_CONTOURS) {
            // The vorticity's recorded extremes, both signs present in the gyres.
            EXPECT_EQ(lo, view().GetVorticityField()->GetMinValue());
            EXPECT_EQ(hi, view().GetVorticityField()->GetMaxValue());
            EXPECT_LT(lo, 0.0);
            EXPECT_GT(hi, 0.0);
        } else {
            // 0 to the largest value of any pixel in view.
            EXPECT_EQ(lo, 0.0);
            // The samples are only every third pixel each way, so they give a lower bound; the
            // slack covers float rounding.
            EXPECT_GE(hi, largest * (1 - 1e-5));
            // The full pass turns the bound into an equality: a range that is too wide would pass
            // the check above but not this one.
            double all = 0.0;
            for (int r = 0; r < in.vh; ++r)
                for (int c = 0; c < in.vw; ++c) all = std::max(all, PixelValue(mode, in, c, r));
            EXPECT_NEAR(hi, all, 1e-5 * all);
        }
    }
}

TEST_F(LegendTest, MagnitudeRangeFollowsTheVisibleRegion) {
    Show(DM_MAGNITUDE);
    double lo = 0, whole = 0;
    ASSERT_TRUE(LegendRange(view(), &lo, &whole));
    // Around the left gyre's centre the flow is slower than the fastest of the whole field.
    view().SetVisibleRegion({0.4f, 0.4f, 0.6f, 0.6f});
    // No paint happens between the new region and this call, so the range has to follow the region
    // itself and not the last picture.
    double part = 0;
    ASSERT_TRUE(LegendRange(view(), &lo, &part));
    // Near (0.5, 1) the speed reaches 0.8 + 0.15 = 0.95, while inside the small square it stays
    // below 0.5.
    EXPECT_LT(part, 0.9 * whole);
    EXPECT_FLOAT_EQ(static_cast<float>(part), LargestMagnitude(Input()));
}

TEST_F(LegendTest, BarShowsTheRangeTicksAndColoursOfTheMode) {
    for (int mode : kBarModes) {
        SCOPED_TRACE(DisplayModeNames()[static_cast<std::size_t>(mode)]);
        Show(mode);
        double lo = 0, hi = 0;
        ASSERT_TRUE(LegendRange(view(), &lo, &hi));
        const double x = 700, y = 20, w = 120, h = 400;
        const std::string svg = LegendSvg(view(), x, y, w, h, kFont);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(svg.c_str())) << svg.substr(0, 400);
        const pugi::xml_node legend = doc.first_child();
        EXPECT_STREQ(legend.attribute("class").value(), "kelvane-figure legend");
        EXPECT_NE(std::string(legend.attribute("font-family").value()).find("sans-serif"), std::string::npos);
        // The range, exactly, and as the labels at the bar's ends read it.
        EXPECT_NEAR(legend.attribute("data-lo").as_double(), lo, 1e-8 * (hi - lo));
        EXPECT_NEAR(legend.attribute("data-hi").as_double(), hi, 1e-8 * (hi - lo));
        std::vector<std::string> ends;
        for (const pugi::xml_node& t : Child(legend, "kelvane-figure legend-range").children("text"))
            ends.push_back(t.text().get());
        ASSERT_EQ(ends.size(), 2u);
        // The labels are written top to bottom, so the upper end of the range comes first.
        EXPECT_EQ(ends[0], ValueLabel(hi, 4));
        EXPECT_EQ(ends[1], ValueLabel(lo, 4));
        // strtod stops at the first character that is not part of a number, so this reading needs
        // labels in fixed notation.
        EXPECT_NEAR(std::strtod(ends[0].c_str(), nullptr), hi, 1e-3 * (hi - lo));
        EXPECT_NEAR(std::strtod(ends[1].c_str(), nullptr), lo, 1e-3 * (hi - lo));

        // The bar's extent and round ticks beside it, each at its value's height.
        const pugi::xml_node bar = legend.find_child_by_attribute("rect", "fill", "url(#kelvane-legend-bar)");
        ASSERT_TRUE(bar);
        // SVG's y grows downwards: lo sits at the larger coordinate, bottom, and hi at top.
        const double top = bar.attribute("y").as_double(), bottom = top + bar.attribute("height").as_double();
        EXPECT_GE(top, y);
        EXPECT_LE(bottom, y + h);
        // The tick choice depends on the length, so it is repeated with the bar's drawn height and
        // not with h, which the bar need not fill.
        const std::vector<SAxisTick> ticks = RoundTicks(lo, hi, bottom - top, kFont, false);
        ASSERT_GE(ticks.size(), 4u);
        std::size_t k = 0;
        for (const pugi::xml_node& t : Child(legend, "kelvane-figure legend-ticks").children("text")) {
            // Guards the index against surplus labels; the count after the loop catches missing
            // ones.
            ASSERT_LT(k, ticks.size());
            EXPECT_EQ(std::string(t.text().get()), ticks[k].label);
            const double at = bottom - (ticks[k].value - lo) / (hi - lo) * (bottom - top);
            // An SVG text's y is its baseline, so 0.35 of the font, 4.2 pixels here, brings the
            // digits level with the tick.
            EXPECT_NEAR(t.attribute("y").as_double(), at + 0.35 * kFont, 1e-2);
            EXPECT_GT(t.attribute("x").as_double(), bar.attribute("x").as_double() + bar.attribute("width").as_double());
            ++k;
        }
        EXPECT_EQ(k, ticks.size());

        // The bar's colours: the mode's colour function along lo ... hi, bottom to top, as drawn.
        const pugi::xml_node gradient = legend.child("defs").find_child_by_attribute("id", "kelvane-legend-bar");
        ASSERT_TRUE(gradient);
        // The gradient runs from y = 1, the bar's foot, to y = 0, its head, so offset 0 stands for
        // lo and offset 1 for hi.
        EXPECT_DOUBLE_EQ(gradient.attribute("y1").as_double(), 1.0);
        EXPECT_DOUBLE_EQ(gradient.attribute("y2").as_double(), 0.0);
        std::size_t stops = 0;
        for (const pugi::xml_node& stop : gradient.children("stop")) {
            const double t = stop.attribute("offset").as_double();
            const double value = lo + t * (hi - lo);
            EXPECT_EQ(std::string(stop.attribute("stop-color").value()), Hex(ModeColor(mode, value, lo, hi)))
                << "at " << value;
            ++stops;
        }
        // Also makes sure that the loop above compared something.
        EXPECT_GE(stops, 128u);
    }
}

TEST_F(LegendTest, IsoContoursShowTheIsoValueWithASampleOfTheLine) {
    view().SetIsoValue(0.1f);
    view().SetCurrentColor({1.0f, 0.0f, 0.0f, 1.0f});
    Show(DM_ISO_CONTOURS);
    double lo = 0, hi = 0;
    ASSERT_TRUE(LegendRange(view(), &lo, &hi));
    // The mark's height is computed on the bar's scale, so the iso value has to lie inside the
    // range for the last check to mean anything.
    ASSERT_LT(lo, 0.1);
    ASSERT_GT(hi, 0.1);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(LegendSvg(view(), 10, 10, 120, 400, kFont).c_str()));
    const pugi::xml_node legend = doc.first_child();
    EXPECT_EQ(std::string(Child(legend, "kelvane-figure legend-iso").child("text").text().get()), "\u03c9 = 0.1");
    const pugi::xml_node sample = Child(legend, "kelvane-figure legend-iso-sample");
    EXPECT_STREQ(sample.attribute("stroke").value(), "#ff0000");
    // The mark across the bar at the iso value's height.
    const pugi::xml_node bar = legend.find_child_by_attribute("rect", "fill", "url(#kelvane-legend-bar)");
    const double top = bar.attribute("y").as_double(), bottom = top + bar.attribute("height").as_double();
    double mx = 0, my = 0;
    ASSERT_EQ(std::sscanf(Child(legend, "kelvane-figure legend-iso-mark").attribute("d").value(), "M%lf %lf", &mx, &my),
              2);
    // The same mapping as for ticks: on a range of -5 to 5, a value of 0.1 would lie 51 % of the
    // way up.
    EXPECT_NEAR(my, bottom - (0.1f - lo) / (hi - lo) * (bottom - top), 1e-2);
}

TEST_F(LegendTest, DirectionWheelHasTheDisplaysHuesWithTheColourAngle) {
    Show(DM_DIRECTION);
    double lo = 0, hi = 0;
    // Directions have no scalar scale, so there is no range although a legend is drawn.
    EXPECT_FALSE(LegendRange(view(), &lo, &hi));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(LegendSvg(view(), 10, 10, 160, 300, kFont).c_str()));
    const pugi::xml_node legend = doc.first_child();
    EXPECT_STREQ(legend.attribute("class").value(), "kelvane-figure legend");
    std::size_t slices = 0;
    for (const pugi::xml_node& g : legend.child("defs").children("radialGradient")) {
        const double degrees = g.attribute("data-direction").as_double();
        const double a = degrees * 3.14159265358979 / 180.0;
        // The display's colour of a unit vector in the slice's direction, over a uniform field.
        CAmiraVectorField2D uniform;
        const Vec2 v{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
        // The same vector everywhere makes every pixel of the 2 x 2 viewport equal, so the first
        // one is enough to read the display's colour.
        FillSeries(uniform, 4, 4, 1, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, [v](int, int, int) { return v; });
        DisplayInput in;
        in.field = &uniform;
        in.vw = in.vh = 2;
        in.visible = {0.0f, 0.0f, 1.0f, 1.0f};
        in.colorAngle = kColorAngle;
        PixelColors rgb;
        DirectionColoring(in, rgb);
        std::vector<std::string> colours;
        for (const pugi::xml_node& stop : g.children("stop")) colours.push_back(stop.attribute("stop-color").value());
        ASSERT_EQ(colours.size(), 2u);
        // Black at rest in the centre, the display's colour at speed 1 on the rim.
        EXPECT_EQ(colours[0], "#000000");
        EXPECT_EQ(colours[1], Hex({rgb[0], rgb[1], rgb[2]})) << degrees << " degrees";
        ++slices;
    }
    // 72 slices are 5 degrees each.
    EXPECT_GE(slices, 72u);
    std::vector<std::string> directions;
    for (const pugi::xml_node& t : Child(legend, "kelvane-figure legend-directions").children("text"))
        directions.push_back(t.text().get());
    EXPECT_EQ(directions, (std::vector<std::string>{"+x", "\u2212x", "+y", "\u2212y"}));
}

TEST_F(LegendTest, NoLegendForLicNoneOrAFieldAtRest) {
    for (int mode : {DM_NONE, DM_LIC}) {
        view().SetDisplayMode(mode);
        // Starting values other than 0 show that LegendRange resets both ends even when it returns
        // false.
        double lo = 1, hi = 2;
        EXPECT_FALSE(LegendRange(view(), &lo, &hi));
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 0.0);
        EXPECT_EQ(LegendSvg(view(), 0, 0, 100, 300, kFont), "");
        EXPECT_EQ(LegendWidthPx(view(), kFont), 0.0);
    }
    // Flow at rest: the magnitude colouring has no scale to show.
    auto still = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*still, 4, 4, 1, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, [](int, int, int) { return Vec2{0.0f, 0.0f}; });
    doc_.SetField(std::move(still));
    Show(DM_MAGNITUDE);
    double lo = 0, hi = 0;
    EXPECT_FALSE(LegendRange(view(), &lo, &hi));
    EXPECT_EQ(LegendSvg(view(), 0, 0, 100, 300, kFont), "");
}

TEST_F(LegendTest, WidthHoldsEveryText) {
    for (int mode : {DM_MAGNITUDE, DM_VORTICITY, DM_ISO_CONTOURS, DM_DIRECTION}) {
        SCOPED_TRACE(mode);
        Show(mode);
        // The width asked for is handed back to LegendSvg with the legend at x = 0, so each text's
        // end can be compared with it directly. A character counts as 0.6 of the font, 7.2 pixels
        // here.
        const double width = LegendWidthPx(view(), kFont);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(LegendSvg(view(), 0, 0, width, 400, kFont).c_str()));
        // Every left-aligned text ends inside the width the legend asked for.
        for (const pugi::xpath_node& n : doc.select_nodes("//text[not(@text-anchor)]")) {
            const pugi::xml_node t = n.node();
            const double end = t.attribute("x").as_double() + TextLength(t.text().get()) * 0.6 * kFont;
            EXPECT_LE(end, width + 1e-6) << t.text().get();
        }
    }
}

TEST_F(LegendTest, FtleBarRunsFromZeroToTheLargestExponentInView) {
    // Gyres that drift over 6 frames: the exponent varies over the domain.
    auto moving = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*moving, 41, 21, 6, {0.0f, 0.0f, 2.0f, 1.0f}, 6.0f, [](int i, int j, int k) {
        const double x = 2.0 * i / 40, y = 1.0 * j / 20, pi = 3.14159265358979, s = 0.25 * std::sin(0.6 * k);
        // The line between the gyres, f = 1, swings with s, while f stays 0 at x = 0 and 2 at x =
        // 2, so no flow crosses the side walls. The last factor of the second component is df/dx,
        // which keeps the flow free of divergence.
        const double f = x + s * x * (x - 2.0);
        return Vec2{static_cast<float>(-0.3 * std::sin(pi * f) * std::cos(pi * y)),
                    static_cast<float>(0.3 * std::cos(pi * f) * std::sin(pi * y) * (1.0 + s * (2.0 * x - 2.0)))};
    });
    doc_.SetField(std::move(moving));
    view().SetFtleDuration(8);  // 5 frames follow frame 0: the legend says so
    Show(DM_FTLE);
    const CFtleState& state = view().GetFtleState();
    ASSERT_TRUE(state.HasValues());
    // Preset the wrong way round, so the checks below pass only if both ends are written.
    double lo = 1, hi = 0;
    ASSERT_TRUE(LegendRange(view(), &lo, &hi));
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, static_cast<double>(state.Greatest()));
    EXPECT_GT(hi, 0.0);
    // The pixels are coloured on that scale.
    const DisplayInput in = Input();
    const PixelColors& shown = view().GetPixelColors();
    CFtleState fresh;
    // The reference is computed apart from the view's state, with the 5 frames that remain of the
    // requested 8.
    fresh.duration = 5;
    const std::vector<float>& values = fresh.Values(in);
    ASSERT_EQ(values.size(), static_cast<std::size_t>(in.vw) * static_cast<std::size_t>(in.vh));
    for (std::size_t k = 0; k < values.size(); k += 7) {
        const Rgb expected = FtleColor(values[k], static_cast<float>(hi));
        ASSERT_EQ(shown[3 * k + 1], expected.g) << k;
    }

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(LegendSvg(view(), 10, 10, 140, 400, kFont).c_str()));
    const pugi::xml_node legend = doc.first_child();
    EXPECT_EQ(legend.attribute("data-mode").as_int(), DM_FTLE);
    EXPECT_NEAR(legend.attribute("data-hi").as_double(), hi, 1e-8 * hi);
    EXPECT_EQ(std::string(legend.child("text").text().get()), "forward FTLE, 5 frames");
    const pugi::xml_node gradient = legend.child("defs").find_child_by_attribute("id", "kelvane-legend-bar");
    ASSERT_TRUE(gradient);
    std::size_t stops = 0;
    for (const pugi::xml_node& stop : gradient.children("stop")) {
        // The range starts at 0, so the value at an offset is simply t * hi.
        const double t = stop.attribute("offset").as_double();
        EXPECT_EQ(std::string(stop.attribute("stop-color").value()),
                  Hex(FtleColor(static_cast<float>(t * hi), static_cast<float>(hi))));
        ++stops;
    }
    EXPECT_GE(stops, 128u);
    // The bar's ends are viridis' ends.
    EXPECT_EQ(std::string(gradient.first_child().attribute("stop-color").value()), Hex(ViridisColor(0.0f)));
    EXPECT_EQ(std::string(gradient.last_child().attribute("stop-color").value()), Hex(ViridisColor(1.0f)));
    // The room asked for holds the labels of the values kept.
    EXPECT_GE(LegendWidthPx(view(), kFont), 0.6 * kFont * static_cast<double>(ValueLabel(hi, 4).size()));

    // Backward from frame 0 there is nothing to integrate: no legend.
    view().SetFtleBackward(true);
    // The changed direction needs a new paint before the legend is asked again, as the exponents
    // shown so far belong to the forward run.
    Show(DM_FTLE);
    EXPECT_FALSE(LegendRange(view(), &lo, &hi));
    EXPECT_EQ(LegendSvg(view(), 10, 10, 140, 400, kFont), "");
}
