// The keeper of the illustration around a run over the frames: the run works on exact copies (they
// save to the same text as the originals, and share nothing with them), and when the keeper goes,
// the originals, the frame and the modified flag are back without a frame-change pass, so the
// illustration saves to the same text as before the run.
//
// The window is 360 x 260 pixels; the field covers [0, 3] x [0, 2] with a Gaussian vortex that
// drifts to +x and leaves the domain in the last frames, so tracking moves the vortex and then
// drops it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FieldFixtures.h"
#include "HeadlessViewFixture.h"
#include "IllustrationKeeper.h"
#include "PathLine.h"
#include "SvgWriter.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};
constexpr int kFrames = 6;
const Color4 kBlue{0.0f, 0.0f, 1.0f, 1.0f};

// The core of the vortex in frame k: from (1.9, 1) by 0.3 a frame, out of the domain from frame 4.
Vec2 Core(int k) { return {1.9f + 0.3f * static_cast<float>(k), 1.0f}; }

// A Gaussian vortex (vorticity peak x exp(-r^2 / sigma^2)) about Core(k) on a 60 x 40 grid.
std::unique_ptr<CAmiraVectorField2D> DriftingVortex() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    constexpr int nx = 60, ny = 40;
    const float dx = (kDomain.xmax - kDomain.xmin) / static_cast<float>(nx - 1);
    const float dy = (kDomain.ymax - kDomain.ymin) / static_cast<float>(ny - 1);
    FillSeries(*field, nx, ny, kFrames, kDomain, static_cast<float>(kFrames), [&](int i, int j, int k) {
        const Vec2 c = Core(k);
        const float x = kDomain.xmin + static_cast<float>(i) * dx - c.x;
        const float y = kDomain.ymin + static_cast<float>(j) * dy - c.y;
        const float r2 = x * x + y * y;
        constexpr float peak = 120.0f, s2 = 0.04f;
        const float f = r2 < 1e-10f ? peak / 2.0f : peak * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
        return Vec2{-y * f + 0.3f, x * f};
    });
    return field;
}

bool SameBag(const CDrawingObjectParams& a, const CDrawingObjectParams& b) {
    if (a.Size() != b.Size()) return false;
    for (const auto& [id, value] : a) {
        const CParamValue* other = b.Find(static_cast<ParamId>(id));
        if (other == nullptr || !(*other == value)) return false;
    }
    return true;
}

// The trajectory settings of a vortex or time line; null for other objects and before a trajectory.
const CDrawingObjectParams* TrajectorySettings(const CDrawingObject& object) {
    if (const auto* vortex = dynamic_cast<const CVortexObj*>(&object))
        return vortex->GetTrajectoryParams().get();
    if (const auto* line = dynamic_cast<const CTimeLine*>(&object)) return line->GetTrajectoryParams().get();
    return nullptr;
}

class IllustrationKeeperTest : public CHeadlessViewFixture {
protected:
    void SetUp() override {
        CHeadlessViewFixture::SetUp();
        if (HasFatalFailure()) return;
        doc_.SetField(DriftingVortex());
        // Not at the start, so that putting the frame back is seen.
        doc_.SetFrame(1);
        view_->PlaceVortex(Core(1));
        ASSERT_EQ(doc_.Objects().size(), 1u) << "no vortex was fitted";
        auto* vortex = dynamic_cast<CVortexObj*>(doc_.Objects()[0].get());
        ASSERT_NE(vortex, nullptr);
        vortex->SetShowTrajectory(true);
        view_->BuildVortexTrajectory(*vortex);
        ASSERT_FALSE(vortex->GetChildren().empty()) << "the vortex has no trajectory";

        auto stream = std::make_shared<CStreamLine>(Vec2{0.5f, 0.5f}, 40, 0.05f, kBlue, 0.1f);
        stream->Params().SetBool(ParamId::drawStippled, true);
        view_->RecomputeLine(*stream, stream->GetOrigin());
        doc_.Objects().push_back(stream);

        auto time = std::make_shared<CTimeLine>(Vec2{0.3f, 0.3f}, Vec2{0.3f, 1.7f}, 8, 4, 0.1f, 2.0f, kBlue);
        time->SetParam(ParamId::showTrajectory, CParamValue::Bool(true));
        view_->RecomputeLine(*time, time->GetOrigin());
        view_->BuildTimeLineTrajectory(*time);
        ASSERT_FALSE(time->GetChildren().empty()) << "the time line has no trajectory";
        doc_.Objects().push_back(time);

        auto path = std::make_shared<CPathLine>(Vec2{1.0f, 1.5f}, 30, 0, 0.05f, kBlue, 0.1f);
        view_->RecomputeLine(*path, path->GetOrigin());
        doc_.Objects().push_back(path);
        doc_.NotifyObjectsChanged();
    }

    std::string Svg() const { return WriteSvgDocument(doc_, GetSvgScale(kClientWidth, doc_)); }

    // Every frame from the first, the way a series steps them.
    void RunOverAllFrames() {
        view_->GotoFrame(0);
        for (int k = 1; k < kFrames; ++k) view_->NextFrame();
    }
};

TEST_F(IllustrationKeeperTest, ARunOverTheFramesLeavesTheIllustrationAsItWas) {
    doc_.SetModified(true);
    view_->Select(1, false);
    ASSERT_EQ(view_->GetSelection().size(), 1u);
    const std::string before = Svg();
    const ObjectList originals = doc_.Objects();
    {
        CIllustrationKeeper keep(*view_);
        EXPECT_TRUE(keep.IsKeeping());
        EXPECT_EQ(keep.GetKeptFrame(), 1u);
        // No tracker holds an original while the copies are worked on.
        EXPECT_TRUE(view_->GetSelection().empty());
        ASSERT_EQ(doc_.Objects().size(), originals.size());
        for (std::size_t i = 0; i < originals.size(); ++i) {
            EXPECT_NE(doc_.Objects()[i], originals[i]) << i;
            EXPECT_EQ(doc_.Objects()[i]->GetType(), originals[i]->GetType()) << i;
        }
        // The copies are the illustration: a run starts from what the user sees.
        EXPECT_EQ(Svg(), before);

        RunOverAllFrames();
        // The run did work on the objects: the vortex was tracked out of the domain and dropped.
        EXPECT_EQ(doc_.Objects().size(), originals.size() - 1);
        EXPECT_NE(Svg(), before);
        EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), static_cast<unsigned>(kFrames - 1));
    }
    EXPECT_EQ(doc_.Objects(), originals);
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 1u);
    EXPECT_EQ(Svg(), before);
    EXPECT_TRUE(doc_.IsModified());
    // The image and the vorticity are recomputed for the frame put back, and the window shows it.
    EXPECT_TRUE(doc_.IsFieldChanged());
    EXPECT_FALSE(view_->AreVorticityFieldsValid());
    ASSERT_FALSE(frame_.frames.empty());
    EXPECT_EQ(frame_.frames.back(), 1u);
    EXPECT_EQ(frame_.lastObjectCount, static_cast<int>(originals.size()));
    EXPECT_TRUE(view_->GetSelection().empty());
}

TEST_F(IllustrationKeeperTest, RestoreEndsTheKeepingEarlyAndOnce) {
    doc_.SetModified(false);
    const std::string before = Svg();
    CIllustrationKeeper keep(*view_);
    RunOverAllFrames();
    // A run that marks the document (a grown streak line, say) is forgotten with it.
    doc_.SetModified(true);
    keep.Restore();
    EXPECT_FALSE(keep.IsKeeping());
    EXPECT_EQ(Svg(), before);
    EXPECT_FALSE(doc_.IsModified());
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 1u);
    // What happens after the early restore belongs to the user and stays when the keeper goes.
    doc_.SetFrame(3);
    const std::string later = Svg();
    keep.Restore();
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 3u);
    EXPECT_EQ(Svg(), later);
}

TEST_F(IllustrationKeeperTest, ExactCopiesShareNothingWithTheirOriginals) {
    // Also a vortex whose trail was linked as a file links it: it has no trajectory settings yet.
    auto read =
        std::make_shared<CVortexObj>(Vec2{1.0f, 1.0f}, 0.2f, 0.2f, 0.05f, 0.3f, kBlue, 1.5f, VS_ELLIPTIC, 0);
    auto trail = std::make_shared<CSpeedLine>(kBlue, 2.0f, 1.0f);
    trail->SetPoints({{1.3f, 1.0f}, {1.1f, 1.0f}, {0.9f, 1.05f}});
    ASSERT_TRUE(read->AddChild(trail));
    ObjectList objects = doc_.Objects();
    objects.push_back(read);
    for (const DrawingObjectPtr& original : objects) {
        SCOPED_TRACE(ObjectTypeName(original->GetType()));
        const DrawingObjectPtr copy = CloneExactly(*original);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetParent(), nullptr);
        EXPECT_NE(&copy->Params(), &original->Params());
        ASSERT_EQ(copy->GetChildren().size(), original->GetChildren().size());
        for (std::size_t i = 0; i < copy->GetChildren().size(); ++i) {
            EXPECT_NE(copy->GetChildren()[i], original->GetChildren()[i]);
            EXPECT_EQ(copy->GetChildren()[i]->GetParent(), copy.get());
        }
        EXPECT_TRUE(SameBag(copy->Params(), original->Params()));
        // The trajectory settings are the original's, in a bag of the copy's own.
        const CDrawingObjectParams* settings = TrajectorySettings(*original);
        const CDrawingObjectParams* copied = TrajectorySettings(*copy);
        EXPECT_EQ(copied == nullptr, settings == nullptr);
        if (settings != nullptr && copied != nullptr) {
            EXPECT_NE(copied, settings);
            EXPECT_TRUE(SameBag(*copied, *settings));
        }
        // Changing the copy and its children leaves the original's element as it was.
        CSvgContext before(1.0f), after(1.0f);
        std::string originalText, changedText;
        original->WriteSvgElement(originalText, before);
        copy->Translate(0.25f, -0.125f);
        copy->SetThickness(7.0f);
        for (const DrawingObjectPtr& child : copy->GetChildren()) child->SetColor({1.0f, 0.0f, 0.0f, 1.0f});
        original->WriteSvgElement(changedText, after);
        EXPECT_EQ(changedText, originalText);
    }
}

}  // namespace
