// The frame-change pass on any number of threads: the same illustration, moved on from the same
// frame, comes out bit for bit the same on one thread as on two, three, four or one per core. The
// illustration holds every kind of object the pass works on: stream, path and streak lines, time
// lines with their trajectories, and vortices that are tracked and whose trajectories are rebuilt.
//
// The window is 360 x 260 pixels; the field covers [0, 3] x [0, 2].

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "FieldFixtures.h"
#include "HeadlessViewFixture.h"
#include "KelvaneView.h"
#include "PathLine.h"
#include "PolyLine.h"
#include "StreakLine.h"
#include "TimeLine.h"
#include "VortexObj.h"

namespace {

const Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr int kFrames = 12;

// Two vortices of opposite sense drifting to the right in a slow stream.
std::unique_ptr<CAmiraVectorField2D> DriftingVortices() {
    constexpr int nx = 60, ny = 40;
    auto field = std::make_unique<CAmiraVectorField2D>();
    FillSeries(*field, nx, ny, kFrames, {0.0f, 0.0f, 3.0f, 2.0f}, static_cast<float>(kFrames),
               [](int i, int j, int k) {
                   const float x = 3.0f * static_cast<float>(i) / (nx - 1);
                   const float y = 2.0f * static_cast<float>(j) / (ny - 1);
                   const float drift = 0.04f * static_cast<float>(k);
                   Vec2 v{0.2f, 0.05f * std::sin(3.0f * x)};
                   const Vec2 centres[2] = {{0.8f + drift, 1.2f}, {1.9f + drift, 0.8f}};
                   const float senses[2] = {1.0f, -1.0f};
                   for (int n = 0; n < 2; ++n) {
                       const float dx = x - centres[n].x, dy = y - centres[n].y;
                       const float g = senses[n] * 2.0f * std::exp(-(dx * dx + dy * dy) / 0.08f);
                       v.x += -dy * g;
                       v.y += dx * g;
                   }
                   return v;
               });
    return field;
}

// Every float the pass may change, of the objects and their children, in list order: the exact
// bits (a NaN equals itself).
void Collect(const CDrawingObject& object, std::vector<std::uint32_t>& out) {
    auto put = [&out](float v) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        out.push_back(bits);
    };
    out.push_back(static_cast<std::uint32_t>(object.GetType()));
    const RectF box = object.GetBoundingBox();
    for (const float v : {box.left, box.top, box.right, box.bottom, object.GetCenter().x,
                          object.GetCenter().y, object.GetRotation(), object.GetThickness()})
        put(v);
    if (const auto* line = dynamic_cast<const CPolyLine*>(&object)) {
        out.push_back(static_cast<std::uint32_t>(line->Points().size()));
        for (const Vec2 p : line->Points()) {
            put(p.x);
            put(p.y);
        }
    }
    out.push_back(static_cast<std::uint32_t>(object.GetChildren().size()));
    for (const auto& child : object.GetChildren()) Collect(*child, out);
}

class FrameChangeThreadsTest : public CHeadlessViewFixture {
protected:
    // The illustration at frame 4, each object through the pass once.
    void Build() {
        doc_.SetField(DriftingVortices());
        view_->SelectTool(TOOL_SELECT);
        doc_.SetFrame(4);
        ObjectList& objects = doc_.Objects();
        for (int n = 0; n < 4; ++n) {
            const Vec2 seed{0.3f + 0.7f * static_cast<float>(n), 0.4f + 0.35f * static_cast<float>(n)};
            objects.push_back(std::make_shared<CStreamLine>(seed, 120, 0.05f, kBlack, 0.1f));
        }
        for (int n = 0; n < 3; ++n) {
            const Vec2 seed{0.4f + 0.8f * static_cast<float>(n), 1.5f - 0.4f * static_cast<float>(n)};
            objects.push_back(std::make_shared<CPathLine>(seed, 80, 0, 0.05f, kBlack, 0.1f));
        }
        for (int n = 0; n < 2; ++n) {
            const Vec2 seed{0.1f, 0.6f + 0.8f * static_cast<float>(n)};
            objects.push_back(std::make_shared<CStreakLine>(seed, 60, 0, 0.05f, kBlack, 0.1f));
        }
        for (int n = 0; n < 2; ++n) {
            const float x = 0.6f + 1.2f * static_cast<float>(n);
            auto line = std::make_shared<CTimeLine>(Vec2{x, 0.3f}, Vec2{x, 1.7f}, 30, 20, 0.1f, 2.0f, kBlack);
            line->Params().SetBool(ParamId::showTrajectory, true);
            objects.push_back(line);
        }
        const std::size_t lines = objects.size();
        for (const Vec2 core : {Vec2{0.96f, 1.2f}, Vec2{2.06f, 0.8f}}) view_->PlaceVortex(core);
        ASSERT_EQ(objects.size(), lines + 2);
        for (std::size_t i = lines; i < objects.size(); ++i) {
            auto& vortex = dynamic_cast<CVortexObj&>(*objects[i]);
            vortex.SetShowTrajectory(true);
            view_->BuildVortexTrajectory(vortex);
        }
        if (!view_->GetAutoUpdateTrajectory()) view_->ToggleAutoUpdateTrajectory();
        view_->FrameChangePass();
        pristine_ = objects;
    }

    // The illustration moved on from frame 4 to frame 7 one frame at a time on `threads` threads.
    std::vector<std::uint32_t> MovedOn(unsigned threads) {
        ObjectList& objects = doc_.Objects();
        objects.clear();
        for (const DrawingObjectPtr& object : pristine_) objects.push_back(object->Clone());
        doc_.GetField()->SetCurrentFrame(4);
        view_->SetFrameChangeThreads(threads);
        for (unsigned frame = 5; frame <= 7; ++frame) {
            doc_.GetField()->SetCurrentFrame(frame);
            view_->FrameChangePass();
        }
        view_->SetFrameChangeThreads(0);
        std::vector<std::uint32_t> state;
        for (const DrawingObjectPtr& object : objects) Collect(*object, state);
        return state;
    }

    ObjectList pristine_;
};

TEST_F(FrameChangeThreadsTest, EveryThreadCountGivesTheObjectsOfOneThread) {
    Build();
    const std::vector<std::uint32_t> serial = MovedOn(1);
    // The pass did move the objects on, so an unchanged list cannot pass for an equal one.
    std::vector<std::uint32_t> before;
    for (const DrawingObjectPtr& object : pristine_) Collect(*object, before);
    ASSERT_NE(serial, before);
    std::size_t vortices = 0, trajectories = 0;
    for (const DrawingObjectPtr& object : doc_.Objects()) {
        if (object->GetType() != OT_VORTEX) continue;
        ++vortices;
        if (!object->GetChildren().empty()) ++trajectories;
    }
    EXPECT_EQ(vortices, 2u);  // both were followed, not lost
    EXPECT_GT(trajectories, 0u);
    for (const unsigned threads : {2u, 3u, 4u, 0u}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(MovedOn(threads), serial);
    }
}

}  // namespace
