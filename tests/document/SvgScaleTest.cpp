#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "FieldFixtures.h"
#include "KelvaneDoc.h"
#include "Rectangle.h"
#include "StreamLine.h"
#include "SvgScale.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// A domain 3 wide, so that no window width gives a scale that is a round number.
void InstallField(CKelvaneDoc& doc, const DomainRect& box = {1.0f, 0.5f, 4.0f, 2.5f}) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, 7, 5, 2, box, 2.0f, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
    doc.SetField(std::move(field));
}

// A stream line, a time line and a vortex of the given thicknesses, and a stroked rectangle.
void AddIllustration(CKelvaneDoc& doc, float streamThickness, float timeThickness) {
    auto stream = std::make_shared<CStreamLine>(Vec2{1.5f, 1.0f}, 5, 0.1f, kBlue, 0.5f);
    stream->SetThickness(streamThickness);
    stream->Points() = {{1.5f, 1.0f}, {2.0f, 1.0f}, {2.5f, 1.2f}};
    doc.Objects().push_back(stream);
    doc.Objects().push_back(
        std::make_shared<CTimeLine>(Vec2{2.0f, 0.8f}, Vec2{2.0f, 2.0f}, 4, 3, 0.5f, timeThickness, kBlue));
    doc.Objects().push_back(std::make_shared<CVortexObj>(Vec2{3.0f, 1.5f}, 0.3f, 0.2f, 0.05f, 0.3f, kBlue, 2.5f, 1, 1));
    auto box = std::make_shared<CRectangle>(RectF{1.2f, 0.7f, 1.8f, 1.1f}, kBlue, false);
    box->SetThickness(3.0f);
    doc.Objects().push_back(box);
}

std::string Utf16(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

TEST(SvgScale, AFileKelvaneWroteGivesBackTheExactScaleItWasWrittenWith) {
    const struct {
        int width;
        float streamThickness;
        float timeThickness;
    } cases[] = {
        {500, 1.5f, 2.0f}, {1024, 1.0f, 1.0f}, {1300, 1.5f, 4.0f}, {1917, 0.25f, 7.5f}, {333, 2.5f, 1.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        CKelvaneDoc doc;
        InstallField(doc);
        AddIllustration(doc, c.streamThickness, c.timeThickness);
        const float written = GetSvgScale(c.width, doc);
        const std::string text = WriteSvgDocument(doc, written);
        // Bit for bit the writer's float, not merely close to it.
        EXPECT_EQ(InferSvgScale(text, doc), written);
        EXPECT_EQ(InferSvgScale(Utf16(text), doc), written) << "as UTF-16";
    }
}

TEST(SvgScale, WithoutAStrokedLineTheDefaultWindowsScaleStandsIn) {
    CKelvaneDoc doc;
    InstallField(doc);
    const float fallback = GetSvgScale(1024, doc);
    const std::string head = "<svg><g transform=\"scale(1,-1)\">";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not XML", "<svg><g>"},
        {"no objects", head + "<timestep>1</timestep></g></svg>"},
        {"a shape's stroke width is no line's",
         head + "<rect objectType=\"64\" style=\"fill:none;stroke:#0000ff;stroke-width:0.002930\"/></g></svg>"},
        {"a solid line has no stroke width",
         head + "<polyline objectType=\"5\" style=\"fill:#0000ff;stroke:none\" thickness=\"1.500000\"/></g></svg>"},
        {"a zero thickness",
         head + "<polyline objectType=\"5\" style=\"fill:none;stroke:#0000ff;stroke-width:0.000000\" "
                "thickness=\"0.000000\"/></g></svg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InferSvgScale(c.text, doc), fallback);
    }
}

TEST(SvgScale, TheFirstUsableLineCountsAndLaterOnesNeedNotAgree) {
    CKelvaneDoc doc;
    InstallField(doc);
    const std::string head = "<svg><g transform=\"scale(1,-1)\">";
    const auto line = [](const char* width, const char* thickness) {
        return std::string("<polyline objectType=\"5\" style=\"fill:none;stroke:#0000ff;stroke-width:") + width +
               "\" thickness=\"" + thickness + "\"/>";
    };
    // A line of no thickness is skipped; 2 pixels as 0.01 units is 200 pixels a unit.
    EXPECT_FLOAT_EQ(InferSvgScale(head + line("0.000000", "0.000000") + line("0.010000", "2.000000") + "</g></svg>", doc),
                    200.0f);
    // Two lines that no scale satisfies (edited by hand): the first one's ratio.
    EXPECT_FLOAT_EQ(InferSvgScale(head + line("0.010000", "2.000000") + line("0.010000", "3.000000") + "</g></svg>", doc),
                    200.0f);
}

TEST(SvgScale, AFileSavedOverAnotherDomainStillGivesItsStrokeWidthsBack) {
    // Saved in a window 900 pixels wide over a domain 7 wide, read over the domain 3 wide: no whole
    // width fits this field, but the scale found still writes every line's stroke width as it was.
    CKelvaneDoc other;
    InstallField(other, {0.0f, 0.0f, 7.0f, 3.0f});
    AddIllustration(other, 1.5f, 4.0f);
    const float written = GetSvgScale(900, other);
    const std::string text = WriteSvgDocument(other, written);
    CKelvaneDoc doc;
    InstallField(doc);
    const float scale = InferSvgScale(text, doc);
    EXPECT_NEAR(scale, written, written * 1e-4f);
    for (float thickness : {1.5f, 4.0f, 2.5f}) {
        char want[32], got[32];
        std::snprintf(want, sizeof want, "%f", static_cast<double>(thickness / written));
        std::snprintf(got, sizeof got, "%f", static_cast<double>(thickness / scale));
        EXPECT_STREQ(got, want) << thickness;
    }
}

}  // namespace
