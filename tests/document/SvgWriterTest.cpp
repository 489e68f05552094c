/*
 * Checks the SVG text written for a document and for single objects, from exact strings up to
 * rendered pixels. The simpler tests build a document over kBox, or a lone object, and compare its
 * text byte for byte or split it with Elements to check tags, ids and points. The later ones write
 * the same document as a plain file and as a figure with presentation copies, render both with
 * rsvg-convert, and sample the PNG at places computed from domain coordinates. Two tests also read
 * the text back through ImportSvgText. Ids start again at 1 for each write. A field has to be
 * installed before a document is written, and the pixel tests rely on a grid of 301 by 201.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Ellipsoid.h"
#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "Line.h"
#include "PathLine.h"
#include "PolyLine.h"
#include "Rectangle.h"
#include "SpeedLine.h"
#include "StreakLine.h"
#include "StreamLine.h"
#include "SvgContext.h"
#include "SvgImport.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "Triangle.h"
#include "VortexObj.h"

namespace {

// Each channel is 0 or 1, so the hex text is exact (#ff0000, #00ff00) and Tinted can sort the
// channels into those a colour has and those it has not by comparing with 0.5.
const Color4 kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color4 kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color4 kMagenta{1.0f, 0.0f, 1.0f, 1.0f};
// In the order xmin, ymin, xmax, ymax: 3 units wide and 2 high. The expected viewBox, the scale
// 600 / 3 = 200 and the sampled pixel positions are worked out from these numbers, so a change
// here moves them all.
const DomainRect kBox{1.0f, 0.5f, 4.0f, 2.5f};

// A field of nt frames of the uniform flow (1, 0) over the box.
void InstallField(CKelvaneDoc& doc, int nx, int ny, int nt, const DomainRect& box = kBox) {
    // The document takes the field over by move, so a test that needs it later asks the document
    // with GetField. The flow is the same in each cell and frame, which makes a line traced from
    // any start run level to the right.
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, nx, ny, nt, box, static_cast<float>(nt), [](int, int, int) { return Vec2{1.0f, 0.0f}; });
    doc.SetField(std::move(field));
}

// A new context for each call makes the first id 1, which is why expected texts can hold
// 0000000000000001. Presentation is not switched on, so the result is the element as the plain
// file has it. The scale divides stroke widths: thickness 1.5 at scale 2 is written as 0.750000.
std::string ElementText(CDrawingObject& object, float scale) {
    CSvgContext context(scale);
    std::string text;
    object.WriteSvgElement(text, context);
    return text;
}

// The elements of a written file, in order: tag and attributes (style keeps its text unquoted).
struct Element {
    std::string tag;
    std::map<std::string, std::string> attributes;
    // A missing attribute gives "(absent)" and not an empty string, so a test can tell an
    // attribute that was left out from one written with nothing in it.
    std::string Get(const std::string& name) const {
        const auto it = attributes.find(name);
        return it == attributes.end() ? std::string("(absent)") : it->second;
    }
    // atoi turns the text of a missing attribute into 0, so an element without objectType fails a
    // type comparison instead of throwing.
    int Type() const { return std::atoi(Get("objectType").c_str()); }
};

// The elements of the four kinds the writer uses, each from "<tag" and a line feed to "/>".
std::vector<Element> Elements(const std::string& text) {
    std::vector<Element> elements;
    // The tag is the whole text between "<" and the line feed, so "<rect\n" is taken while
    // "<polyline class=..." is passed over. That keeps presentation copies, groups and figure
    // decorations out of the result, and the figure tests count on it.
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const std::size_t end = text.find('\n', at);
        const std::string tag = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        if (tag != "polyline" && tag != "polygon" && tag != "rect" && tag != "ellipse") continue;
        // An element that is not closed ends the search; those found before it are still returned.
        const std::size_t close = text.find("/>", end);
        if (close == std::string::npos) break;
        Element element{tag, {}};
        const std::string body = text.substr(end, close - end);
        // Each attribute is found by its equals sign and quote, and its name is read backwards
        // from there over letters and digits. A name with a hyphen would lose its first part, but
        // the hyphenated stroke-width of these elements stands inside the style text, followed by
        // a colon.
        for (std::size_t eq = body.find("=\""); eq != std::string::npos; eq = body.find("=\"", eq + 2)) {
            std::size_t first = eq;
            while (first > 0 && std::isalnum(static_cast<unsigned char>(body[first - 1])) != 0) --first;
            const std::size_t quote = body.find('"', eq + 2);
            if (quote == std::string::npos) break;
            element.attributes[body.substr(first, eq - first)] = body.substr(eq + 2, quote - eq - 2);
            // Steps back to just before the closing quote. The loop then searches from eq + 2, the
            // character after that quote, so the text of a value is not scanned for names. An
            // empty value works as well, since its closing quote is itself at eq + 2.
            eq = quote - 1;
        }
        elements.push_back(std::move(element));
        at = close;
    }
    return elements;
}

// Sixteen digits with capital A to F, the same form that Id produces; lower-case hex is rejected.
bool IsId(const std::string& id) {
    return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

// Splits at white space, so the blank the writer leaves after the last pair adds no point:
// "1.0,1.0 2.0,1.5 " gives two, and an empty list gives none. stof throws on text that is not a
// number, "(absent)" included, and googletest reports that as a failure.
std::vector<Vec2> PointsOf(const std::string& list) {
    std::vector<Vec2> points;
    std::istringstream in(list);
    std::string token;
    while (in >> token) {
        const std::size_t comma = token.find(',');
        points.push_back({std::stof(token.substr(0, comma)), std::stof(token.substr(comma + 1))});
    }
    return points;
}

// Matches do not overlap, because the search goes on behind the whole match. The text looked for
// must not be empty: the position would then stand still and the loop would not end.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Opened in binary mode so that CR and LF arrive as they are stored. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Id(10) is 000000000000000A. The sixteen digits and the terminator take 17 of the 20 bytes.
std::string Id(int n) {
    char text[20];
    std::snprintf(text, sizeof text, "%016X", n);
    return text;
}

}  // namespace

TEST(SvgWriter, DocumentWithoutObjectsIsHeaderEmptyLineAndTrailer) {
    // The viewBox starts at -ymax: under scale(1,-1) the domain [0.5, 2.5] lies at -2.5 ... -0.5.
    for (const unsigned frame : {0u, 3u}) {
        CKelvaneDoc doc;
        // The grid of 4 by 3 gives the root size, 4px by 3px, while the viewBox comes from the
        // domain: 4 - 1 = 3 wide and 2.5 - 0.5 = 2 high. Five frames make frame 3 a valid choice.
        InstallField(doc, 4, 3, 5);
        doc.SetFrame(frame);
        const std::string expected =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\t\t\t\t\n"
            "<svg\t\t\t\t\n"
            "xmlns=\"http://www.w3.org/2000/svg\"\t\t\t\t\n"
            "width=\"4px\"\t\t\t\t\n"
            "height=\"3px\"\t\t\t\t\n"
            "version=\"1.1\"\t\t\t\t\n"
            "viewBox=\"1.000000 -2.500000 3.000000 2.000000\">\n"
            "\t\t\t\t<g transform=\"scale(1,-1)\">\n"
            "\t\t\t\t<timestep>" +
            std::to_string(frame) +
            "</timestep>\n"
            "\n"
            "\n</g>\n\n</svg>";
        EXPECT_EQ(WriteSvgDocument(doc, 1.0f), expected) << "frame " << frame;
    }
}

TEST(SvgWriter, NoFieldGivesNoText) {
    CKelvaneDoc doc;
    // The list holds an object, so the empty text can be put down to the missing field and not to
    // a document with nothing to write.
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{0, 0, 1, 1}, kRed, true));
    EXPECT_EQ(WriteSvgDocument(doc, 1.0f), "");
}

TEST(SvgWriter, ScaleIsViewWidthOverDomainWidth) {
    CKelvaneDoc withField;
    InstallField(withField, 4, 3, 1);
    CKelvaneDoc withoutField;
    struct Case {
        const CKelvaneDoc* doc;
        int viewWidth;
        float scale;
    };
    // 600 / 3 = 200 and 3 / 3 = 1. A view width of 0 or less, or a document without a field, falls
    // back to 1, which leaves stroke widths as they are.
    for (const Case& c : {Case{&withField, 600, 200.0f}, Case{&withField, 3, 1.0f}, Case{&withField, 0, 1.0f},
                          Case{&withField, -40, 1.0f}, Case{&withoutField, 600, 1.0f}})
        EXPECT_FLOAT_EQ(GetSvgScale(c.viewWidth, *c.doc), c.scale) << "view width " << c.viewWidth;
}

TEST(SvgWriter, RectangleStyleFollowsFillModeAndScale) {
    struct Case {
        bool solid;
        bool stippled;
        float thickness;
        float scale;
        const char* style;
    };
    // Of the four combinations, solid without stipple is the one that is filled; the others are
    // outlines in the plain file. IsSolid is still written as 1 for a solid shape that is hatched,
    // so the file keeps both settings. Stroke width is thickness over scale: 1.5 / 2 = 0.75, and 3
    // / 0.5 = 6.
    const Case cases[] = {
        {true, false, 1.5f, 2.0f, "fill:#ff0000;stroke:none"},
        {true, true, 1.5f, 2.0f, "fill:none;stroke:#ff0000;stroke-width:0.750000"},
        {false, false, 1.5f, 2.0f, "fill:none;stroke:#ff0000;stroke-width:0.750000"},
        {false, true, 1.5f, 2.0f, "fill:none;stroke:#ff0000;stroke-width:0.750000"},
        {false, false, 3.0f, 0.5f, "fill:none;stroke:#ff0000;stroke-width:6.000000"},
    };
    for (const Case& c : cases) {
        CRectangle rect(RectF{1.0f, 0.5f, 2.0f, 1.5f}, kRed, c.solid);
        rect.SetRotation(30.0f);
        rect.SetThickness(c.thickness);
        rect.SetParam(ParamId::hatched, CParamValue::Bool(c.stippled));
        // A rect indents its attributes by four tabs and two blanks, where an ellipse or polygon
        // uses five tabs. The pivot of the rotation is the middle of the box: x (1 + 2) / 2 = 1.5
        // and y (0.5 + 1.5) / 2 = 1.
        const std::string in = "\t\t\t\t  ";
        const std::string expected = "<rect\n" + in + "objectType=\"64\"\n" + in + "style=\"" + c.style + "\"\n" + in +
                                     "x=\"1.000000\"\n" + in + "y=\"0.500000\"\n" + in + "width=\"1.000000\"\n" + in +
                                     "height=\"1.000000\"\n" + in + "transform=\"rotate(30.000000,1.500000,1.000000)\"\n" +
                                     in + "hatched=\"" + (c.stippled ? "1" : "0") + "\"\n" + in + "IsSolid=\"" +
                                     (c.solid ? "1" : "0") + "\"\n" + in + "id=\"0000000000000001\"\n" + in + "/>\n";
        EXPECT_EQ(ElementText(rect, c.scale), expected) << c.style;
    }
}

TEST(SvgWriter, RectangleWritesItsNormalisedBox) {
    // A box dragged out backwards stores negative extents; the file holds the box the user sees.
    CRectangle rect(RectF{2.5f, 1.5f, 1.0f, 0.75f}, kRed, true);
    // The angle comes out as 270, in the range from 0 upwards. Sorted, the box runs from 1 to 2.5
    // in x and from 0.75 to 1.5 in y, and the pivot is the middle of that: (1.75, 1.125).
    rect.SetRotation(-90.0f);
    const std::vector<Element> elements = Elements(ElementText(rect, 1.0f));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].Get("x"), "1.000000");
    EXPECT_EQ(elements[0].Get("y"), "0.750000");
    EXPECT_EQ(elements[0].Get("width"), "1.500000");
    EXPECT_EQ(elements[0].Get("height"), "0.750000");
    EXPECT_EQ(elements[0].Get("transform"), "rotate(270.000000,1.750000,1.125000)");
}

TEST(SvgWriter, EllipseElement) {
    // 0.5 x 255 = 127.5 is truncated to 7f, 0.25 x 255 = 63.75 to 3f.
    CEllipsoid ellipse({2.0f, 1.5f}, 0.5f, 0.25f, Color4{0.5f, 0.25f, 1.0f, 1.0f}, false);
    ellipse.SetRotation(45.0f);
    // Thickness 2 at the scale 4 used below gives the stroke width 0.5.
    ellipse.SetThickness(2.0f);
    const std::string in = "\t\t\t\t\t";
    EXPECT_EQ(ElementText(ellipse, 4.0f),
              "<ellipse\n" + in + "objectType=\"256\"\n" + in + "style=\"fill:none;stroke:#7f3fff;stroke-width:0.500000\"\n" +
                  in + "cx=\"2.000000\"\n" + in + "cy=\"1.500000\"\n" + in + "rx=\"0.500000\"\n" + in +
                  "ry=\"0.250000\"\n" + in + "transform=\"rotate(45.000000,2.000000,1.500000)\"\n" + in +
                  "hatched=\"0\"\n" + in + "IsSolid=\"0\"\n" + in + "id=\"0000000000000001\"\n" + in + "/>\n");

    // Negative radii are an error in SVG; the same ellipse with positive ones is written.
    CEllipsoid backwards({2.0f, 1.5f}, 0.5f, 0.25f, kRed, true);
    // Right is less than left and the last side less than the second, so the half extents come out
    // as -0.5 and -0.25. The centre is not affected: (2.5 + 1.5) / 2 = 2 and (1.75 + 1.25) / 2 =
    // 1.5.
    backwards.SetBoundingBox(RectF{2.5f, 1.75f, 1.5f, 1.25f});
    const std::vector<Element> elements = Elements(ElementText(backwards, 1.0f));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].Get("cx"), "2.000000");
    EXPECT_EQ(elements[0].Get("cy"), "1.500000");
    EXPECT_EQ(elements[0].Get("rx"), "0.500000");
    EXPECT_EQ(elements[0].Get("ry"), "0.250000");
    EXPECT_EQ(elements[0].Get("style"), "fill:#ff0000;stroke:none");
}

TEST(SvgWriter, TriangleElement) {
    // The corners are given in reverse; sorted, the box runs from 1 to 3 and from 1 to 2. The tip
    // is the middle of its left side, (1, 1.5), and the other two corners are the ends of its
    // right side. A new triangle is solid, so hatching it changes the style to an outline while
    // IsSolid stays 1.
    CTriangle triangle(RectF{3.0f, 2.0f, 1.0f, 1.0f}, kGreen);
    triangle.SetRotation(10.0f);
    triangle.SetParam(ParamId::hatched, CParamValue::Bool(true));
    const std::string in = "\t\t\t\t\t";
    EXPECT_EQ(ElementText(triangle, 1.0f),
              "<polygon\n" + in + "objectType=\"128\"\n" + in + "style=\"fill:none;stroke:#00ff00;stroke-width:1.500000\"\n" +
                  in + "points=\"1.000000,1.500000 3.000000,1.000000 3.000000,2.000000\"\n" + in +
                  "transform=\"rotate(10.000000,2.000000,1.500000)\"\n" + in + "hatched=\"1\"\n" + in +
                  "IsSolid=\"1\"\n" + in + "id=\"0000000000000001\"\n" + in + "/>\n");
}

TEST(SvgWriter, PolyLineWritesNamedParametersInIdOrder) {
    // selectionColor and the halo flag have no names and are left out; center is a point: "x,y ".
    CPolyLine line(kGreen, 3.0f);
    line.SetPoints({{1.0f, 1.0f}, {2.0f, 1.5f}});
    // From (1, 1) to (2, 1.5) the box is 1 wide and 0.5 high about (1.5, 1.25), which are the
    // width, height and center expected below.
    line.BoundingBoxFromPoints();
    // Two thicknesses appear here: the stroke is scaled for display, 3 / 2 = 1.5, while the
    // thickness parameter keeps the unscaled 3.
    EXPECT_EQ(ElementText(line, 2.0f),
              "<polyline\n"
              "style=\"fill:none;stroke:#00ff00;stroke-width:1.500000\"\n"
              "objectType=\"8192\"\n"
              "color=\"#00ff00\"\n"
              "thickness=\"3.000000\"\n"
              "rotAngle=\"0.000000\"\n"
              "IsSolid=\"0\"\n"
              "alpha=\"1.000000\"\n"
              "width=\"1.000000\"\n"
              "height=\"0.500000\"\n"
              "center=\"1.500000,1.250000 \"\n"
              "drawStippled=\"0\"\n"
              "haloColor=\"#ffffff\"\n"
              "speedLineStyle=\"0\"\n"
              "alphaMin=\"0.000000\"\n"
              "numDroplets=\"1\"\n"
              "growSteps=\"0\"\n"
              "transparentSteps=\"0\"\n"
              "id=\"0000000000000001\"\n"
              "points=\"1.000000,1.000000 2.000000,1.500000 \"\n"
              "/>\n");

    // A line without points still gets the attribute, with nothing between the quotes, unlike the
    // straight line in the next test, which has none at all.
    CPolyLine empty(kGreen, 1.0f);
    EXPECT_NE(ElementText(empty, 1.0f).find("\npoints=\"\"\n/>\n"), std::string::npos);
}

TEST(SvgWriter, LineHasNoContent) {
    // The end of a straight line is held in the parameter ptEnd, so the element closes directly
    // after its id. The check on the ending fails if anything is put between the two.
    CLine line({1.0f, 1.0f}, {2.0f, 2.0f}, kBlack);
    const std::string text = ElementText(line, 1.0f);
    EXPECT_EQ(text.substr(0, 10), "<polyline\n");
    EXPECT_NE(text.find("\nptEnd=\"2.000000,2.000000 \"\n"), std::string::npos);
    EXPECT_EQ(text.find("points="), std::string::npos);
    const std::string ending = "\nid=\"0000000000000001\"\n/>\n";
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST(SvgWriter, StreamLineWritesItsArrowHeadsOnlyWhenShown) {
    for (const bool shown : {true, false}) {
        CStreamLine line({1.0f, 2.0f}, 10, 0.3f, kRed, 1.0f);
        std::vector<Vec2> points;
        // Points from 1 to 3.25 at one height give the direction (1, 0), so the corners of the
        // head can be worked out without a turn.
        for (int i = 0; i < 10; ++i) points.push_back({1.0f + 0.25f * static_cast<float>(i), 2.0f});
        line.SetPoints(points);
        line.SetParam(ParamId::numArrows, CParamValue::Int(1));
        line.SetParam(ParamId::arrowColor, CParamValue::Colour(kBlue));
        line.SetParam(ParamId::showArrows, CParamValue::Bool(shown));
        // Never drawn: the heads must come from the points as they are now.
        const std::string text = ElementText(line, 1.0f);
        EXPECT_NE(text.find("\norigin=\"1.000000,2.000000 \"\n"), std::string::npos);
        EXPECT_NE(text.find("\nshowArrows=\"" + std::string(shown ? "1" : "0") + "\"\n"), std::string::npos);
        // The points are the notch, a back corner, the tip and the other back corner. The back
        // edge is at x = 2, the line's fifth point. With length 0.3 the tip lies at 2.3, the notch
        // a quarter of the length in at 2.075, and the corners a third of the length off the line
        // at 1.9 and 2.1. The id is 2 because the line took 1.
        const std::string head = "<polygon\n"
                                 "\t\t\t\t\tobjectType=\"4096\"\n"
                                 "\t\t\t\t\tstyle=\"fill:#0000ff;stroke:none\"\n"
                                 "\t\t\t\t\tarrowLen=\"0.300000\"\n"
                                 "\t\t\t\t\tid=\"0000000000000002\"\n"
                                 "\t\t\t\t\tpoints=\"2.075000,2.000000 2.000000,1.900000 2.300000,2.000000 "
                                 "2.000000,2.100000 \"\n"
                                 "/>\n";
        if (shown) {
            // The single head near the end follows the line's element directly.
            ASSERT_GE(text.size(), head.size());
            EXPECT_EQ(text.substr(text.size() - head.size()), head);
        }
        // With the arrows switched off the heads are left out of the text altogether; they are not
        // written and hidden.
        EXPECT_EQ(Count(text, "<polygon"), shown ? 1u : 0u);
    }
}

TEST(SvgWriter, StreamLineFamilyWritesEveryHead) {
    // 100 points and five heads: stride 25 plus the end head.
    auto line = std::make_shared<CPathLine>(Vec2{1.0f, 1.0f}, 100, 0, 0.05f, kRed, 1.0f);
    std::vector<Vec2> points;
    for (int i = 0; i < 100; ++i) points.push_back({1.0f + 0.02f * static_cast<float>(i), 1.0f});
    line->SetPoints(points);
    const std::vector<Element> elements = Elements(ElementText(*line, 1.0f));
    // One line and five heads. The heads have no parent attribute; what ties them to their line is
    // their place directly behind it, so the order of the elements carries meaning.
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[0].Type(), OT_PATH_LINE);
    for (std::size_t i = 1; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].Type(), OT_ARROW);
        EXPECT_EQ(elements[i].Get("parent"), "(absent)");
        EXPECT_EQ(PointsOf(elements[i].Get("points")).size(), 4u);
    }
}

TEST(SvgWriter, VortexTrajectoryFollowsTheVortexAndItsHeads) {
    auto vortex = std::make_shared<CVortexObj>(Vec2{2.5f, 1.5f}, 0.3f, 0.2f, 0.1f, 0.5f, kBlue, 1.5f,
                                               VS_ELLIPTIC, VR_INCREASING_ANGLE);
    vortex->SetShowTrajectory(true);
    auto trail = std::make_shared<CSpeedLine>(kBlue, 1.5f, 1.0f);
    trail->SetPoints({{2.5f, 1.5f}, {2.3f, 1.5f}, {2.1f, 1.5f}, {1.9f, 1.5f}, {1.7f, 1.5f}});
    vortex->SetTrajectory(trail);
    // The vortex was handed one trajectory and now has three children. With its own element and
    // two heads, that makes the six elements expected below.
    ASSERT_EQ(vortex->GetChildren().size(), 3u);

    CKelvaneDoc doc;
    InstallField(doc, 4, 3, 1);
    doc.Objects().push_back(vortex);
    const std::string text = WriteSvgDocument(doc, 1.0f);
    const std::vector<Element> elements = Elements(text);
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[0].Type(), OT_VORTEX);
    EXPECT_EQ(elements[0].tag, "polyline");
    EXPECT_EQ(elements[0].Get("parent"), "(absent)");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(elements[i].Get("id"), Id(i + 1)) << i;
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(elements[i].Type(), OT_ARROW);
        EXPECT_EQ(elements[i].Get("parent"), "(absent)");
    }
    for (int i = 3; i <= 5; ++i) {
        EXPECT_EQ(elements[i].Type(), OT_SPEED_LINE);
        // A speed line can also stand on its own in a document, so a trajectory line names its
        // vortex as parent, which the heads do not.
        EXPECT_EQ(elements[i].Get("parent"), elements[0].Get("id"));
        EXPECT_EQ(PointsOf(elements[i].Get("points")).size(), 5u);
    }
    // The radii are the content, r2 on a line of its own after five tabs and a blank.
    EXPECT_NE(text.find("\nr1=\"0.300000\"\n\t\t\t\t\t r2=\"0.200000\"\npoints=\""), std::string::npos);
}

TEST(SvgWriter, VortexPointsByStyleAndAppearance) {
    // The ring's 72 points close with the first once more; a double spiral writes both arms.
    struct Case {
        int style;
        int appearance;
        std::size_t points;
        bool closed;
    };
    // At 1.5 turns one spiral arm has 105 points, so two arms give 210. The double-spiral
    // appearance makes no difference to the ring, which has 72 + 1 points either way.
    for (const Case& c : {Case{VS_ELLIPTIC, VA_NORMAL, 73, true}, Case{VS_ELLIPTIC, VA_DOUBLE_SPIRAL, 73, true},
                          Case{VS_CLOCKWISE_SPIRAL, VA_NORMAL, 105, false},
                          Case{VS_COUNTER_CLOCKWISE_SPIRAL, VA_DOUBLE_SPIRAL, 210, false}}) {
        CVortexObj vortex({2.0f, 1.0f}, 0.4f, 0.3f, 0.1f, 0.5f, kBlue, 1.5f, c.style, VR_DECREASING_ANGLE);
        vortex.SetParam(ParamId::appearance, CParamValue::Int(c.appearance));
        vortex.AfterParamsApplied();
        const std::vector<Element> elements = Elements(ElementText(vortex, 1.0f));
        ASSERT_FALSE(elements.empty());
        const std::vector<Vec2> points = PointsOf(elements[0].Get("points"));
        ASSERT_EQ(points.size(), c.points) << "style " << c.style << " appearance " << c.appearance;
        // Comparing floats for equality works here because both points are parsed from text: the
        // same point written twice gives the same digits.
        EXPECT_EQ(points.front().x == points.back().x && points.front().y == points.back().y, c.closed);
        EXPECT_EQ(elements[0].Get("vortexStyle"), std::to_string(c.style));
        // The file shows the symbol as it would be drawn now: points on its extent, turned by nothing.
        for (const Vec2& p : points) {
            // The offsets are measured in radii, 0.4 across and 0.3 up, so a point on the ellipse
            // gives a sum of 1 and one inside gives less. The extra 0.0001 covers the rounding to
            // six decimals.
            const float u = (p.x - 2.0f) / 0.4f, v = (p.y - 1.0f) / 0.3f;
            EXPECT_LE(u * u + v * v, 1.0001f);
        }
    }
}

TEST(SvgWriter, IdsCountFromOneInWritingOrderForEverySave) {
    CKelvaneDoc doc;
    InstallField(doc, 4, 3, 1);
    auto first = std::make_shared<CStreamLine>(Vec2{1.0f, 1.0f}, 10, 0.1f, kRed, 1.0f);
    std::vector<Vec2> points;
    for (int i = 0; i < 10; ++i) points.push_back({1.0f + 0.1f * static_cast<float>(i), 1.0f});
    first->SetPoints(points);
    first->SetParam(ParamId::numArrows, CParamValue::Int(1));
    doc.Objects().push_back(first);
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{1, 1, 2, 2}, kRed, true));
    doc.Objects().push_back(std::make_shared<CEllipsoid>(Vec2{2, 2}, 0.1f, 0.1f, kRed, true));

    const std::string text = WriteSvgDocument(doc, 1.0f);
    const std::vector<Element> elements = Elements(text);
    ASSERT_EQ(elements.size(), 4u);
    const std::vector<int> types{OT_STREAM_LINE, OT_ARROW, OT_RECTANGLE, OT_ELLIPSE};
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_EQ(elements[i].Type(), types[i]);
        EXPECT_EQ(elements[i].Get("id"), Id(static_cast<int>(i) + 1));
    }
    // A second save starts again at 1 and gives the same text.
    EXPECT_EQ(WriteSvgDocument(doc, 1.0f), text);
}

TEST(SvgWriter, SavedFileHasCrLfAndNoFinalLineFeed) {
    TempDir dir;
    CKelvaneDoc doc;
    InstallField(doc, 4, 3, 2);
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{1, 1, 2, 2}, kRed, true));
    doc.Objects().push_back(std::make_shared<CTriangle>(RectF{2, 1, 3, 2}, kGreen));
    // Marked as changed first, so that finding the flag cleared afterwards shows that the save did
    // it.
    doc.SetModified();
    // Uses the scale that is passed to SaveSvg below. Stroke widths depend on it, so the two texts
    // are comparable when the scales agree.
    const std::string text = WriteSvgDocument(doc, 2.0f);

    const std::string path = dir.File("picture.svg");
    std::string error;
    ASSERT_TRUE(SaveSvg(doc, path, 2.0f, &error)) << error;
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);
    const std::string bytes = ReadBytes(path);
    // Every line feed is stored as CR LF, there is no other CR, and nothing else changes.
    EXPECT_EQ(Count(bytes, "\n"), Count(text, "\n"));
    EXPECT_EQ(Count(bytes, "\r\n"), Count(text, "\n"));
    EXPECT_EQ(Count(bytes, "\r"), Count(text, "\n"));
    std::string stripped = bytes;
    std::erase(stripped, '\r');
    EXPECT_EQ(stripped, text);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "</svg>");

    // Saving the same illustration again gives the same bytes.
    const std::string again = dir.File("again.svg");
    ASSERT_TRUE(SaveSvg(doc, again, 2.0f, &error)) << error;
    EXPECT_EQ(ReadBytes(again), bytes);
    EXPECT_EQ(doc.GetPathName(), again);
}

TEST(SvgWriter, SavingWithoutFieldIsRefusedAndTouchesNothing) {
    TempDir dir;
    // One target exists and the other does not: the first has to keep its content, and the second
    // must not come into being.
    const std::string old = dir.Write("old.svg", "previous content");
    const std::string absent = dir.File("new.svg");
    for (const std::string& target : {old, absent}) {
        SCOPED_TRACE(target);
        CKelvaneDoc doc;
        doc.Objects().push_back(std::make_shared<CRectangle>(RectF{1, 1, 2, 2}, kRed, true));
        // The path and the flag get values that differ from those a successful save would leave,
        // so a refused save that touched either of them would be noticed.
        doc.SetPathName("before.svg");
        doc.SetModified();
        std::string error;
        EXPECT_FALSE(SaveSvg(doc, target, 1.0f, &error));
        EXPECT_EQ(error, "no field is open");
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), "before.svg");
    }
    EXPECT_EQ(ReadBytes(old), "previous content");
    EXPECT_FALSE(std::filesystem::exists(absent));
    // No temporary file either.
    std::set<std::string> names;
    // File("") stands for the folder itself. Listing it finds a leftover under whatever name it
    // was given.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"old.svg"}));
}

TEST(SvgWriter, FailedSaveKeepsTheExistingFileWhole) {
    TempDir dir;
    const std::string old = dir.Write("old.svg", "previous content");
    std::filesystem::create_directory(dir.File("folder"));
    // A file inside the folder lets the test see that its content survived, not just that a folder
    // of that name is still there.
    const std::string inside = dir.Write("folder/keep.svg", "kept");
    // A folder as the target, and a path below a plain file (a folder that cannot exist).
    for (const std::string& target : {dir.File("folder"), old + "/sub.svg"}) {
        CKelvaneDoc doc;
        // The field is present, so the failure comes from the target and not from the check that
        // refuses a document without a field.
        InstallField(doc, 4, 3, 1);
        doc.Objects().push_back(std::make_shared<CRectangle>(RectF{1, 1, 2, 2}, kRed, true));
        doc.SetPathName("before.svg");
        doc.SetModified();
        std::string error;
        EXPECT_FALSE(SaveSvg(doc, target, 1.0f, &error)) << target;
        // The message has to name the target, which tells this error apart from the one about the
        // field.
        EXPECT_NE(error.find(target), std::string::npos) << error;
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), "before.svg");
    }
    EXPECT_EQ(ReadBytes(old), "previous content");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder")));
    EXPECT_EQ(ReadBytes(inside), "kept");
    // No temporary file is left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"folder", "old.svg"}));
}

namespace {

// An RGBA picture decoded from a PNG file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // Rows are counted from the top with four bytes to a pixel: in a picture 301 wide, pixel (2,
    // 1) starts at (301 + 2) * 4 = 1212. There is no range check, so the caller must know that the
    // place lies inside.
    std::array<std::uint8_t, 4> At(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
    // Neither transparent nor white.
    bool Painted(int x, int y) const {
        // A place outside counts as blank, so a neighbourhood may reach over the edge. The alpha
        // limit leaves out a transparent ground, and the limit of 230 on the channels leaves out a
        // white one and the faintest antialiased edges.
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const auto p = At(x, y);
        return p[3] > 64 && !(p[0] > 230 && p[1] > 230 && p[2] > 230);
    }
    // Looks at a square of 2 * radius + 1 pixels a side, so 25 pixels for radius 2. A larger
    // radius makes a check for paint more lenient and a check for blank space stricter.
    bool PaintedNear(int x, int y, int radius) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (Painted(x + dx, y + dy)) return true;
        return false;
    }
};

bool ReadPng(const std::string& path, Picture* picture) {
    // libpng's simplified interface expects a zeroed struct with the version set before the first
    // call. Reading the header fills in the size and the file's own format, so RGBA is asked for
    // after that call and before the pixels are read.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    picture->width = static_cast<int>(image.width);
    picture->height = static_cast<int>(image.height);
    // Rows are packed without padding, which the row stride of 0 below asks for. A picture of 301
    // by 201 takes 301 * 201 * 4 = 242004 bytes.
    picture->rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    if (png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Returns the exit code, or -1 when the shell could not be started or was ended by a signal, so a
// crash is not mistaken for success. The command passes through the shell and the callers add
// paths without quotes, so those paths must have no blanks.
int RunTool(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every kind of element over kBox in a uniform flow to the right, and the places to look at.
struct Illustration {
    std::vector<std::pair<std::string, Vec2>> painted;
    std::vector<std::pair<std::string, Vec2>> unpainted;
    std::vector<std::pair<std::string, Vec2>> arrowColoured;
};

// Takes the point at index size / 2, so a line of six points gives the fourth. The line must have
// points; BuildIllustration checks the traced lines for that before it asks.
Vec2 Middle(const CPolyLine& line) { return line.Points()[line.Points().size() / 2]; }

// Adds the objects and notes along the way where paint, or its absence, is to be looked for, in
// domain units. The field has to be in the document already, because the traced lines are computed
// from it here. A change to one object's place or size has to be carried over to the points noted
// for it.
Illustration BuildIllustration(CKelvaneDoc& doc) {
    Illustration look;
    ObjectList& objects = doc.Objects();
    CAmiraVectorField2D* field = doc.GetField();

    objects.push_back(std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.6f, 1.1f}, kRed, true));
    look.painted.push_back({"rectangle centre", {1.4f, 0.9f}});
    auto triangle = std::make_shared<CTriangle>(RectF{1.8f, 0.7f, 2.2f, 1.1f}, kGreen);
    objects.push_back(triangle);
    // The tip is on the left at (1.8, 0.9), so this point, three quarters of the way across, lies
    // well within the sides.
    look.painted.push_back({"inside the triangle", {2.1f, 0.9f}});
    auto ellipse = std::make_shared<CEllipsoid>(Vec2{2.7f, 0.9f}, 0.2f, 0.15f, kBlue, false);
    ellipse->SetThickness(3.0f);
    objects.push_back(ellipse);
    // The rim to the right of the centre: 2.7 + 0.2 = 2.9. The ellipse is not filled, so its
    // centre has to stay blank.
    look.painted.push_back({"ellipse rim", {2.9f, 0.9f}});
    look.unpainted.push_back({"inside the ellipse outline", {2.7f, 0.9f}});

    auto stream = std::make_shared<CStreamLine>(Vec2{1.2f, 2.3f}, 80, 0.08f, kBlack, 1.0f);
    stream->SetThickness(3.0f);
    // Nothing else in this illustration is magenta, so a magenta pixel can be put down to an arrow
    // head.
    stream->SetParam(ParamId::arrowColor, CParamValue::Colour(kMagenta));
    // The traced lines get their points from the field here rather than from SetPoints. The flow
    // runs to the right, so this line stays at the height 2.3 of its start, and the path and
    // streak lines below it have heights of their own.
    stream->Recompute(field, {1.2f, 2.3f}, kBox);
    objects.push_back(stream);
    auto path = std::make_shared<CPathLine>(Vec2{1.2f, 2.1f}, 80, 0, 0.08f, kBlue, 1.0f);
    path->SetThickness(3.0f);
    path->Recompute(field, {1.2f, 2.1f}, kBox);
    objects.push_back(path);
    auto streak = std::make_shared<CStreakLine>(Vec2{1.2f, 1.9f}, 80, 0, 0.08f, kGreen, 1.0f);
    streak->SetThickness(3.0f);
    streak->Recompute(field, {1.2f, 1.9f}, kBox);
    objects.push_back(streak);
    auto time = std::make_shared<CTimeLine>(Vec2{1.2f, 1.2f}, Vec2{1.2f, 1.6f}, 20, 20, 1.0f, 3.0f, kRed);
    time->Recompute(field, {1.2f, 1.2f}, kBox);
    objects.push_back(time);
    auto speed = std::make_shared<CSpeedLine>(kBlack, 3.0f, 1.0f);
    speed->SetPoints({{3.2f, 2.3f}, {3.4f, 2.3f}, {3.6f, 2.3f}, {3.8f, 2.3f}});
    objects.push_back(speed);
    look.painted.push_back({"speed line", {3.5f, 2.3f}});
    for (const auto& [name, line] : std::vector<std::pair<std::string, std::shared_ptr<CStreamLine>>>{
             {"stream line", stream}, {"path line", path}, {"streak line", streak}, {"time line", time}}) {
        // Middle would index an empty list. Recording the failure and going on lets the remaining
        // lines still be looked at.
        if (line->Points().empty()) {
            ADD_FAILURE() << name << " has no points";
            continue;
        }
        look.painted.push_back({name, Middle(*line)});
    }
    const std::vector<StreamLineArrowHead> heads = stream->ArrowHeads();
    if (!heads.empty()) {
        // The middle of a head, a third of the way from its back edge to its tip.
        const StreamLineArrowHead& head = heads.front();
        // Index 0 is the notch and index 2 the tip. For a head whose notch is at 2.075 and tip at
        // 2.3, the place taken is (2 * 2.075 + 2.3) / 3 = 2.15, inside the filled part and on the
        // line's axis. If no points can be made, nothing is noted, and the test that uses the list
        // asserts that it is not empty.
        std::array<Vec2, 4> points;
        if (ArrowHeadPoints(head.base, head.direction, head.length, &points))
            look.arrowColoured.push_back(
                {"stream-line arrow head", {(2 * points[0].x + points[2].x) / 3, (2 * points[0].y + points[2].y) / 3}});
    }

    auto ring = std::make_shared<CVortexObj>(Vec2{3.4f, 1.0f}, 0.3f, 0.3f, 0.08f, 0.5f, kBlue, 1.5f, VS_ELLIPTIC,
                                             VR_INCREASING_ANGLE);
    ring->SetThickness(3.0f);
    objects.push_back(ring);
    // The top of the ring: 1.0 + 0.3 = 1.3. The ring is an outline, so its centre has to be blank.
    look.painted.push_back({"vortex ring", {3.4f, 1.3f}});
    look.unpainted.push_back({"vortex ring centre", {3.4f, 1.0f}});

    auto spiral = std::make_shared<CVortexObj>(Vec2{2.5f, 1.6f}, 0.2f, 0.2f, 0.06f, 0.5f, kRed, 2.0f,
                                               VS_CLOCKWISE_SPIRAL, VR_DECREASING_ANGLE);
    spiral->SetParam(ParamId::appearance, CParamValue::Int(VA_DOUBLE_SPIRAL));
    spiral->SetThickness(3.0f);
    spiral->SetShowTrajectory(true);
    auto trail = std::make_shared<CSpeedLine>(kRed, 3.0f, 1.0f);
    trail->SetPoints({{2.5f, 1.6f}, {2.6f, 1.6f}, {2.7f, 1.6f}, {2.8f, 1.6f}, {2.9f, 1.6f}, {3.0f, 1.6f}});
    spiral->SetTrajectory(trail);
    objects.push_back(spiral);
    // The fourth of the six points is (2.8, 1.6), 0.3 from the centre and so outside the spiral's
    // radius of 0.2. Paint found there belongs to the trajectory and not to an arm.
    look.painted.push_back({"trajectory", Middle(*trail)});
    // The arm is read after a rebuild, so the sampled point belongs to the shape with the
    // appearance and thickness set above.
    spiral->RebuildShape();
    look.painted.push_back({"spiral arm", Middle(*spiral->Arm1())});

    // These places are expected to be blank within 3 pixels, which is about 0.03 units at 100
    // pixels a unit.
    look.unpainted.push_back({"lower right corner", {3.9f, 0.55f}});
    look.unpainted.push_back({"left edge", {1.05f, 1.75f}});
    look.unpainted.push_back({"between the shapes and the lines", {2.0f, 1.3f}});
    look.unpainted.push_back({"right of the speed line", {3.95f, 2.45f}});
    return look;
}

}  // namespace

TEST(SvgWriter, IllustrationIsValidXmlWithUniqueIdsAndRendersWhereTheObjectsAre) {
    const std::string rsvg = KELVANE_RSVG_CONVERT;
    const std::string xmllint = KELVANE_XMLLINT;
    // Without the renderer the whole test is skipped, the checks on ids and types included. A
    // missing xmllint is treated differently further down: it counts as a failure.
    if (access(rsvg.c_str(), X_OK) != 0) GTEST_SKIP() << rsvg << " is missing";

    CKelvaneDoc doc;
    // The grid becomes the picture size, 301 by 201 pixels, at 301 / 3 or about 100.3 pixels a
    // unit. The size checks after rendering depend on it.
    InstallField(doc, 301, 201, 4);
    const Illustration look = BuildIllustration(doc);
    const float scale = GetSvgScale(301, doc);
    const std::string text = WriteSvgDocument(doc, scale);

    // Unique ids; every parent names an element written earlier.
    std::set<std::string> ids;
    for (const Element& element : Elements(text)) {
        const std::string id = element.Get("id");
        EXPECT_TRUE(IsId(id)) << id;
        if (element.attributes.count("parent") != 0) {
            // The element's own id goes into the set after this check, so an element that names
            // itself, or one further down, as its parent fails.
            EXPECT_EQ(ids.count(element.Get("parent")), 1u) << id;
        }
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
    }
    // Each of the ten kinds has to occur, because the rendering checks say nothing about a kind
    // that was not written.
    const std::set<int> types = [&] {
        std::set<int> found;
        for (const Element& element : Elements(text)) found.insert(element.Type());
        return found;
    }();
    EXPECT_EQ(types, (std::set<int>{OT_RECTANGLE, OT_TRIANGLE, OT_ELLIPSE, OT_STREAM_LINE, OT_PATH_LINE,
                                    OT_STREAK_LINE, OT_TIME_LINE, OT_SPEED_LINE, OT_VORTEX, OT_ARROW}));

    TempDir dir;
    const std::string svg = dir.File("all.svg");
    std::string error;
    ASSERT_TRUE(SaveSvg(doc, svg, scale, &error)) << error;
    if (access(xmllint.c_str(), X_OK) == 0)
        EXPECT_EQ(RunTool(xmllint + " --noout " + svg), 0);
    else
        ADD_FAILURE() << xmllint << " is missing";
    const std::string png = dir.File("all.png");
    ASSERT_EQ(RunTool(rsvg + " -o " + png + " " + svg), 0);
    // With the variable set, the files are kept for a look by eye after the temporary folder has
    // served. The folder it names has to exist: copy_file throws otherwise, and the test fails.
    if (const char* keep = std::getenv("KELVANE_TEST_OUTPUT_DIR")) {
        std::filesystem::copy_file(svg, std::filesystem::path(keep) / "svgwriter-illustration.svg",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(png, std::filesystem::path(keep) / "svgwriter-illustration.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    Picture picture;
    ASSERT_TRUE(ReadPng(png, &picture));
    ASSERT_EQ(picture.width, 301);
    ASSERT_EQ(picture.height, 201);

    // The viewBox is fitted into the picture keeping its aspect, centred.
    const float dw = kBox.xmax - kBox.xmin, dh = kBox.ymax - kBox.ymin;
    // The smaller ratio wins: 301 / 3 = 100.33 against 201 / 2 = 100.5. The width is then filled
    // exactly and the height has 0.33 pixels to spare, so ox is 0 and oy about 0.17.
    const float s = std::min(static_cast<float>(picture.width) / dw, static_cast<float>(picture.height) / dh);
    const float ox = (static_cast<float>(picture.width) - s * dw) / 2, oy = (static_cast<float>(picture.height) - s * dh) / 2;
    // Domain y grows upwards and picture rows grow downwards, hence the distance from ymax. The
    // point (1.4, 0.9) falls on 0.4 * 100.33 = 40 across and 0.17 + 1.6 * 100.33 = 160 down.
    auto pixel = [&](Vec2 p) {
        return std::array<int, 2>{static_cast<int>(ox + (p.x - kBox.xmin) * s),
                                  static_cast<int>(oy + (kBox.ymax - p.y) * s)};
    };
    for (const auto& [name, where] : look.painted) {
        const auto [x, y] = pixel(where);
        EXPECT_TRUE(picture.PaintedNear(x, y, 2)) << name << " at pixel " << x << ", " << y;
    }
    for (const auto& [name, where] : look.unpainted) {
        const auto [x, y] = pixel(where);
        EXPECT_FALSE(picture.PaintedNear(x, y, 3)) << name << " at pixel " << x << ", " << y;
    }
    // Filled shapes are filled in their colour (y is flipped: the rectangle sits low in the picture).
    const auto [rx, ry] = pixel({1.4f, 0.9f});
    // No background colour was asked of the renderer, so blank pixels are transparent and the
    // alpha has to be checked along with the colour.
    const auto red = picture.At(rx, ry);
    EXPECT_TRUE(red[0] > 200 && red[1] < 60 && red[2] < 60 && red[3] > 200);
    const auto [tx, ty] = pixel({2.1f, 0.9f});
    const auto green = picture.At(tx, ty);
    EXPECT_TRUE(green[0] < 60 && green[1] > 200 && green[2] < 60 && green[3] > 200);
    // The list stays empty if the stream line gave no usable head, and the loop below would then
    // pass without looking at anything.
    ASSERT_FALSE(look.arrowColoured.empty());
    for (const auto& [name, where] : look.arrowColoured) {
        const auto [x, y] = pixel(where);
        const auto p = picture.At(x, y);
        EXPECT_TRUE(p[0] > 200 && p[1] < 60 && p[2] > 200) << name << " at pixel " << x << ", " << y;
    }
}

namespace {

// Parts as a figure fills them: root size, its own coordinates, the field image under the objects,
// axes and legend after the group.
SSvgFigureParts SampleFigureParts() {
    SSvgFigureParts parts;
    parts.svgAttributes = "width=\"180mm\" height=\"120mm\"";
    parts.viewBox = "0 0 600 400";
    // Maps x to 100x - 40 and y to 300 - 100y, so the domain box covers 60 to 360 across and 50 to
    // 250 down in the 600 by 400 view. The minus sign turns y over in place of the usual
    // scale(1,-1).
    parts.groupTransform = "matrix(100,0,0,-100,-40,300)";
    // The decorations here and after the group keep their attributes on the line of the tag, so
    // Elements and a search for "<rect\n" do not take them for objects.
    parts.underObjects = "<image class=\"kelvane-figure field\" x=\"1\" y=\"-2.5\" width=\"3\" height=\"2\" "
                         "href=\"data:image/png;base64,AAAA\"/>\n";
    parts.afterGroup = "<g class=\"kelvane-figure axes\"><text x=\"10\" y=\"390\">1.0</text></g>\n"
                       "<g class=\"kelvane-figure legend\"><rect x=\"550\" y=\"20\" width=\"20\" height=\"300\"/></g>\n";
    parts.presentation = true;
    return parts;
}

}  // namespace

TEST(SvgWriter, FigurePartsGoWhereTheFigureNeedsThem) {
    CKelvaneDoc doc;
    InstallField(doc, 31, 21, 2);
    doc.Objects().push_back(std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.6f, 1.1f}, kRed, true));
    const float scale = GetSvgScale(301, doc);
    // Parts left empty give the illustration's own bytes.
    EXPECT_EQ(WriteSvgFigureDocument(doc, scale, SSvgFigureParts{}), WriteSvgDocument(doc, scale));

    const SSvgFigureParts parts = SampleFigureParts();
    const std::string text = WriteSvgFigureDocument(doc, scale, parts);
    // The grid is 31 by 21, so these are the sizes the plain file would state. The size given in
    // the parts has to replace them, as a root element may not have the same attribute twice.
    EXPECT_EQ(Count(text, "width=\"31px\""), 0u);
    EXPECT_EQ(Count(text, "height=\"21px\""), 0u);
    const std::size_t root = text.find("<svg");
    const std::size_t size = text.find(parts.svgAttributes);
    const std::size_t view = text.find("viewBox=\"0 0 600 400\">\n");
    const std::size_t group = text.find("<g transform=\"" + parts.groupTransform + "\">\n");
    const std::size_t timestep = text.find("<timestep>0</timestep>");
    const std::size_t image = text.find(parts.underObjects);
    // The line feed in the pattern picks out the object's element, since the legend's rect has a
    // blank after the tag name. In the same way the search for the closing tag needs a line feed
    // on both sides, which the groups for axes and legend do not have.
    const std::size_t rect = text.find("<rect\n");
    const std::size_t close = text.find("\n</g>\n");
    const std::size_t after = text.find(parts.afterGroup);
    const std::size_t end = text.find("</svg>");
    // Checked before the order is compared: npos is larger than any position, so a missing end tag
    // would otherwise satisfy the last comparison.
    for (const std::size_t at : {root, size, view, group, timestep, image, rect, close, after, end})
        ASSERT_NE(at, std::string::npos) << text;
    EXPECT_TRUE(root < size && size < view && view < group && group < timestep && timestep < image &&
                image < rect && rect < close && close < after && after < end)
        << text;
    EXPECT_EQ(text.substr(end), "</svg>");
    EXPECT_EQ(Count(text, "scale(1,-1)"), 0u);
}

namespace {

// The name is more than a label: the test looks in it for the words speed line, hatched, dotted
// and heads to choose which checks apply, so renaming a case can change what is tested. The table
// fills the struct by position, so a new member belongs at the end with a default.
struct PresentationCase {
    std::string name;
    std::function<DrawingObjectPtr()> make;
    std::size_t strokes;   // presentation polylines
    std::size_t bands;     // presentation polygons (filled runs, dotted outlines)
    std::size_t groups;    // presentation groups (droplet discs, hatch fills)
    bool hidden;           // the object's own element carries opacity="0"
    bool headsHidden = false;           // its arrow heads (there are some) carry opacity="0"
    // The line feed directly after the tag is part of it, because a presentation copy has its
    // class there instead.
    std::string own = "<polyline\n";  // how the object's own element starts
};

// One parameter with two effects on screen: a solid shape is filled with a hatch, a hollow one
// gets a dotted outline. The shape passed in is changed, not copied, and handed back so that the
// call fits into an expression.
DrawingObjectPtr Stippled(DrawingObjectPtr shape) {
    shape->SetParam(ParamId::hatched, CParamValue::Bool(true));
    return shape;
}

// Points 0.05 apart from x = 1.2 at one height; ten of them end at 1.2 + 0.45 = 1.65.
std::vector<Vec2> Row(float y, int n) {
    std::vector<Vec2> points;
    for (int i = 0; i < n; ++i) points.push_back({1.2f + 0.05f * static_cast<float>(i), y});
    return points;
}

}  // namespace

TEST(SvgWriter, PresentationShowsWhatTheScreenDraws) {
    const std::vector<PresentationCase> cases = {
        {"line with halo: a halo under its own stroke",
         [] {
             // The halo flag is not touched: a new line has its halo on, and the next case
             // switches it off to show the difference.
             auto line = std::make_shared<CPolyLine>(kBlue, 4.0f);
             line->SetPoints(Row(1.0f, 10));
             return line;
         },
         1, 0, 0, false},
        {"line without halo: nothing added",
         [] {
             auto line = std::make_shared<CPolyLine>(kBlue, 4.0f);
             line->SetPoints(Row(1.0f, 10));
             line->SetHaloFlag(false);
             return line;
         },
         0, 0, 0, false},
        {"translucent line: halo and line, element hidden",
         [] {
             auto line = std::make_shared<CPolyLine>(kBlue, 4.0f);
             line->SetPoints(Row(1.0f, 10));
             // At half opacity the plain element cannot stand for what the screen shows, so both
             // the halo and the line are written as presentation strokes and the element itself is
             // hidden.
             line->SetParam(ParamId::alpha, CParamValue::Float(0.5f));
             return line;
         },
         2, 0, 0, true},
        {"fading speed line: filled runs, element hidden",
         [] {
             auto line = std::make_shared<CSpeedLine>(kBlack, 3.0f, 1.0f);
             line->SetPoints(Row(2.0f, 12));
             // With the halo off, what remains is the fading line. The 0 given for its polygons is
             // not compared; for this case the test asks for at least two filled runs instead.
             line->SetHaloFlag(false);
             return line;
         },
         0, 0, 0, true},
        {"streak line: always a halo",
         [] {
             auto streak = std::make_shared<CStreakLine>(Vec2{1.2f, 1.9f}, 80, 0, 0.08f, kGreen, 1.0f);
             streak->SetPoints(Row(1.9f, 10));
             // The flag is switched off and one stroke is still expected: a streak line does not
             // follow it.
             streak->SetHaloFlag(false);
             return streak;
         },
         1, 0, 0, false},
        {"stream line as droplets: discs, element and heads hidden",
         [] {
             auto stream = std::make_shared<CStreamLine>(Vec2{1.2f, 2.3f}, 80, 0.08f, kBlack, 1.0f);
             stream->SetPoints(Row(2.3f, 40));
             // Droplets take the place of the line and of its heads, so both are hidden. They stay
             // in the text, which keeps the object complete when the figure is opened again.
             stream->SetParam(ParamId::drawAsDroplet, CParamValue::Bool(true));
             stream->SetHaloFlag(false);
             return stream;
         },
         0, 0, 1, true, true},
        {"stream line with heads: halo, heads shown",
         [] {
             auto stream = std::make_shared<CStreamLine>(Vec2{1.2f, 2.3f}, 80, 0.08f, kBlack, 1.0f);
             stream->SetPoints(Row(2.3f, 40));
             return stream;
         },
         1, 0, 0, false, false},
        {"streak line as droplets: discs of both passes, heads hidden",
         [] {
             auto streak = std::make_shared<CStreakLine>(Vec2{1.2f, 1.9f}, 80, 0, 0.08f, kGreen, 1.0f);
             streak->SetPoints(Row(1.9f, 40));
             // The halo flag is left alone here, and four groups are expected, against one for the
             // stream line above.
             streak->SetParam(ParamId::drawAsDroplet, CParamValue::Bool(true));
             return streak;
         },
         0, 0, 4, true, true},
        {"solid rectangle: nothing added",
         [] { return std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.6f, 1.1f}, kRed, true); }, 0, 0, 0, false,
         false, "<rect\n"},
        {"hatched rectangle: hatch under its own outline",
         [] { return Stippled(std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.6f, 1.1f}, kRed, true)); }, 0, 0, 1,
         false, false, "<rect\n"},
        {"hatched triangle: hatch under its own outline",
         [] { return Stippled(std::make_shared<CTriangle>(RectF{1.8f, 0.7f, 2.2f, 1.1f}, kGreen)); }, 0, 0, 1, false,
         false, "<polygon\n"},
        {"hatched ellipse: hatch under its own outline",
         [] { return Stippled(std::make_shared<CEllipsoid>(Vec2{2.7f, 0.9f}, 0.2f, 0.15f, kBlue, true)); }, 0, 0, 1,
         false, false, "<ellipse\n"},
        {"dotted rectangle: dashed outline, element hidden",
         [] { return Stippled(std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.6f, 1.1f}, kRed, false)); }, 0, 1, 0,
         true, false, "<rect\n"},
        {"dotted triangle: dashed outline, element hidden",
         [] {
             auto triangle = std::make_shared<CTriangle>(RectF{1.8f, 0.7f, 2.2f, 1.1f}, kGreen);
             // The constructor used here takes no fill argument and a new triangle is solid, so it
             // has to be made hollow before the stipple gives a dotted outline.
             triangle->SetSolid(false);
             return Stippled(triangle);
         },
         0, 1, 0, true, false, "<polygon\n"},
        {"dotted ellipse: dashed outline, element hidden",
         [] { return Stippled(std::make_shared<CEllipsoid>(Vec2{2.7f, 0.9f}, 0.2f, 0.15f, kBlue, false)); }, 0, 1, 0,
         true, false, "<ellipse\n"},
    };
    for (const PresentationCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawingObjectPtr object = c.make();
        // The same object is written twice, first plain and then for a figure, so the first write
        // must leave it unchanged. Both contexts are new and have the same scale, which makes ids
        // and stroke widths agree for the comparison at the end.
        CSvgContext plain(100.0f);
        std::string plainText;
        object->WriteSvgElement(plainText, plain);
        EXPECT_EQ(Count(plainText, "kelvane-presentation"), 0u);
        EXPECT_EQ(Count(plainText, "opacity=\"0\""), 0u);

        CSvgContext figure(100.0f);
        figure.SetPresentation(true);
        std::string text;
        object->WriteSvgElement(text, figure);
        EXPECT_EQ(Count(text, "<polyline class=\"kelvane-presentation\""), c.strokes) << text;
        // The number of filled runs of a fading line is left open, with two as the least; for the
        // other cases the count in the table has to match exactly.
        if (c.name.find("speed line") != std::string::npos)
            EXPECT_GE(Count(text, "<polygon class=\"kelvane-presentation\""), 2u) << text;
        else
            EXPECT_EQ(Count(text, "<polygon class=\"kelvane-presentation\""), c.bands) << text;
        EXPECT_EQ(Count(text, "<g class=\"kelvane-presentation\""), c.groups) << text;
        // A hatch fill names its own pattern; a dotted outline is dashed as the line stipple is.
        const std::size_t hatches = c.name.find("hatched") != std::string::npos ? 1u : 0u;
        EXPECT_EQ(Count(text, "<pattern id=\"kelvane-hatch-"), hatches) << text;
        EXPECT_EQ(Count(text, "fill=\"url(#kelvane-hatch-"), hatches) << text;
        EXPECT_EQ(Count(text, "stroke-dasharray="), c.name.find("dotted") != std::string::npos ? 1u : 0u) << text;
        std::size_t heads = 0, hiddenHeads = 0, hiddenOwn = 0;
        // Elements passes over the presentation copies, so what is counted here is the object's
        // own element and its arrow heads.
        for (const Element& element : Elements(text)) {
            const bool hidden = element.Get("opacity") == "0";
            if (element.Type() == OT_ARROW) {
                ++heads;
                hiddenHeads += hidden ? 1 : 0;
            } else {
                hiddenOwn += hidden ? 1 : 0;
            }
        }
        EXPECT_EQ(hiddenOwn, c.hidden ? 1u : 0u) << text;
        // A line writes its attributes without indentation, while a head indents them by five
        // tabs, so this pattern counts the line's own opacity and leaves out that of its heads.
        if (c.own == "<polyline\n") {
            EXPECT_EQ(Count(text, "\nopacity=\"0\"\n"), c.hidden ? 1u : 0u) << text;
        }
        if (c.name.find("heads") != std::string::npos) {
            // Makes sure there are heads at all; without one, the comparison of hidden heads would
            // hold as 0 = 0.
            EXPECT_GT(heads, 0u) << text;
            EXPECT_EQ(hiddenHeads, c.headsHidden ? heads : 0u) << text;
        } else {
            EXPECT_EQ(hiddenHeads, 0u) << text;
        }
        // Presentation comes first, then the object's own element as the plain file has it.
        const std::size_t own = text.find(c.own);
        ASSERT_NE(own, std::string::npos);
        // The last mention in the whole text has to be the last one before the own element too, so
        // none follows it. When nothing was added both searches give npos, which also compares
        // equal.
        EXPECT_EQ(text.rfind("kelvane-presentation"), text.rfind("kelvane-presentation", own));
        std::string shown = text.substr(own);
        // The three indentations in use: none for lines, four tabs and two blanks for a rect, five
        // tabs for ellipses, polygons and arrow heads. After each removal the search starts
        // afresh, so the hidden heads lose theirs as well.
        for (const std::string hiding : {"\nopacity=\"0\"", "\n\t\t\t\t  opacity=\"0\"", "\n\t\t\t\t\topacity=\"0\""})
            for (std::size_t at = shown.find(hiding); at != std::string::npos; at = shown.find(hiding))
                shown.erase(at, hiding.size());
        // What remains has to equal the plain text, ids included, so the presentation copies must
        // not use up ids of their own.
        EXPECT_EQ(shown, plainText);
    }
}

TEST(SvgWriter, HaloIsTwiceTheLineInHaloColourUnderIt) {
    auto line = std::make_shared<CPolyLine>(kBlue, 4.0f);
    line->SetPoints(Row(1.0f, 10));
    line->SetParam(ParamId::haloColor, CParamValue::Colour(kGreen));
    // At scale 50 the line's stroke is 4 / 50 = 0.08 wide, and the halo twice that, 0.16.
    CSvgContext figure(50.0f);
    figure.SetPresentation(true);
    std::string text;
    line->WriteSvgElement(text, figure);
    const std::size_t halo = text.find("<polyline class=\"kelvane-presentation\" fill=\"none\" stroke=\"#00ff00\" "
                                       "stroke-width=\"0.160000\"");
    ASSERT_NE(halo, std::string::npos) << text;
    EXPECT_LT(halo, text.find("<polyline\n"));
    EXPECT_NE(text.find("stroke-width:0.080000"), std::string::npos) << text;
    // The line keeps its own thickness and colour after writing.
    EXPECT_FLOAT_EQ(line->GetThickness(), 4.0f);
    EXPECT_EQ(line->GetDrawColor(), kBlue);
}

TEST(SvgWriter, FigureOfDoubleSpiralDrawsEachArmWithoutTheChord) {
    const std::string rsvg = KELVANE_RSVG_CONVERT;
    if (access(rsvg.c_str(), X_OK) != 0) GTEST_SKIP() << rsvg << " is missing";
    CKelvaneDoc doc;
    InstallField(doc, 301, 201, 2);
    // Three quarters of a turn: the chord from the end of the first arm back to the centre, where
    // the second starts, runs through empty space.
    auto spiral = std::make_shared<CVortexObj>(Vec2{2.5f, 1.5f}, 0.8f, 0.8f, 0.06f, 0.5f, kRed, 0.75f,
                                               VS_CLOCKWISE_SPIRAL, VR_DECREASING_ANGLE);
    spiral->SetParam(ParamId::appearance, CParamValue::Int(VA_DOUBLE_SPIRAL));
    // Without arrow heads, the paint in the picture comes from the arms and the chord alone.
    spiral->SetParam(ParamId::numArrows, CParamValue::Int(0));
    spiral->SetThickness(3.0f);
    doc.Objects().push_back(spiral);
    // Has to come after the parameters and before the arms are read, so that the points used below
    // belong to the double spiral that is written.
    spiral->RebuildShape();
    const std::vector<Vec2>& arm1 = spiral->Arm1()->Points();
    const std::vector<Vec2>& arm2 = spiral->Arm2()->Points();
    ASSERT_GT(arm1.size(), 3u);
    ASSERT_GT(arm2.size(), 3u);
    // The plain file puts both arms into one list of points, which joins the last point of the
    // first arm to the first point of the second. The middle of that join is the place to look at.
    const Vec2 chord{(arm1.back().x + arm2.front().x) / 2, (arm1.back().y + arm2.front().y) / 2};
    // 0.15 units are about 15 pixels here, much more than a stroke of 3 and a search radius of 2,
    // so paint at the middle of the chord cannot come from an arm.
    for (const std::vector<Vec2>* arm : {&arm1, &arm2})
        for (const Vec2& p : *arm) ASSERT_GT(std::hypot(p.x - chord.x, p.y - chord.y), 0.15f);

    const float scale = GetSvgScale(301, doc);
    SSvgFigureParts parts;
    parts.presentation = true;
    TempDir dir;
    // An ASSERT inside the lambda leaves just the lambda, and the test goes on. A picture that was
    // not read keeps the width 0, so its pixels count as blank.
    auto render = [&](const std::string& text, const std::string& name, Picture* picture) {
        const std::string svg = dir.File(name + ".svg"), png = dir.File(name + ".png");
        // The stream is a temporary and is closed at the end of the statement, so the file is
        // complete before the renderer opens it.
        std::ofstream(svg, std::ios::binary) << text;
        ASSERT_EQ(RunTool(rsvg + " -b white -o " + png + " " + svg), 0);
        ASSERT_TRUE(ReadPng(png, picture));
        ASSERT_EQ(picture->width, 301);
    };
    Picture plain, figure;
    render(WriteSvgDocument(doc, scale), "plain", &plain);
    render(WriteSvgFigureDocument(doc, scale, parts), "figure", &figure);
    // The vertical centring is left out of this mapping: 201 - 2 * 100.33 leaves 0.33 pixels, a
    // shift of less than a fifth of a pixel.
    const float s = static_cast<float>(figure.width) / (kBox.xmax - kBox.xmin);
    auto pixel = [&](Vec2 p) {
        return std::array<int, 2>{static_cast<int>((p.x - kBox.xmin) * s), static_cast<int>((kBox.ymax - p.y) * s)};
    };
    const auto [cx, cy] = pixel(chord);
    // The plain file shows the chord; the figure does not, but shows both arms.
    EXPECT_TRUE(plain.PaintedNear(cx, cy, 1));
    EXPECT_FALSE(figure.PaintedNear(cx, cy, 2));
    for (const std::vector<Vec2>* arm : {&arm1, &arm2}) {
        // Three quarters of the way along the arm, and by the check above more than 15 pixels from
        // the middle of the chord.
        const auto [x, y] = pixel((*arm)[arm->size() * 3 / 4]);
        EXPECT_TRUE(figure.PaintedNear(x, y, 1)) << x << ", " << y;
    }
}

namespace {

// The document's plain file and its figure (presentation on) rendered on white at the picture size
// the file states; one screen pixel is `zoom` picture pixels.
struct PlainAndFigure {
    Picture plain;
    Picture figure;
    float s = 0;  // picture pixels per domain unit
    // Turns y over, as picture rows count from the top. The scale has to be set first, which
    // RenderPlainAndFigure does as its last step.
    std::array<int, 2> Pixel(Vec2 p) const {
        return {static_cast<int>((p.x - kBox.xmin) * s), static_cast<int>((kBox.ymax - p.y) * s)};
    }
};

// The document's field must have the grid of 301 by 201, since the size of both pictures follows
// from it. Both texts are written at the same scale, so a difference between the pictures is due
// to the presentation alone. The renderer has to be there; the tests check that before they call.
void RenderPlainAndFigure(const CKelvaneDoc& doc, int zoom, PlainAndFigure* out, std::string* figureText = nullptr) {
    const std::string rsvg = KELVANE_RSVG_CONVERT;
    // A zoom of 3 acts as a view 100 pixels wide shown 301 wide, so a screen pixel covers about 3
    // picture pixels. Strokes grow along with it, since a smaller scale divides the thickness by
    // less.
    const float scale = GetSvgScale(301 / zoom, doc);
    SSvgFigureParts parts;
    parts.presentation = true;
    TempDir dir;
    auto render = [&](const std::string& text, const std::string& name, Picture* picture) {
        const std::string svg = dir.File(name + ".svg"), png = dir.File(name + ".png");
        std::ofstream(svg, std::ios::binary) << text;
        ASSERT_EQ(RunTool(rsvg + " -b white -o " + png + " " + svg), 0);
        ASSERT_TRUE(ReadPng(png, picture));
        ASSERT_EQ(picture->width, 301);
        if (const char* keep = std::getenv("KELVANE_TEST_OUTPUT_DIR")) {
            // The name of the running test goes in front of the file name, so the files that
            // different tests keep do not overwrite each other.
            const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (const std::string& file : {svg, png})
                std::filesystem::copy_file(file, std::filesystem::path(keep) / (test + "-" + std::filesystem::path(file).filename().string()),
                                           std::filesystem::copy_options::overwrite_existing);
        }
    };
    const std::string figure = WriteSvgFigureDocument(doc, scale, parts);
    // Handed out before the rendering, so the caller has the text even when the renderer fails.
    if (figureText != nullptr) *figureText = figure;
    render(WriteSvgDocument(doc, scale), "plain", &out->plain);
    render(figure, "figure", &out->figure);
    out->s = static_cast<float>(out->figure.width) / (kBox.xmax - kBox.xmin);
}

// Whether the pixel is the colour (each channel 0 or 1) rather than white or another colour,
// allowing for antialiasing against the white background.
bool Tinted(const Picture& picture, int x, int y, const Color4& color) {
    if (!picture.Painted(x, y)) return false;
    const auto p = picture.At(x, y);
    const std::array<float, 3> want{color.r, color.g, color.b};
    int low = 255, high = 0;  // the lowest channel the colour has, the highest it has not
    for (int k = 0; k < 3; ++k) {
        if (want[k] > 0.5f)
            low = std::min(low, int{p[k]});
        else
            high = std::max(high, int{p[k]});
    }
    return low > high + 60;
}

}  // namespace

TEST(SvgWriter, FigureHatchesAndDotsShapesAsTheScreenDoes) {
    if (access(KELVANE_RSVG_CONVERT, X_OK) != 0) GTEST_SKIP() << KELVANE_RSVG_CONVERT << " is missing";
    CKelvaneDoc doc;
    InstallField(doc, 301, 201, 2);
    auto hatch = [](DrawingObjectPtr shape) {
        shape->SetParam(ParamId::hatched, CParamValue::Bool(true));
        return shape;
    };
    // Filled and hatched: the hatch inside, the outline round it.
    struct Hatched {
        std::string name;
        DrawingObjectPtr shape;
        Vec2 inside;  // a square of 0.28 about it lies inside
        Color4 color;
    };
    // The place inside the triangle is moved to the right, where it is wide. The square about it
    // starts at x = 2.72 - 0.14 = 2.58, where the triangle reaches 0.24 above and below its axis,
    // more than the 0.14 needed.
    const std::vector<Hatched> hatched = {
        {"rectangle", hatch(std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 2.0f, 1.5f}, kRed, true)), {1.6f, 1.1f}, kRed},
        {"triangle", hatch(std::make_shared<CTriangle>(RectF{2.1f, 0.7f, 2.9f, 1.5f}, kGreen)), {2.72f, 1.1f}, kGreen},
        {"ellipse", hatch(std::make_shared<CEllipsoid>(Vec2{3.4f, 1.1f}, 0.4f, 0.35f, kBlue, true)), {3.4f, 1.1f}, kBlue},
    };
    for (const Hatched& h : hatched) doc.Objects().push_back(h.shape);
    // Dotted outlines: the rectangle's top edge and the ellipse's rim.
    auto dottedBox = hatch(std::make_shared<CRectangle>(RectF{1.2f, 1.7f, 2.2f, 2.3f}, kBlack, false));
    // At zoom 3 a thickness of 2 is about 6 picture pixels, so sampling along the middle of the
    // line stays on the stroke in spite of rounding.
    dottedBox->SetThickness(2.0f);
    auto dottedRim = hatch(std::make_shared<CEllipsoid>(Vec2{3.2f, 2.0f}, 0.5f, 0.3f, kMagenta, false));
    dottedRim->SetThickness(2.0f);
    doc.Objects().push_back(dottedBox);
    doc.Objects().push_back(dottedRim);

    PlainAndFigure look;
    std::string figureText;
    // The magnification gives a hatch band or a dot of one screen pixel about three picture
    // pixels, enough to tell it from the gap beside it.
    RenderPlainAndFigure(doc, 3, &look, &figureText);
    for (const Hatched& h : hatched) {
        SCOPED_TRACE(h.name);
        const auto [cx, cy] = look.Pixel(h.inside);
        // 0.14 * 100.33 is cut to 14, so the square has 29 pixels a side and 841 in all.
        const int half = static_cast<int>(0.14f * look.s);
        int plainPainted = 0, painted = 0, tinted = 0, all = 0;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) {
                ++all;
                plainPainted += look.plain.Painted(x, y) ? 1 : 0;
                painted += look.figure.Painted(x, y) ? 1 : 0;
                tinted += Tinted(look.figure, x, y, h.color) ? 1 : 0;
            }
        // The plain file shows only the outline; the figure hatches the inside with diagonal bands
        // a screen pixel wide every eight, in the shape's colour (paler only at their antialiased edges).
        EXPECT_EQ(plainPainted, 0);
        // Tinted pixels have to make up more than half of the painted ones, which leaves room for
        // pale edges. Of 841 pixels, one band in eight would cover about 105; the limits of 52 and
        // 336 allow for those edges, yet fail an inside that is empty or filled.
        EXPECT_GT(tinted, painted / 2);
        EXPECT_GT(painted, all / 16);
        EXPECT_LT(painted, all * 2 / 5);
        // The outline is still drawn over the hatch.
        const auto [ox, oy] = look.Pixel({h.shape->GetBoundingBox().right, h.inside.y});
        EXPECT_TRUE(look.figure.PaintedNear(ox, oy, 2));
    }
    // Along a dotted outline the figure alternates painted and blank pixels; the plain file's line is unbroken.
    auto dots = [&](const std::vector<Vec2>& path, const char* name) {
        SCOPED_TRACE(name);
        int plainPainted = 0, painted = 0, all = 0;
        for (const Vec2& p : path) {
            const auto [x, y] = look.Pixel(p);
            ++all;
            plainPainted += look.plain.Painted(x, y) ? 1 : 0;
            painted += look.figure.Painted(x, y) ? 1 : 0;
        }
        // Every sample on the plain outline has to be painted, which shows that the path really
        // follows the line. With 201 samples the figure must then paint more than 40 and fewer
        // than 180, so neither a missing nor an unbroken line passes.
        EXPECT_EQ(plainPainted, all);
        EXPECT_GT(painted, all / 5);
        EXPECT_LT(painted, all * 9 / 10);
    };
    std::vector<Vec2> edge, rim;
    // Runs along the top edge from 1.4 to 2.0 and keeps 0.2 away from both corners. Neighbouring
    // samples are 0.003 units, or 0.3 pixels, apart, so no gap is stepped over.
    for (int i = 0; i <= 200; ++i) edge.push_back({1.4f + 0.6f * static_cast<float>(i) / 200.0f, 2.3f});
    // Once round the ellipse on the line of its rim, with the same centre and radii as the dotted
    // shape.
    for (int i = 0; i < 400; ++i) {
        const float t = 6.2831853f * static_cast<float>(i) / 400.0f;
        rim.push_back({3.2f + 0.5f * std::cos(t), 2.0f + 0.3f * std::sin(t)});
    }
    dots(edge, "dotted rectangle");
    dots(rim, "dotted ellipse");

    // The figure opens as its illustration: the hatch patterns and dashed copies are skipped.
    CKelvaneDoc fromFigure, fromPlain;
    InstallField(fromFigure, 301, 201, 2);
    InstallField(fromPlain, 301, 201, 2);
    // The view width 301 / 3 = 100 in whole numbers, which gives the same scale as the figure text
    // was written with.
    const float scale = GetSvgScale(100, doc);
    std::string error;
    ASSERT_TRUE(ImportSvgText(figureText, fromFigure, scale, &error)) << error;
    ASSERT_TRUE(ImportSvgText(WriteSvgDocument(doc, scale), fromPlain, scale, &error)) << error;
    // Three hatched and two dotted shapes. A hatch pattern or dashed copy taken for an object
    // would raise the count, and the comparison of the rewritten texts then covers their
    // attributes.
    EXPECT_EQ(fromFigure.Objects().size(), 5u);
    EXPECT_EQ(WriteSvgDocument(fromFigure, scale), WriteSvgDocument(fromPlain, scale));
}

TEST(SvgWriter, FigureOfDropletLineShowsNoArrowHeads) {
    if (access(KELVANE_RSVG_CONVERT, X_OK) != 0) GTEST_SKIP() << KELVANE_RSVG_CONVERT << " is missing";
    CKelvaneDoc doc;
    InstallField(doc, 301, 201, 2);
    auto stream = std::make_shared<CStreamLine>(Vec2{1.2f, 1.5f}, 80, 0.15f, kBlack, 1.0f);
    stream->SetThickness(4.0f);
    // The droplets are black, so each magenta pixel belongs to a head and counting them measures
    // how much of the heads is seen.
    stream->SetParam(ParamId::arrowColor, CParamValue::Colour(kMagenta));
    stream->SetParam(ParamId::drawAsDroplet, CParamValue::Bool(true));
    stream->Recompute(doc.GetField(), {1.2f, 1.5f}, kBox);
    doc.Objects().push_back(stream);
    // The line must have heads to begin with, otherwise finding none in the figure would prove
    // nothing.
    ASSERT_FALSE(stream->ArrowHeads().empty());
    PlainAndFigure look;
    RenderPlainAndFigure(doc, 1, &look);
    auto magenta = [](const Picture& picture) {
        int n = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) n += Tinted(picture, x, y, kMagenta) ? 1 : 0;
        return n;
    };
    // The plain file shows the heads; the screen, and so the figure, only the droplets.
    EXPECT_GT(magenta(look.plain), 10);
    EXPECT_EQ(magenta(look.figure), 0);
    const auto [x, y] = look.Pixel(Middle(*stream));
    EXPECT_TRUE(look.figure.PaintedNear(x, y, 3));
}

TEST(SvgWriter, FigureDrawsVortexArmsOverItsTrajectory) {
    if (access(KELVANE_RSVG_CONVERT, X_OK) != 0) GTEST_SKIP() << KELVANE_RSVG_CONVERT << " is missing";
    CKelvaneDoc doc;
    InstallField(doc, 301, 201, 2);
    const Vec2 c{2.5f, 1.5f};
    auto ring = std::make_shared<CVortexObj>(c, 0.4f, 0.4f, 0.15f, 0.5f, kRed, 1.0f, VS_ELLIPTIC, VR_INCREASING_ANGLE);
    ring->SetThickness(6.0f);
    ring->SetHaloFlag(false);
    // The heads get the ring's colour, so a crossing that happens to lie under a head still reads
    // as red.
    ring->SetParam(ParamId::arrowColor, CParamValue::Colour(kRed));
    // A trajectory line across the ring: the screen draws it first, the ring and its heads over it.
    auto trail = std::make_shared<CPolyLine>(kBlue, 10.0f);
    std::vector<Vec2> points;
    // 41 points from x = 1.7 to 3.3 through the centre, so the trail crosses the ring of radius
    // 0.4 at 2.1 and 2.9.
    for (int i = 0; i <= 40; ++i) points.push_back({c.x - 0.8f + 0.04f * static_cast<float>(i), c.y});
    trail->SetPoints(points);
    trail->SetHaloFlag(false);
    // Added as a plain child and not through SetTrajectory, so the trail stays one polyline of its
    // own type and can be found by that type in the text.
    ASSERT_TRUE(ring->AddChild(trail));
    doc.Objects().push_back(ring);
    ring->RebuildShape();
    PlainAndFigure look;
    std::string text;
    RenderPlainAndFigure(doc, 1, &look, &text);
    // Where the trail crosses the ring the plain file shows the trail, the figure the ring.
    for (const float side : {-1.0f, 1.0f}) {
        SCOPED_TRACE(side);
        // The trail is 10 wide and the ring 6, so whichever is drawn last covers this place with
        // its own colour.
        const auto [x, y] = look.Pixel({c.x + side * 0.4f, c.y});
        EXPECT_TRUE(Tinted(look.plain, x, y, kBlue));
        EXPECT_TRUE(Tinted(look.figure, x, y, kRed));
    }
    // Away from the ring the trail shows in both.
    const auto [tx, ty] = look.Pixel({c.x - 0.7f, c.y});
    EXPECT_TRUE(Tinted(look.figure, tx, ty, kBlue));
    // In the text: the trail's element, then the arms' presentation, then copies of the heads over them.
    const std::size_t trailAt = text.find("objectType=\"" + std::to_string(OT_POLY_LINE) + "\"");
    ASSERT_NE(trailAt, std::string::npos);
    // Searched from the trail onwards, so this is the first presentation mark behind it. Copies of
    // the heads start with a style attribute, which sets them apart in the next search; if one of
    // them came first, its position would be less than that of the mark and the last comparison
    // would fail.
    const std::size_t arms = text.find("kelvane-presentation", trailAt);
    const std::size_t heads = text.find("<polygon class=\"kelvane-presentation\" style=");
    ASSERT_NE(arms, std::string::npos);
    ASSERT_NE(heads, std::string::npos) << text;
    EXPECT_LT(trailAt, arms);
    EXPECT_LT(arms, heads);
}

TEST(SvgWriter, FigureOpensAsItsIllustration) {
    CKelvaneDoc doc;
    InstallField(doc, 301, 201, 4);
    BuildIllustration(doc);
    const float scale = GetSvgScale(301, doc);
    std::string figure = WriteSvgFigureDocument(doc, scale, SampleFigureParts());
    // What a figure may add before the group and inside it, even in the form of an object.
    const std::size_t open = figure.find("<g transform=");
    ASSERT_NE(open, std::string::npos);
    // A tag the importer knows as an object, placed outside the group. The class has to be enough
    // for it to be passed over.
    figure.insert(open, "<rect class=\"kelvane-figure background\" x=\"0\" y=\"0\" width=\"600\" height=\"400\"/>\n");
    // Looked up after the first insertion, since that moved everything behind it.
    const std::size_t timestep = figure.find("<timestep>");
    ASSERT_NE(timestep, std::string::npos);
    // Two decoys ahead of the real timestep: a polyline that claims to be a rectangle and has the
    // presentation class as its second word, and a group with a timestep of its own. If either
    // were read, the rewritten text would differ in its objects or in its frame number.
    figure.insert(timestep, "<polyline class=\"copy kelvane-presentation\" objectType=\"64\" points=\"1,1 2,2 \"/>\n"
                            "<g class=\"kelvane-figure\"><timestep>3</timestep></g>\n");
    const std::string xmllint = KELVANE_XMLLINT;
    // Here a missing xmllint just leaves out the check on well-formed text, and the comparison of
    // the opened documents still runs.
    if (access(xmllint.c_str(), X_OK) == 0) {
        TempDir dir;
        const std::string svg = dir.File("figure.svg");
        std::ofstream(svg, std::ios::binary) << figure;
        EXPECT_EQ(RunTool(xmllint + " --noout " + svg), 0);
        if (const char* keep = std::getenv("KELVANE_TEST_OUTPUT_DIR"))
            std::filesystem::copy_file(svg, std::filesystem::path(keep) / "svgwriter-figure.svg",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // The same objects as the plain illustration gives when opened.
    CKelvaneDoc fromFigure, fromPlain;
    InstallField(fromFigure, 301, 201, 4);
    InstallField(fromPlain, 301, 201, 4);
    std::string error;
    ASSERT_TRUE(ImportSvgText(figure, fromFigure, scale, &error)) << error;
    ASSERT_TRUE(ImportSvgText(WriteSvgDocument(doc, scale), fromPlain, scale, &error)) << error;
    // A lower limit on the plain side keeps the comparisons below from passing on two documents
    // that are both empty.
    EXPECT_GE(fromPlain.Objects().size(), 9u);
    EXPECT_EQ(fromFigure.Objects().size(), fromPlain.Objects().size());
    // Writing both documents out again compares them as a whole: order, attributes, points and
    // frame in one step, without a list of properties to keep up to date.
    EXPECT_EQ(WriteSvgDocument(fromFigure, scale), WriteSvgDocument(fromPlain, scale));
}
