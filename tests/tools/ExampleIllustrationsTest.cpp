// The example illustrations built over a synthetic wake in memory: a uniform stream along +x that
// carries a row of Gaussian vortices of alternating sign, above and below the middle of [0, 8] x
// [0, 2]. Each illustration must hold objects of its kinds where the layout puts them, and the
// vortices must sit on the cores of the frame the file is saved at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExampleIllustrations.h"
#include "PathLine.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 8.0f, 2.0f};
constexpr int kNx = 161;  // cells of 0.05
constexpr int kNy = 41;
constexpr int kFrames = 10;
constexpr int kVortices = 5;
// Each frame carries the row this far downstream.
constexpr float kDrift = 0.05f;
constexpr float kSigma = 0.15f;
// Weak enough that the stream outruns every swirl: particles pass the vortices rather than circle them.
constexpr float kPeak = 15.0f;

// Vortex i in frame k: x = 2.6 + i + drift k, alternately at y = 0.8 (turning anticlockwise) and
// y = 1.2 (clockwise), as a wake sheds them.
Vec2 Core(int i, int k) {
    return {2.6f + static_cast<float>(i) + kDrift * static_cast<float>(k), i % 2 == 0 ? 0.8f : 1.2f};
}
float Sign(int i) { return i % 2 == 0 ? 1.0f : -1.0f; }

// A Lamb-Oseen vortex's velocity about c, with peak vorticity `sign` x kPeak.
Vec2 Swirl(Vec2 p, Vec2 c, float sign) {
    const float x = p.x - c.x, y = p.y - c.y;
    const float r2 = x * x + y * y;
    const float s2 = kSigma * kSigma;
    const float f = r2 < 1e-10f ? kPeak / 2.0f : kPeak * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
    return {-sign * y * f, sign * x * f};
}

std::unique_ptr<CAmiraVectorField2D> WakeField() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    // Two time units a frame: long enough for a particle to cross the domain before time runs out.
    field->CreateInMemory(kNx, kNy, kFrames, kDomain, 2.0f * static_cast<float>(kFrames));
    const float dx = (kDomain.xmax - kDomain.xmin) / static_cast<float>(kNx - 1);
    const float dy = (kDomain.ymax - kDomain.ymin) / static_cast<float>(kNy - 1);
    for (int k = 0; k < kFrames; ++k) {
        for (int j = 0; j < kNy; ++j) {
            for (int i = 0; i < kNx; ++i) {
                const Vec2 p{kDomain.xmin + static_cast<float>(i) * dx,
                             kDomain.ymin + static_cast<float>(j) * dy};
                Vec2 v{1.0f, 0.0f};
                for (int n = 0; n < kVortices; ++n) {
                    const Vec2 s = Swirl(p, Core(n, k), Sign(n));
                    v.x += s.x;
                    v.y += s.y;
                }
                field->SetFrameNode(i, j, k, v);
            }
        }
    }
    return field;
}

float Distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

template <class T>
std::vector<T*> OfType(CKelvaneDoc& doc, int type) {
    std::vector<T*> found;
    for (const DrawingObjectPtr& object : doc.Objects()) {
        if (object->GetType() != type) continue;
        auto* typed = dynamic_cast<T*>(object.get());
        EXPECT_NE(typed, nullptr) << "an object of type " << type << " of another class";
        if (typed != nullptr) found.push_back(typed);
    }
    return found;
}

// Within a cell of frame 0's core of vortex `index`.
void ExpectOnCore(const CVortexObj& vortex, int index) {
    EXPECT_LT(Distance(vortex.GetCenter(), Core(index, 0)), 0.06f)
        << "vortex at (" << vortex.GetCenter().x << ", " << vortex.GetCenter().y << "), core " << index
        << " at (" << Core(index, 0).x << ", " << Core(index, 0).y << ")";
}

class ExampleIllustrations : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(session_.Start(1200, 400, &error)) << "no headless view: " << error;
        session_.SetField(WakeField());
    }
    void Build(EExampleIllustration kind) {
        BuildExampleIllustration(session_.View(), kind);
        EXPECT_EQ(session_.Doc().GetField()->GetCurrentFrame(), 0u) << "saved at frame 0";
    }
    CKelvaneDoc& Doc() { return session_.Doc(); }

    CIllustrationSession session_;
};

TEST_F(ExampleIllustrations, WakeCoresAreTheVortexCentresUpstreamFirst) {
    const std::vector<Vec2> cores = FindWakeCores(session_.View(), 0.2f);
    ASSERT_EQ(cores.size(), static_cast<std::size_t>(kVortices));
    for (int i = 0; i < kVortices; ++i)
        EXPECT_LT(Distance(cores[static_cast<std::size_t>(i)], Core(i, 0)), 0.06f) << "core " << i;
    // In a later frame the cores have moved on with the row.
    Doc().SetFrame(8);
    const std::vector<Vec2> later = FindWakeCores(session_.View(), 0.2f);
    ASSERT_FALSE(later.empty());
    EXPECT_LT(Distance(later.front(), Core(0, 8)), 0.06f);
}

TEST_F(ExampleIllustrations, PathLinesStartInAColumnUpstreamAndCrossTheWake) {
    Build(EExampleIllustration::PATH_LINES);
    const auto lines = OfType<CPathLine>(Doc(), OT_PATH_LINE);
    ASSERT_EQ(lines.size(), Doc().Objects().size()) << "path lines only";
    ASSERT_GE(lines.size(), 8u);
    ASSERT_LE(lines.size(), 12u);
    float lowest = 2.0f, highest = 0.0f;
    for (const CPathLine* line : lines) {
        ASSERT_FALSE(line->Points().empty());
        EXPECT_NEAR(line->Points().front().x, 0.5f, 0.01f);
        lowest = std::min(lowest, line->Points().front().y);
        highest = std::max(highest, line->Points().front().y);
        EXPECT_GT(line->Points().back().x, 7.0f) << "a path line that stops short of the outflow";
        EXPECT_TRUE(line->UsesFixedStartFrame());
    }
    EXPECT_LE(lowest, 0.4f);
    EXPECT_GE(highest, 1.6f);
}

TEST_F(ExampleIllustrations, StreamLinesWithArrowsAndAVortexOnEveryCore) {
    Build(EExampleIllustration::STREAM_LINES_VORTICES);
    const auto lines = OfType<CStreamLine>(Doc(), OT_STREAM_LINE);
    EXPECT_GE(lines.size(), 3u);
    for (const CStreamLine* line : lines) {
        EXPECT_TRUE(line->Params().GetBool(ParamId::showArrows));
        EXPECT_GT(line->Points().size(), 10u);
    }
    const auto vortices = OfType<CVortexObj>(Doc(), OT_VORTEX);
    ASSERT_EQ(vortices.size(), static_cast<std::size_t>(kVortices));
    EXPECT_EQ(lines.size() + vortices.size(), Doc().Objects().size());
    for (int i = 0; i < kVortices; ++i) {
        ExpectOnCore(*vortices[static_cast<std::size_t>(i)], i);
        // Fitted to the core (a radius of about 0.16 where the vorticity falls to 30 %), not the
        // 15-pixel circle of a failed fit (about 0.1 at 142 pixels a unit).
        const RectF box = vortices[static_cast<std::size_t>(i)]->GetBoundingBox();
        EXPECT_GT(std::max(std::fabs(box.right - box.left), std::fabs(box.bottom - box.top)), 0.26f);
    }
}

TEST_F(ExampleIllustrations, TimeLinesUpstreamShowTheirTrajectories) {
    Build(EExampleIllustration::TIME_LINES);
    const auto lines = OfType<CTimeLine>(Doc(), OT_TIME_LINE);
    ASSERT_EQ(lines.size(), Doc().Objects().size());
    ASSERT_GE(lines.size(), 2u);
    ASSERT_LE(lines.size(), 3u);
    for (const CTimeLine* line : lines) {
        EXPECT_LT(line->GetOrigin().x, 1.5f) << "upstream";
        EXPECT_TRUE(line->Params().GetBool(ParamId::showTrajectory));
        ASSERT_EQ(line->GetChildren().size(), 3u);
        for (const DrawingObjectPtr& child : line->GetChildren()) {
            const auto* trail = dynamic_cast<const CPolyLine*>(child.get());
            ASSERT_NE(trail, nullptr);
            ASSERT_GE(trail->Points().size(), 2u);
            // Carried downstream by the stream.
            EXPECT_GT(trail->Points().back().x, trail->Points().front().x);
        }
    }
}

TEST_F(ExampleIllustrations, VortexMotionFollowsTheRowAndEndsOnFrameZerosCores) {
    Build(EExampleIllustration::VORTEX_MOTION);
    const auto vortices = OfType<CVortexObj>(Doc(), OT_VORTEX);
    ASSERT_EQ(vortices.size(), Doc().Objects().size());
    // The cores between 0.4 and 0.75 of the width: vortices 1, 2 and 3.
    ASSERT_EQ(vortices.size(), 3u);
    for (std::size_t k = 0; k < vortices.size(); ++k) {
        const CVortexObj& vortex = *vortices[k];
        ExpectOnCore(vortex, static_cast<int>(k) + 1);
        EXPECT_TRUE(vortex.Params().GetBool(ParamId::showTrajectory));
        ASSERT_FALSE(vortex.GetChildren().empty()) << "no trajectory";
        // The tail spans the drift of the frames it was built over (less a little that smoothing
        // takes off its ends); one built in a single frame would be a point.
        bool long_enough = false;
        for (const DrawingObjectPtr& child : vortex.GetChildren()) {
            const auto* trail = dynamic_cast<const CPolyLine*>(child.get());
            if (trail == nullptr || trail->Points().size() < 2) continue;
            const float span = std::fabs(trail->Points().back().x - trail->Points().front().x);
            if (span > 2.0f * kDrift) long_enough = true;
            // It lies behind the vortex, upstream.
            EXPECT_LT(std::min(trail->Points().front().x, trail->Points().back().x), vortex.GetCenter().x);
        }
        EXPECT_TRUE(long_enough);
    }
}

}  // namespace
