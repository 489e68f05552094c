#include "FigureAxes.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AmiraVectorField2D.h"

namespace {

const std::string kRealData = KELVANE_REAL_DATA_DIR;
constexpr double kFont = 14.0;

// The value a label reads: fixed ("-1.25") or a mantissa times a power of ten ("2.5×10⁻⁶").
double ReadLabel(const std::string& label) {
    const std::string times = "\u00d7" "10";
    const std::size_t at = label.find(times);
    if (at == std::string::npos) return std::strtod(label.c_str(), nullptr);
    const double mantissa = std::strtod(label.substr(0, at).c_str(), nullptr);
    static const char* const digits[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                         "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
    std::string rest = label.substr(at + times.size());
    int sign = 1, exponent = 0;
    const std::string minus = "\u207b";
    if (rest.compare(0, minus.size(), minus) == 0) {
        sign = -1;
        rest.erase(0, minus.size());
    }
    while (!rest.empty()) {
        bool matched = false;
        for (int d = 0; d < 10; ++d) {
            const std::string s = digits[d];
            if (rest.compare(0, s.size(), s) == 0) {
                exponent = exponent * 10 + d;
                rest.erase(0, s.size());
                matched = true;
                break;
            }
        }
        if (!matched) return std::nan("");
    }
    return mantissa * std::pow(10.0, sign * exponent);
}

// Decimals written in a label's (fixed or mantissa) number.
int Decimals(const std::string& label) {
    const std::string number = label.substr(0, label.find("\u00d7"));
    const std::size_t dot = number.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
}

bool IsNegativeZero(const std::string& label) {
    return label[0] == '-' && label.find_first_not_of("0.", 1) == std::string::npos;
}

// The step between ticks as mantissa x 10^exponent, or false when it is not 1, 2 or 5 times a
// power of ten.
bool RoundStep(double step, int* mantissa, int* exponent) {
    const int e = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    const double m = step / std::pow(10.0, e);
    for (int candidate : {1, 2, 5, 10}) {
        if (std::fabs(m - candidate) < 1e-6 * candidate) {
            *mantissa = candidate == 10 ? 1 : candidate;
            *exponent = candidate == 10 ? e + 1 : e;
            return true;
        }
    }
    return false;
}

double LabelWidth(const std::string& label, double font) { return TextLength(label) * 0.6 * font; }

// Everything a set of ticks must be: round, inside the range, evenly spaced, labels that read their
// values with the step's decimals, no "-0", and room for every label.
void ExpectSoundTicks(const std::vector<SAxisTick>& ticks, double lo, double hi, double lengthPx, bool horizontal) {
    ASSERT_FALSE(ticks.empty());
    const double range = hi - lo;
    for (const SAxisTick& t : ticks) {
        SCOPED_TRACE(t.label);
        // Inside, or within a float's rounding of an end.
        EXPECT_GE(t.value, lo - 1e-6 * range);
        EXPECT_LE(t.value, hi + 1e-6 * range);
        EXPECT_FALSE(IsNegativeZero(t.label));
        EXPECT_EQ(t.label.find("e"), std::string::npos) << "one notation for powers of ten";
    }
    if (ticks.size() < 2) return;
    const double step = ticks[1].value - ticks[0].value;
    int mantissa = 0, exponent = 0;
    ASSERT_TRUE(RoundStep(step, &mantissa, &exponent)) << step;
    const bool scientific = ticks[0].label.find("\u00d7") != std::string::npos ||
                            ticks.back().label.find("\u00d7") != std::string::npos;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const SAxisTick& t = ticks[k];
        SCOPED_TRACE(t.label);
        // A multiple of the step, the same step each time.
        const double multiple = t.value / step;
        EXPECT_NEAR(multiple, std::round(multiple), 1e-6);
        if (k > 0) {
            EXPECT_NEAR(t.value - ticks[k - 1].value, step, 1e-9 * std::fabs(step));
        }
        // The label reads the value to within half its last digit.
        const double read = ReadLabel(t.label);
        EXPECT_NEAR(read, t.value, 0.5 * step * 1e-3 + 1e-300) << "reads " << read;
        if (!scientific) {
            EXPECT_EQ(Decimals(t.label), std::max(0, -exponent)) << "the decimals the step needs";
        }
    }
    // Neighbouring labels do not overlap.
    const double spacing = step / range * lengthPx;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const double need = horizontal ? 0.5 * (LabelWidth(ticks[k - 1].label, kFont) + LabelWidth(ticks[k].label, kFont))
                                       : kFont;
        EXPECT_GE(spacing, need) << "labels " << ticks[k - 1].label << " and " << ticks[k].label << " overlap";
    }
}

struct AxisCase {
    const char* what;
    double lo, hi;
};

// Ranges of every kind: narrow, tall, negative, across zero, far from zero, micrometre-sized, huge.
const AxisCase kCases[] = {
    {"unit", 0.0, 1.0},
    {"narrow", 0.0, 0.013},
    {"negative", -3.7, -1.2},
    {"across zero", -0.5, 0.5},
    {"tall", 0.0, 250.0},
    {"far from zero", 1000.1, 1000.9},
    {"micrometres", 0.0, 4.2e-6},
    {"negative micrometres", -3.1e-6, -0.4e-6},
    {"huge", -2.0e7, 3.0e7},
    {"float box", -0.2f, 0.5f},
};

}  // namespace

TEST(RoundTicks, RoundFittingTicksOnEveryKindOfRange) {
    for (const AxisCase& c : kCases) {
        for (bool horizontal : {true, false}) {
            for (double length : {500.0, 1000.0}) {
                SCOPED_TRACE(std::string(c.what) + (horizontal ? " across " : " up ") + std::to_string(length));
                const std::vector<SAxisTick> ticks = RoundTicks(c.lo, c.hi, length, kFont, horizontal);
                ExpectSoundTicks(ticks, c.lo, c.hi, length, horizontal);
                EXPECT_GE(ticks.size(), 4u);
                EXPECT_LE(ticks.size(), 8u);
            }
        }
    }
}

TEST(RoundTicks, LabelsOfSmallAndLargeValuesUseAPowerOfTen) {
    const std::vector<SAxisTick> micro = RoundTicks(0.0, 4.2e-6, 800.0, kFont, true);
    ASSERT_GE(micro.size(), 4u);
    EXPECT_EQ(micro[0].label, "0");
    EXPECT_EQ(micro[1].label, "1\u00d710\u207b\u2076");
    const std::vector<SAxisTick> huge = RoundTicks(0.0, 3.0e7, 800.0, kFont, true);
    ASSERT_GE(huge.size(), 4u);
    EXPECT_EQ(huge[1].label, "0.5\u00d710\u2077");
    // Ordinary sizes stay fixed, with the decimals of the step and no more.
    const std::vector<SAxisTick> plain = RoundTicks(-0.5, 0.5, 800.0, kFont, true);
    std::vector<std::string> labels;
    for (const SAxisTick& t : plain) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"-0.4", "-0.2", "0.0", "0.2", "0.4"}));
}

TEST(RoundTicks, ZeroIsNeverNegative) {
    // Steps of 0.1 from -0.3: the tick at k = 0 and values within rounding of zero.
    for (double lo : {-0.3, -1e-17, -0.30000000000000004}) {
        SCOPED_TRACE(lo);
        for (const SAxisTick& t : RoundTicks(lo, 0.35, 600.0, kFont, true)) EXPECT_FALSE(IsNegativeZero(t.label)) << t.label;
    }
    EXPECT_EQ(ValueLabel(-0.0, 4), "0");
}

TEST(RoundTicks, ShortAxesTakeFewerLargerStepsWithoutOverlap) {
    // 40 pixels cannot hold four labels of "0.25" either way; 60 cannot across.
    for (double length : {25.0, 40.0, 60.0, 90.0}) {
        for (bool horizontal : {true, false}) {
            SCOPED_TRACE(std::to_string(length) + (horizontal ? " across" : " up"));
            const std::vector<SAxisTick> ticks = RoundTicks(0.0, 1.0, length, kFont, horizontal);
            ExpectSoundTicks(ticks, 0.0, 1.0, length, horizontal);
            if (ticks.size() < 4) {
                // Four ticks (step 0.2 or more) would have needed this much room each.
                const double need = horizontal ? 3 * 0.6 * kFont + 0.5 * kFont : 1.5 * kFont;
                EXPECT_LT(length / 5.0 * 1.0, need) << "fewer than 4 although 4 fit";
            }
        }
    }
}

TEST(RoundTicks, BetweenStepsOfTwoAndFiveTheNearerCountWins) {
    // 1 ... 19: steps of 2 give nine ticks and steps of 5 three; no round step gives 4 to 8.
    const std::vector<SAxisTick> roomy = RoundTicks(1.0, 19.0, 1000.0, kFont, true);
    ExpectSoundTicks(roomy, 1.0, 19.0, 1000.0, true);
    EXPECT_EQ(roomy.size(), 9u);
    // Where nine labels do not fit, three larger steps do.
    const std::vector<SAxisTick> tight = RoundTicks(1.0, 19.0, 120.0, kFont, true);
    ExpectSoundTicks(tight, 1.0, 19.0, 120.0, true);
    EXPECT_EQ(tight.size(), 3u);
}

TEST(RoundTicks, DegenerateRanges) {
    EXPECT_TRUE(RoundTicks(0.0, std::nan(""), 500.0, kFont, true).empty());
    EXPECT_TRUE(RoundTicks(-INFINITY, 1.0, 500.0, kFont, true).empty());
    const std::vector<SAxisTick> one = RoundTicks(2.5, 2.5, 500.0, kFont, true);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].label, "2.5");
    // Ends given the other way round give the same ticks.
    const std::vector<SAxisTick> reversed = RoundTicks(1.0, -1.0, 500.0, kFont, true);
    ExpectSoundTicks(reversed, -1.0, 1.0, 500.0, true);
}

TEST(RoundTicks, RealFieldsBoundingBoxes) {
    for (const char* name : {"testvector2c.am", "CylinderGerrisC2T15.am", "boussinesq2CT522.am", "Cylinderclose2CT10.am"}) {
        SCOPED_TRACE(name);
        CAmiraVectorField2D field;
        ASSERT_TRUE(field.GetReader().Load((kRealData + "/" + name).c_str(), &field)) << field.GetReader().GetError();
        const DomainRect box = field.GetBoundingBox();
        // The field's own proportions in a 1000-pixel figure, as a figure lays it out.
        const double aspect = (static_cast<double>(box.xmax) - box.xmin) / (static_cast<double>(box.ymax) - box.ymin);
        const double w = aspect >= 1.0 ? 1000.0 : 1000.0 * aspect, h = aspect >= 1.0 ? 1000.0 / aspect : 1000.0;
        for (bool horizontal : {true, false}) {
            const double lo = horizontal ? box.xmin : box.ymin, hi = horizontal ? box.xmax : box.ymax;
            const double length = horizontal ? w : h;
            const std::vector<SAxisTick> ticks = RoundTicks(lo, hi, length, kFont, horizontal);
            ExpectSoundTicks(ticks, lo, hi, length, horizontal);
            // The cylinder wake is 125 pixels high: room for 4 ticks up it only.
            EXPECT_GE(ticks.size(), 4u) << (horizontal ? "x" : "y");
            EXPECT_LE(ticks.size(), 8u) << (horizontal ? "x" : "y");
        }
    }
}

namespace {

struct Label {
    double x, y;
    std::string text;
};

std::vector<Label> Labels(const pugi::xml_node& axes, const char* group) {
    std::vector<Label> out;
    const pugi::xml_node g = axes.find_child_by_attribute("g", "class", group);
    for (const pugi::xml_node& t : g.children("text"))
        out.push_back({t.attribute("x").as_double(), t.attribute("y").as_double(), t.text().get()});
    return out;
}

}  // namespace

TEST(AxesSvg, FrameTicksAndLabelsAtTheirValues) {
    const DomainRect visible{-0.5f, -0.5f, 7.5f, 0.5f};
    const double x = 80, y = 20, w = 960, h = 120, font = 12;
    const std::string svg = AxesSvg(visible, x, y, w, h, font);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str())) << svg;
    const pugi::xml_node axes = doc.first_child();
    EXPECT_STREQ(axes.name(), "g");
    EXPECT_STREQ(axes.attribute("class").value(), "kelvane-figure axes");

    const pugi::xml_node frame = axes.child("rect");
    EXPECT_DOUBLE_EQ(frame.attribute("x").as_double(), x);
    EXPECT_DOUBLE_EQ(frame.attribute("y").as_double(), y);
    EXPECT_DOUBLE_EQ(frame.attribute("width").as_double(), w);
    EXPECT_DOUBLE_EQ(frame.attribute("height").as_double(), h);

    // Labels in a sans-serif font, each at its tick's place: x labels below the frame, y labels to
    // its left, and the ticks are those RoundTicks gives.
    for (const char* group : {"kelvane-figure x-labels", "kelvane-figure y-labels"}) {
        const pugi::xml_node g = axes.find_child_by_attribute("g", "class", group);
        EXPECT_NE(std::string(g.attribute("font-family").value()).find("sans-serif"), std::string::npos);
        EXPECT_DOUBLE_EQ(g.attribute("font-size").as_double(), font);
    }
    const std::vector<Label> xs = Labels(axes, "kelvane-figure x-labels");
    const std::vector<SAxisTick> xt = RoundTicks(-0.5, 7.5, w, font, true);
    ASSERT_EQ(xs.size(), xt.size());
    for (std::size_t k = 0; k < xs.size(); ++k) {
        EXPECT_EQ(xs[k].text, xt[k].label);
        EXPECT_NEAR(xs[k].x, x + (xt[k].value + 0.5) / 8.0 * w, 1e-3);
        EXPECT_GT(xs[k].y, y + h + font * 0.5);
    }
    const std::vector<Label> ys = Labels(axes, "kelvane-figure y-labels");
    const std::vector<SAxisTick> yt = RoundTicks(-0.5, 0.5, h, font, false);
    ASSERT_EQ(ys.size(), yt.size());
    for (std::size_t k = 0; k < ys.size(); ++k) {
        EXPECT_EQ(ys[k].text, yt[k].label);
        // The baseline sits a third of the font below the tick, which lies y + h - (v - ymin) / 1 * h.
        EXPECT_NEAR(ys[k].y, y + h - (yt[k].value + 0.5) * h + 0.35 * font, 1e-3);
        EXPECT_LT(ys[k].x, x);
    }
    // Every tick mark leaves the frame outwards: down from the bottom edge, left from the left edge.
    const std::string d = axes.child("path").attribute("d").value();
    std::size_t marks = 0;
    for (std::size_t at = d.find('M'); at != std::string::npos; at = d.find('M', at + 1)) {
        double mx = 0, my = 0, len = 0;
        char dir = 0;
        ASSERT_EQ(std::sscanf(d.c_str() + at, "M%lf %lf%c%lf", &mx, &my, &dir, &len), 4);
        if (dir == 'v') {
            EXPECT_DOUBLE_EQ(my, y + h);
            EXPECT_GT(len, 0.0);
        } else {
            ASSERT_EQ(dir, 'h');
            EXPECT_DOUBLE_EQ(mx, x);
            EXPECT_LT(len, 0.0);
        }
        ++marks;
    }
    EXPECT_EQ(marks, xt.size() + yt.size());
}

TEST(AxesSvg, RoomKeepsEveryLabelInsideTheFigure) {
    // A tall domain with long labels on the left; the field placed after the room the axes ask for.
    const DomainRect visible{-2.0e-6f, -1.0e-6f, 2.0e-6f, 8.0e-6f};
    const double font = 14, w = 300, h = 800;
    const SAxesRoom room = AxesRoom(visible, w, h, font);
    const double x = room.left, y = room.top;
    const std::string svg = AxesSvg(visible, x, y, w, h, font);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(svg.c_str()));
    const pugi::xml_node axes = doc.first_child();
    // Ticks on the top, left and right edges: their labels reach past the field.
    const std::vector<SAxisTick> up = RoundTicks(visible.ymin, visible.ymax, h, font, false);
    const std::vector<SAxisTick> across = RoundTicks(visible.xmin, visible.xmax, w, font, true);
    ASSERT_FALSE(up.empty());
    ASSERT_FALSE(across.empty());
    EXPECT_NEAR(up.back().value, 8.0e-6, 1e-12);
    EXPECT_NEAR(across.front().value, -2.0e-6, 1e-12);
    EXPECT_NEAR(across.back().value, 2.0e-6, 1e-12);
    const double figureW = x + w + room.right, figureH = y + h + room.bottom;
    for (const Label& l : Labels(axes, "kelvane-figure y-labels")) {
        EXPECT_GE(l.x - LabelWidth(l.text, font), -1e-9) << l.text;
        EXPECT_GE(l.y - 0.75 * font, -1e-9) << l.text;
    }
    for (const Label& l : Labels(axes, "kelvane-figure x-labels")) {
        EXPECT_GE(l.x - 0.5 * LabelWidth(l.text, font), -1e-9) << l.text;
        EXPECT_LE(l.x + 0.5 * LabelWidth(l.text, font), figureW + 1e-9) << l.text;
        EXPECT_LE(l.y, figureH) << l.text;
    }
}

TEST(AxesSvg, NothingForARegionWithoutExtent) {
    EXPECT_EQ(AxesSvg({0.0f, 0.0f, 0.0f, 1.0f}, 0, 0, 100, 100, 12), "");
    EXPECT_EQ(AxesSvg({0.0f, 0.0f, 1.0f, 1.0f}, 0, 0, 0, 100, 12), "");
}
