// The interactive view under hostile input: settings far beyond their bounds, data with NaN and huge
// nodes (the iso slider's range), recomputations that fail half way (a line whose recomputation
// throws, on the pass's workers or alone), a field whose file is cut short on disk while it is shown,
// and trajectories of time lines that take more steps than a trajectory may.
//
// The window is 360 x 260 pixels; fields cover [0, 3] x [0, 2].

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AmiraExport.h"
#include "FieldFixtures.h"
#include "HeadlessViewFixture.h"
#include "KelvaneView.h"
#include "SpeedLine.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "ValueLimits.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};
const Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};

std::unique_ptr<CAmiraVectorField2D> Field(int nx, int ny, int nt, const std::function<Vec2(int, int, int)>& fn) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, nx, ny, nt, kDomain, static_cast<float>(nt), fn);
    return field;
}

std::unique_ptr<CAmiraVectorField2D> Uniform(int nt) {
    return Field(30, 20, nt, [](int, int, int) { return Vec2{1.0f, 0.0f}; });
}

// A stream line whose recomputation runs out of memory half way, after it has already thrown its
// points away and written some new ones.
class CFailingLine : public CStreamLine {
public:
    explicit CFailingLine(Vec2 seed) : CStreamLine(seed, 50, 0.0f, kBlack, 0.1f) {}
    void Recompute(CAmiraVectorField2D*, Vec2, const DomainRect&) override {
        Points().assign(7, Vec2{2.9f, 1.9f});
        Params().SetPoint(ParamId::origin, {2.5f, 1.5f});
        throw std::bad_alloc();
    }
};

// What a recomputation may change of a line.
struct LineState {
    std::vector<Vec2> points;
    Vec2 origin;
    RectF box;
};

LineState StateOf(const CStreamLine& line) { return {line.Points(), line.GetOrigin(), line.GetBoundingBox()}; }

void ExpectSame(const LineState& a, const LineState& b, const char* what) {
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].x, b.points[i].x) << what << " point " << i;
        EXPECT_EQ(a.points[i].y, b.points[i].y) << what << " point " << i;
    }
    EXPECT_EQ(a.origin.x, b.origin.x) << what;
    EXPECT_EQ(a.origin.y, b.origin.y) << what;
    EXPECT_EQ(a.box.left, b.box.left) << what;
    EXPECT_EQ(a.box.top, b.box.top) << what;
    EXPECT_EQ(a.box.right, b.box.right) << what;
    EXPECT_EQ(a.box.bottom, b.box.bottom) << what;
}

class ViewFaultsTest : public CHeadlessViewFixture {
protected:
    void Open(std::unique_ptr<CAmiraVectorField2D> field) { doc_.SetField(std::move(field)); }
};

// --- settings held to their bounds ---

TEST_F(ViewFaultsTest, SettingsBeyondTheirBoundsAreHeldToThem) {
    Open(Uniform(2));
    view_->SetStreamlineLength(INT_MAX);
    EXPECT_EQ(view_->GetStreamlineLength(), kMaxLineSteps);
    view_->SetLicNoiseWidth(INT_MAX);
    view_->SetLicNoiseHeight(kMaxLicSide + 1);
    view_->SetLicKernelHalfSize(INT_MAX);
    EXPECT_EQ(view_->GetLicState().width, kMaxLicSide);
    EXPECT_EQ(view_->GetLicState().height, kMaxLicSide);
    EXPECT_EQ(view_->GetLicState().kernelHalfSize, kMaxLicKernelHalfSize);
    // Within the bounds they are taken as they are.
    view_->SetStreamlineLength(321);
    view_->SetLicNoiseWidth(64);
    view_->SetLicKernelHalfSize(12);
    EXPECT_EQ(view_->GetStreamlineLength(), 321);
    EXPECT_EQ(view_->GetLicState().width, 64);
    EXPECT_EQ(view_->GetLicState().kernelHalfSize, 12);
    // The wheel never takes the length past its bound either.
    view_->SetStreamlineLength(kMaxLineSteps);
    view_->SelectTool(TOOL_STREAM_LINE);
    view_->OnMouseWheel(120, IF_NONE);
    EXPECT_EQ(view_->GetStreamlineLength(), kMaxLineSteps);
}

// --- the iso slider's range ---

TEST(IsoSliderRange, IsTenTimesTheRangeInDoubleHeldToTheLimit) {
    struct Case {
        float minimum, maximum;
        int sliderMin, sliderMax;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const int limit = CKelvaneRenderView::kIsoSliderLimit;
    const Case cases[] = {
        {-1.25f, 2.5f, -12, 25},
        {std::nanf(""), 1.0f, 0, 10},
        {-3e8f, 3e8f, -limit, limit},
        {-inf, inf, -limit, limit},
    };
    for (const Case& c : cases) {
        CKelvaneRenderView view;
        view.SetIsoRange(c.minimum, c.maximum);
        EXPECT_EQ(view.GetIsoSliderMin(), c.sliderMin) << c.minimum;
        EXPECT_EQ(view.GetIsoSliderMax(), c.sliderMax) << c.maximum;
    }
}

TEST_F(ViewFaultsTest, ANaNNodeAndAHugeNodeGiveAFiniteIsoRangeWithinBounds) {
    // NaN at the first node (where the vorticity's recorded range starts) and 3e8 in the middle.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Open(Field(12, 8, 1, [nan](int i, int j, int) {
        if (i == 0 && j == 0) return Vec2{nan, nan};
        if (i == 6 && j == 4) return Vec2{3e8f, -3e8f};
        return Vec2{1.0f, 0.0f};
    }));
    ASSERT_TRUE(view_->EnsureVorticityFields());
    const CScalarField2D* w = view_->GetVorticityField();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(std::isfinite(w->GetMinValue()));
    EXPECT_TRUE(std::isfinite(w->GetMaxValue()));
    EXPECT_LT(w->GetMinValue(), -1e8f);
    EXPECT_GT(w->GetMaxValue(), 1e8f);
    EXPECT_TRUE(std::isfinite(view_->GetVorticityMagnitudeField()->GetMaxValue()));
    const int limit = CKelvaneRenderView::kIsoSliderLimit;
    // Ten times 1e8 and more is beyond the int range: held to the limit on both sides.
    EXPECT_EQ(view_->GetIsoSliderMin(), -limit);
    EXPECT_EQ(view_->GetIsoSliderMax(), limit);
    EXPECT_EQ(frame_.isoMin, -limit);
    EXPECT_EQ(frame_.isoMax, limit);
}

// --- recomputations that fail ---

TEST_F(ViewFaultsTest, AFrameChangePassThatFailsLeavesEveryObjectAsItWas) {
    Open(Uniform(4));
    auto timeLine = std::make_shared<CTimeLine>(Vec2{0.5f, 0.5f}, Vec2{0.5f, 1.5f}, 20, 5, 0.1f, 2.0f, kBlack);
    auto line = std::make_shared<CStreamLine>(Vec2{0.4f, 1.0f}, 30, 0.0f, kBlack, 0.1f);
    auto failing = std::make_shared<CFailingLine>(Vec2{1.0f, 1.2f});
    failing->SetPoints({{1.0f, 1.2f}, {1.1f, 1.2f}, {1.2f, 1.2f}});
    failing->BoundingBoxWithMinimumSize();
    for (const auto& object : {DrawingObjectPtr(timeLine), DrawingObjectPtr(line)}) {
        doc_.Objects().push_back(object);
        view_->RecomputeLine(*object, static_cast<CStreamLine&>(*object).GetOrigin());
    }
    doc_.Objects().push_back(failing);
    ASSERT_GT(line->Points().size(), 2u);
    const LineState timeLineBefore = StateOf(*timeLine), lineBefore = StateOf(*line), failingBefore = StateOf(*failing);

    EXPECT_NO_THROW(doc_.SetFrame(1));
    ExpectSame(StateOf(*timeLine), timeLineBefore, "time line");
    ExpectSame(StateOf(*line), lineBefore, "stream line");
    ExpectSame(StateOf(*failing), failingBefore, "failing line");
    EXPECT_EQ(doc_.Objects().size(), 3u);
    ASSERT_FALSE(frame_.messages.empty());
    EXPECT_EQ(frame_.messages.back(), "Recomputing the lines failed: out of memory.");

    // Without the failing line the same pass moves the time line on: the check above could fail.
    doc_.Objects().pop_back();
    const std::size_t messages = frame_.messages.size();
    doc_.SetFrame(2);
    EXPECT_GT(timeLine->Points()[0].x, timeLineBefore.points[0].x + 0.01f);
    EXPECT_EQ(frame_.messages.size(), messages);
}

TEST_F(ViewFaultsTest, ALineWhoseRecomputationFailsStaysAsItWas) {
    Open(Uniform(2));
    CFailingLine failing({1.0f, 1.0f});
    failing.SetPoints({{1.0f, 1.0f}, {1.5f, 1.0f}, {2.0f, 1.0f}});
    failing.BoundingBoxWithMinimumSize();
    const LineState before = StateOf(failing);
    EXPECT_NO_THROW(view_->RecomputeLine(failing, {1.0f, 1.0f}));
    ExpectSame(StateOf(failing), before, "failing line");
    EXPECT_TRUE(failing.NeedsRecompute());
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_EQ(frame_.messages.back(), "Recomputing the line failed: out of memory.");
}

// --- a field whose file changed on disk ---

TEST_F(ViewFaultsTest, AFieldCutShortOnDiskIsReportedOnceAndAfreshAfterAReload) {
    const TempDir dir;
    const std::string path = dir.File("flow.am");
    const auto source = Field(60, 40, 3, [](int i, int j, int k) {
        return Vec2{1.0f + 0.01f * static_cast<float>(i + k), 0.01f * static_cast<float>(j)};
    });
    ASSERT_TRUE(ExportAmiraMesh(*source, path, 0, 3, kDomain, nullptr));
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(doc_.OnOpenDocument(path));
    // A stream line reads the frame's data at every frame change.
    auto line = std::make_shared<CStreamLine>(Vec2{0.3f, 1.0f}, 50, 0.0f, kBlack, 0.1f);
    doc_.Objects().push_back(line);
    doc_.SetFrame(1);
    view_->CheckFieldDamage();
    EXPECT_TRUE(frame_.damaged.empty());

    // Cut short: every page of the data is gone.
    std::filesystem::resize_file(path, 64);
    doc_.SetFrame(2);
    ASSERT_TRUE(doc_.GetField()->IsDamaged());
    ASSERT_EQ(frame_.damaged.size(), 1u);
    EXPECT_EQ(frame_.damaged.front(), path);
    // Once per damage.
    doc_.SetFrame(1);
    view_->CheckFieldDamage();
    EXPECT_EQ(frame_.damaged.size(), 1u);

    // Written again whole and reloaded: a new damage is reported again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(doc_.ReloadField());
    EXPECT_FALSE(doc_.GetField()->IsDamaged());
    EXPECT_EQ(doc_.Objects().size(), 1u);
    std::filesystem::resize_file(path, 64);
    doc_.SetFrame(0);
    EXPECT_EQ(frame_.damaged.size(), 2u);
}

// --- trajectories ---

TEST_F(ViewFaultsTest, ATimeLineTrajectoryTakesAtMostTheTrajectoryBoundOfSteps) {
    // A slow swirl about the centre, with a tiny step: the particles stay in the domain for far more
    // steps than a trajectory may take.
    Open(Field(30, 20, 2, [](int i, int j, int) {
        const float x = static_cast<float>(i) / 29.0f * 3.0f - 1.5f, y = static_cast<float>(j) / 19.0f * 2.0f - 1.0f;
        return Vec2{-y, x};
    }));
    auto line = std::make_shared<CTimeLine>(Vec2{1.0f, 1.0f}, Vec2{2.0f, 1.0f}, 10, kMaxLineSteps, 1e-4f, 2.0f, kBlack);
    ASSERT_EQ(line->Params().GetInt(ParamId::numSteps), kMaxLineSteps);
    view_->BuildTimeLineTrajectory(*line);
    ASSERT_EQ(line->GetChildren().size(), 3u);
    std::size_t longest = 0;
    for (const DrawingObjectPtr& child : line->GetChildren()) {
        const auto* trail = dynamic_cast<const CSpeedLine*>(child.get());
        ASSERT_NE(trail, nullptr);
        EXPECT_LE(trail->Points().size(), static_cast<std::size_t>(kMaxTrajectorySteps));
        longest = std::max(longest, trail->Points().size());
    }
    // The bound, not the flow, ended the trails.
    EXPECT_GE(longest, static_cast<std::size_t>(kMaxTrajectorySteps) - 1);
}

}  // namespace
