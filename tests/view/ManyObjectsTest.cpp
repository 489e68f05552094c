// Many objects at once in the interactive view, driven through its handlers in a headless context:
// the rake (its seeds and preview, lines equal to those the single-line tools place at the same
// seeds, one undo step), the fill with evenly spaced stream lines (the field-level fill at the view's
// separation and region, lines pinned to their frame that keep their points over frame changes and
// through a saved illustration, the spacing), and marking every vortex (one fitted vortex per core
// above the threshold, cores that carry a vortex skipped, one undo step, tracked afterwards).
//
// The window is 360 x 260 pixels; fields cover [0, 3] x [0, 2] on a 60 x 40 grid, shown in a
// 300 x 200 viewport (100 pixels per unit).

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EvenSpacing.h"
#include "FakeMainFrame.h"
#include "FieldFixtures.h"
#include "HeadlessViewFixture.h"
#include "KelvaneView.h"
#include "Screenshot.h"
#include "SvgScale.h"
#include "SvgWriter.h"
#include "ValueLimits.h"
#include "ViewMetrics.h"
#include "VortexCores.h"
#include "VortexObj.h"

namespace {

const DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};

// A Gaussian (Lamb-Oseen) vortex: vorticity sign x peak x exp(-r^2 / sigma^2) about c.
struct Swirl {
    Vec2 c;
    float peak = 120.0f;
    float sign = 1.0f;
    float sigma = 0.2f;

    Vec2 Velocity(Vec2 p) const {
        const float x = p.x - c.x, y = p.y - c.y;
        const float r2 = x * x + y * y, s2 = sigma * sigma;
        const float f = r2 < 1e-10f ? peak / 2.0f : peak * s2 / (2.0f * r2) * (1.0f - std::exp(-r2 / s2));
        return {-sign * y * f, sign * x * f};
    }
};

// nt frames of a flow given per frame as a function of the domain point, on 60 x 40 nodes.
std::unique_ptr<CAmiraVectorField2D> Flow(int nt, const std::function<Vec2(Vec2, int)>& fn) {
    auto field = std::make_unique<CAmiraVectorField2D>();
    constexpr int nx = 60, ny = 40;
    const float dx = (kDomain.xmax - kDomain.xmin) / static_cast<float>(nx - 1);
    const float dy = (kDomain.ymax - kDomain.ymin) / static_cast<float>(ny - 1);
    FillSeries(*field, nx, ny, nt, kDomain, static_cast<float>(nt), [&](int i, int j, int k) {
        return fn({kDomain.xmin + static_cast<float>(i) * dx, kDomain.ymin + static_cast<float>(j) * dy}, k);
    });
    return field;
}

// A drift to +x past a vortex that swings from frame to frame: lines of every kind differ.
std::unique_ptr<CAmiraVectorField2D> DriftPastAVortex(int nt) {
    return Flow(nt, [](Vec2 p, int k) {
        const Swirl swirl{{1.5f, 1.0f + 0.1f * static_cast<float>(k)}, 40.0f};
        const Vec2 v = swirl.Velocity(p);
        return Vec2{v.x + 1.0f, v.y + 0.2f * static_cast<float>(k)};
    });
}

// Two strong vortices of opposite sense and a weak one (under a quarter of the strongest's peak);
// the clockwise one moves 0.1 to the right each frame.
std::vector<Swirl> ThreeSwirls(int k) {
    return {{{0.8f, 1.0f}, 120.0f, 1.0f},
            {{2.0f + 0.1f * static_cast<float>(k), 0.9f}, 150.0f, -1.0f},
            {{1.5f, 1.7f}, 35.0f, 1.0f}};
}

std::unique_ptr<CAmiraVectorField2D> SwirlsFlow(int nt) {
    return Flow(nt, [](Vec2 p, int k) {
        Vec2 v{0.0f, 0.0f};
        for (const Swirl& s : ThreeSwirls(k)) {
            const Vec2 w = s.Velocity(p);
            v = {v.x + w.x, v.y + w.y};
        }
        return v;
    });
}

bool SamePoints(const std::vector<Vec2>& a, const std::vector<Vec2>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec2)) == 0;
}

double PointSegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double apx = static_cast<double>(p.x) - a.x, apy = static_cast<double>(p.y) - a.y;
    const double ab2 = abx * abx + aby * aby;
    const double t = ab2 > 0.0 ? std::clamp((apx * abx + apy * aby) / ab2, 0.0, 1.0) : 0.0;
    return std::hypot(apx - t * abx, apy - t * aby);
}

// The least distance from p to a segment of the lines, but line `skip`.
double DistanceToLines(Vec2 p, const std::vector<std::vector<Vec2>>& lines, std::size_t skip) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n == skip) continue;
        for (std::size_t k = 0; k + 1 < lines[n].size(); ++k)
            best = std::min(best, PointSegmentDistance(p, lines[n][k], lines[n][k + 1]));
    }
    return best;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ManyObjectsTest : public CHeadlessViewFixture {
protected:
    void Open(std::unique_ptr<CAmiraVectorField2D> field) {
        doc_.SetField(std::move(field));
        ASSERT_EQ(view_->GetScaleX(), 100.0f);
        ASSERT_EQ(view_->GetScaleY(), 100.0f);
        doc_.History().Clear();
    }

    void MoveTo(Vec2 p, int flags = IF_NONE) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnMouseMove(x, y, flags);
    }
    void Press(Vec2 p) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnLButtonDown(x, y, IF_LBUTTON);
    }
    void Release(Vec2 p) {
        int x = 0, y = 0;
        Pixel(p, &x, &y);
        view_->OnLButtonUp(x, y, IF_NONE);
    }
    void Click(Vec2 p) {
        MoveTo(p);
        Press(p);
        Release(p);
    }
    // A drag in several moves, as a hand makes it.
    void Drag(Vec2 from, Vec2 to) {
        MoveTo(from);
        Press(from);
        for (int k = 1; k <= 4; ++k) {
            const float t = static_cast<float>(k) / 4.0f;
            MoveTo({from.x + t * (to.x - from.x), from.y + t * (to.y - from.y)}, IF_LBUTTON);
        }
        Release(to);
    }

    std::string Svg() const { return WriteSvgDocument(doc_, GetSvgScale(kClientWidth, doc_)); }
    ObjectList& Objects() { return doc_.Objects(); }
    std::vector<DrawingObjectPtr> Selected() const {
        std::vector<DrawingObjectPtr> objects;
        for (const SelectionPtr& s : view_->GetSelection()) objects.push_back(s->GetObject());
        return objects;
    }
    // The objects after the first `from` of the list.
    std::vector<DrawingObjectPtr> From(std::size_t from) const {
        return {doc_.Objects().begin() + static_cast<std::ptrdiff_t>(from), doc_.Objects().end()};
    }
    CStreamLine& LineAt(std::size_t i) {
        auto* line = dynamic_cast<CStreamLine*>(Objects().at(i).get());
        if (line == nullptr) throw std::runtime_error("object " + std::to_string(i) + " is no line");
        return *line;
    }
    const CVortexObj& VortexAt(std::size_t i) {
        auto* vortex = dynamic_cast<CVortexObj*>(Objects().at(i).get());
        if (vortex == nullptr) throw std::runtime_error("object " + std::to_string(i) + " is no vortex");
        return *vortex;
    }
    // The cores FindVortexCores lists with the view's own fields, region and threshold.
    std::vector<VortexCore> ViewCores() {
        EXPECT_TRUE(view_->EnsureVorticityFields());
        const CAmiraVectorField2D& field = *doc_.GetField();
        const CVectorField2D velocity = field.GetFrameField(field.GetCurrentFrame());
        return FindVortexCores(*view_->GetVorticityField(), *view_->GetVorticityMagnitudeField(),
                               view_->GetVisibleRegion(), view_->GetVortexThreshold(), &velocity);
    }
};

// What the view shows now, read from its viewport.
std::vector<unsigned char> Shown(CKelvaneView& view) {
    view.Paint();
    std::vector<unsigned char> bgra;
    int w = 0, h = 0;
    EXPECT_TRUE(view.CapturePixels(bgra, w, h));
    return bgra;
}

// --- the rake ---

TEST(RakeSeedPoints, BothEndsAndEvenlyBetweenOrTheMiddleForOne) {
    const Vec2 a{0.25f, 1.5f}, b{2.75f, 0.5f};
    const struct {
        int count;
        std::vector<Vec2> seeds;
    } cases[] = {
        {1, {{1.5f, 1.0f}}},
        {0, {{1.5f, 1.0f}}},
        {2, {a, b}},
        {3, {a, {1.5f, 1.0f}, b}},
        {5, {a, {0.875f, 1.25f}, {1.5f, 1.0f}, {2.125f, 0.75f}, b}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<Vec2> seeds = RakeSeedPoints(a, b, c.count);
        ASSERT_EQ(seeds.size(), c.seeds.size());
        for (std::size_t i = 0; i < seeds.size(); ++i) {
            EXPECT_FLOAT_EQ(seeds[i].x, c.seeds[i].x) << i;
            EXPECT_FLOAT_EQ(seeds[i].y, c.seeds[i].y) << i;
        }
    }
    // The far end exactly, where rounding along the way would miss it.
    const std::vector<Vec2> many = RakeSeedPoints({0.1f, 0.3f}, {2.9f, 1.7f}, 7);
    EXPECT_EQ(many.front().x, 0.1f);
    EXPECT_EQ(many.back().x, 2.9f);
    EXPECT_EQ(many.back().y, 1.7f);
}

TEST_F(ManyObjectsTest, TheRakeIsTheGallerysLastItemAndItsSettingsAreHeldToTheirBounds) {
    ASSERT_FALSE(FlowToolItems().empty());
    EXPECT_EQ(FlowToolItems().back(), (std::pair<int, std::string>{TOOL_RAKE, "Rake"}));
    // The tools before it keep their places in the gallery.
    EXPECT_EQ(FlowToolItems().size(), 10u);
    EXPECT_EQ(FlowToolItems()[8].first, TOOL_ELLIPSE);
    // No object type: no line setting or line key reaches its preview as a line's.
    EXPECT_FALSE(IsCharacteristicCurve(TOOL_RAKE));

    EXPECT_EQ(view_->GetRakeCount(), 10);
    const struct {
        int given, held;
    } counts[] = {{0, 1},
                  {-7, 1},
                  {1, 1},
                  {37, 37},
                  {kMaxRakeLines, kMaxRakeLines},
                  {kMaxRakeLines + 1, kMaxRakeLines},
                  {INT_MAX, kMaxRakeLines},
                  {INT_MIN, 1}};
    for (const auto& c : counts) {
        view_->SetRakeCount(c.given);
        EXPECT_EQ(view_->GetRakeCount(), c.held) << c.given;
    }

    EXPECT_EQ(view_->GetRakeKind(), TOOL_STREAM_LINE);
    const std::vector<std::pair<int, std::string>> kinds = {
        {TOOL_STREAM_LINE, "Stream line"}, {TOOL_PATH_LINE, "Path line"}, {TOOL_STREAK_LINE, "Streak line"}};
    EXPECT_EQ(RakeKindItems(), kinds);
    for (const auto& [code, name] : kinds) {
        view_->SetRakeKind(code);
        EXPECT_EQ(view_->GetRakeKind(), code) << name;
    }
    for (const int refused :
         {int{TOOL_TIME_LINE}, int{TOOL_VORTEX}, int{TOOL_SELECT}, int{TOOL_RAKE}, int{TOOL_RECTANGLE}, 3}) {
        view_->SetRakeKind(refused);
        EXPECT_EQ(view_->GetRakeKind(), TOOL_STREAK_LINE) << refused;
    }
}

TEST_F(ManyObjectsTest, TheRakesPreviewShowsTheSegmentsSeedsButNoScreenshotDoes) {
    Open(DriftPastAVortex(2));
    view_->SetRakeCount(6);
    view_->SelectTool(TOOL_RAKE);
    const DrawingObjectPtr& preview = view_->GetObjectUnderConstruction();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->GetType(), OT_POLY_LINE);
    auto seeds = [&] {
        return dynamic_cast<const CPolyLine&>(*view_->GetObjectUnderConstruction()).Points();
    };
    // Hovering: where a rake would start.
    const Vec2 a = Snap({0.5f, 0.4f}), b = Snap({0.9f, 1.6f});
    MoveTo(a);
    EXPECT_EQ(seeds(), std::vector<Vec2>{a});
    view_->SelectTool(TOOL_SELECT);
    const std::vector<unsigned char> without = Shown(*view_);
    const TempDir dir;
    std::string error;
    ASSERT_TRUE(SaveScreenshot(*view_, dir.File("without.png"), &error)) << error;

    view_->SelectTool(TOOL_RAKE);
    MoveTo(a);
    Press(a);
    const Vec2 half = Snap({0.7f, 1.0f});
    MoveTo(half, IF_LBUTTON);
    EXPECT_EQ(seeds(), RakeSeedPoints(a, half, 6));
    MoveTo(b, IF_LBUTTON);
    EXPECT_EQ(seeds(), RakeSeedPoints(a, b, 6));
    // On screen the segment and its seeds are drawn; a screenshot leaves them out.
    EXPECT_NE(Shown(*view_), without);
    ASSERT_TRUE(SaveScreenshot(*view_, dir.File("dragging.png"), &error)) << error;
    EXPECT_TRUE(FileBytes(dir.File("dragging.png")) == FileBytes(dir.File("without.png")))
        << "the screenshot shows the rake";
    EXPECT_NE(Shown(*view_), without);
    Release(b);
    EXPECT_EQ(Objects().size(), 6u);
    // After the release it shows the pointer's place again.
    EXPECT_EQ(seeds().size(), 1u);
}

class RakeKindTest : public ManyObjectsTest, public ::testing::WithParamInterface<int> {};

// The rake's lines are the lines the single-line tool places at the same seeds with the same
// settings, and the rake is one step that undo takes back and redo does again.
TEST_P(RakeKindTest, PlacesTheLinesTheLineToolPlacesAtItsSeedsAsOneStep) {
    const int kind = GetParam();
    Open(DriftPastAVortex(4));
    // Settings away from their defaults, and a frame other than the first.
    view_->SetStreamlineLength(70);
    view_->SetStepLength(0.25f);
    view_->SetColor(200, 40, 10);
    view_->SetArrowSize(9.0f);
    if (kind == TOOL_STREAK_LINE) view_->ToggleStreakAsParticles();
    if (kind == TOOL_PATH_LINE) view_->OnKeyDown(VK_KEY_SPACE, IF_NONE);
    doc_.SetFrame(1);
    // Something there already, which the rake leaves alone.
    view_->SelectTool(TOOL_RECTANGLE);
    Drag({2.4f, 0.2f}, {2.8f, 0.5f});
    doc_.History().Clear();
    ASSERT_EQ(Objects().size(), 1u);
    const ObjectList listBefore = Objects();
    const std::string before = Svg();

    view_->SetRakeCount(4);
    view_->SetRakeKind(kind);
    view_->SelectTool(TOOL_RAKE);
    const Vec2 a = Snap({0.3f, 0.3f}), b = Snap({0.5f, 1.7f});
    Drag(a, b);
    ASSERT_EQ(Objects().size(), 5u);
    const std::vector<DrawingObjectPtr> raked = From(1);
    const std::vector<Vec2> seeds = RakeSeedPoints(a, b, 4);
    for (std::size_t i = 0; i < raked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(raked[i]->GetType(), kind);
        const auto& line = dynamic_cast<const CStreamLine&>(*raked[i]);
        EXPECT_EQ(line.GetOrigin(), seeds[i]);
        EXPECT_GT(line.Points().size(), 10u);
        EXPECT_EQ(line.Params().GetInt(ParamId::numSteps), 70);
        EXPECT_EQ(line.Params().GetInt(ParamId::numArrows), 5);
        EXPECT_EQ(line.GetDrawColor(), (Color4{200.0f / 255.0f, 40.0f / 255.0f, 10.0f / 255.0f, 1.0f}));
    }
    // All of them selected, their tab shown.
    EXPECT_EQ(Selected(), raked);
    ASSERT_FALSE(frame_.tabs.empty());
    EXPECT_EQ(frame_.tabs.back().what, "show");
    EXPECT_EQ(frame_.tabs.back().objectType, kind);
    // One step, named after what it made.
    EXPECT_EQ(doc_.History().Size(), 1u);
    const std::string name = ObjectTypeName(kind);
    EXPECT_EQ(view_->UndoText(), "Undo Rake of 4 " + name + "s");
    EXPECT_TRUE(doc_.IsModified());
    const std::string after = Svg();

    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before) << "undo left lines behind";
    EXPECT_EQ(Objects(), listBefore);
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after);
    EXPECT_EQ(From(1), raked) << "redo brought other objects";
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before);

    // The line tool, a line at each seed.
    view_->SelectTool(kind);
    for (const Vec2& seed : seeds) view_->PlaceLine(seed);
    ASSERT_EQ(Objects().size(), 5u);
    EXPECT_TRUE(Svg() == after) << "the rake's lines are not the tool's";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RakeKindTest,
                         ::testing::Values(TOOL_STREAM_LINE, TOOL_PATH_LINE, TOOL_STREAK_LINE),
                         [](const ::testing::TestParamInfo<int>& kind) {
                             return kind.param == TOOL_STREAM_LINE ? std::string("StreamLine")
                                    : kind.param == TOOL_PATH_LINE ? std::string("PathLine")
                                                                   : std::string("StreakLine");
                         });

TEST_F(ManyObjectsTest, PlacingALineAtAPointIsTheLineToolsClickThere) {
    Open(DriftPastAVortex(3));
    view_->SetStreamlineLength(50);
    for (const int tool : {TOOL_STREAM_LINE, TOOL_PATH_LINE, TOOL_STREAK_LINE}) {
        SCOPED_TRACE(tool);
        Objects().clear();
        doc_.History().Clear();
        view_->SelectTool(tool);
        const Vec2 p{0.7f, 1.3f};
        Click(p);
        ASSERT_EQ(Objects().size(), 1u);
        const std::string clicked = Svg();
        ASSERT_TRUE(view_->Undo());
        view_->PlaceLine(Snap(p));
        ASSERT_EQ(Objects().size(), 1u);
        EXPECT_TRUE(Svg() == clicked);
        EXPECT_EQ(view_->UndoText(), "Undo Add " + ObjectTypeName(tool));
    }
    // Other tools place no line.
    Objects().clear();
    for (const int tool : {TOOL_SELECT, TOOL_VORTEX, TOOL_TIME_LINE, TOOL_RECTANGLE, TOOL_RAKE}) {
        view_->SelectTool(tool);
        view_->PlaceLine({1.0f, 1.0f});
        EXPECT_TRUE(Objects().empty()) << tool;
    }
}

TEST_F(ManyObjectsTest, ARakeOfOneSeedsTheMiddleAClickSeedsNothingAndTheEdgeHoldsTheSegment) {
    Open(DriftPastAVortex(2));
    view_->SelectTool(TOOL_RAKE);
    view_->SetRakeCount(1);
    const Vec2 a = Snap({0.4f, 0.4f}), b = Snap({0.8f, 1.2f});
    Drag(a, b);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(LineAt(0).GetOrigin(), RakeSeedPoints(a, b, 1).front());
    EXPECT_EQ(view_->UndoText(), "Undo Rake of 1 Stream line");

    // A click: no segment, no lines, no step, and the status bar says how. (The new line's tracker
    // would take a press inside its box.)
    view_->ClearSelection();
    const std::size_t steps = doc_.History().Size();
    view_->SetRakeCount(5);
    frame_.messages.clear();
    Click({1.5f, 1.5f});
    EXPECT_EQ(Objects().size(), 1u);
    EXPECT_EQ(doc_.History().Size(), steps);
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_NE(frame_.messages.back().find("Drag"), std::string::npos);

    // Released beyond the domain's right edge: the last seed lies on the edge.
    view_->ClearSelection();
    const Vec2 inside = Snap({2.0f, 1.0f});
    MoveTo(inside);
    Press(inside);
    MoveTo(Snap({2.9f, 1.0f}), IF_LBUTTON);
    Release({3.25f, 1.0f});
    ASSERT_EQ(Objects().size(), 6u);
    const Vec2 last = LineAt(5).GetOrigin();
    EXPECT_EQ(last.x, 3.0f);
    EXPECT_NEAR(last.y, inside.y, 1e-6f);
}

// --- a stream line pinned to its start frame ---

TEST_F(ManyObjectsTest, AStreamLinePinnedToItsStartFrameKeepsItsShapeAndIsTracedInThatFrame) {
    Open(DriftPastAVortex(3));
    view_->SetStreamlineLength(80);
    view_->SelectTool(TOOL_STREAM_LINE);
    Click({0.4f, 1.2f});
    Click({0.4f, 0.7f});
    ASSERT_EQ(Objects().size(), 2u);
    CStreamLine& pinned = LineAt(0);
    CStreamLine& follows = LineAt(1);
    CDrawingObjectParams pin;
    pin.SetInt(ParamId::objectType, OT_STREAM_LINE);
    pin.SetInt(ParamId::startFrame, 0);
    pin.SetBool(ParamId::useFixedStartFrame, true);
    view_->Select(0, false);
    view_->UpdateSelected(pin, "Pin");
    EXPECT_FALSE(pinned.NeedsRecompute());
    const std::vector<Vec2> frame0 = pinned.Points();
    ASSERT_GT(frame0.size(), 10u);
    const std::vector<Vec2> followsFrame0 = follows.Points();

    doc_.SetFrame(2);
    EXPECT_TRUE(SamePoints(pinned.Points(), frame0)) << "the pinned line changed with the frame";
    EXPECT_FALSE(SamePoints(follows.Points(), followsFrame0)) << "the frames do not differ here";
    // Marked (a longer line), it is traced again in its start frame, not in the current one.
    CDrawingObjectParams longer;
    longer.SetInt(ParamId::objectType, OT_STREAM_LINE);
    longer.SetInt(ParamId::numSteps, 120);
    view_->UpdateSelected(longer, "Stream line: Integration steps");
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 2u);
    ASSERT_GT(pinned.Points().size(), frame0.size());
    EXPECT_TRUE(std::equal(frame0.begin(), frame0.end(), pinned.Points().begin()));
    // Pinned to a frame the field does not have: traced in the current one, as the tool traces it.
    CDrawingObjectParams beyond;
    beyond.SetInt(ParamId::objectType, OT_STREAM_LINE);
    beyond.SetInt(ParamId::startFrame, 7);
    beyond.SetInt(ParamId::numSteps, 80);
    view_->UpdateSelected(beyond, "Stream line: Start frame");
    EXPECT_EQ(doc_.GetField()->GetCurrentFrame(), 2u);
    const Vec2 origin = pinned.GetOrigin();
    view_->PlaceLine(origin);
    ASSERT_EQ(Objects().size(), 3u);
    EXPECT_TRUE(SamePoints(pinned.Points(), LineAt(2).Points()));
    EXPECT_FALSE(SamePoints(pinned.Points(), frame0));
}

// --- the fill ---

TEST_F(ManyObjectsTest, TheFillIsTheEvenlySpacedFillOfTheVisibleRegionAtTheViewsSeparation) {
    Open(DriftPastAVortex(3));
    doc_.SetFrame(1);
    view_->SetArrowSize(8.0f);
    view_->SetColor(0, 0, 255);
    EXPECT_EQ(view_->GetFillSeparation(), 20.0f);
    view_->SetFillSeparation(25.0f);
    EXPECT_EQ(view_->GetFillSeparation(), 25.0f);
    // 25 pixels at 100 pixels per unit.
    EvenSpacingOptions options;
    options.separation = 0.25f;
    options.region = view_->GetVisibleRegion();
    const EvenSpacingResult expected = FillEvenlySpacedStreamLines(*doc_.GetField(), options);
    ASSERT_EQ(expected.outcome, EEvenSpacingOutcome::Filled);
    ASSERT_GT(expected.lines.size(), 5u);
    const std::string before = Svg();

    const int made = view_->FillWithStreamLines();
    ASSERT_EQ(made, static_cast<int>(expected.lines.size()));
    ASSERT_EQ(Objects().size(), expected.lines.size());
    for (std::size_t n = 0; n < expected.lines.size(); ++n) {
        SCOPED_TRACE(n);
        const CStreamLine& line = LineAt(n);
        const CDrawingObjectParams& p = line.Params();
        EXPECT_EQ(line.GetType(), OT_STREAM_LINE);
        EXPECT_EQ(line.GetOrigin(), expected.lines[n].seed);
        EXPECT_EQ(p.GetInt(ParamId::numSteps), expected.lines[n].numSteps);
        EXPECT_EQ(p.GetFloat(ParamId::stepLen), expected.stepLength);
        EXPECT_TRUE(p.GetBool(ParamId::useFixedStartFrame));
        EXPECT_EQ(p.GetInt(ParamId::startFrame), 1);
        EXPECT_TRUE(SamePoints(line.Points(), expected.lines[n].points));
        EXPECT_FALSE(line.NeedsRecompute());
        // As the stream-line tool makes a line with the current settings.
        EXPECT_EQ(line.GetDrawColor(), (Color4{0.0f, 0.0f, 1.0f, 1.0f}));
        EXPECT_FLOAT_EQ(p.GetFloat(ParamId::arrowLen), 8.0f * GetPixelSize());
        EXPECT_EQ(p.GetInt(ParamId::numArrows), 5);
        EXPECT_TRUE(p.GetBool(ParamId::showArrows));
    }
    EXPECT_EQ(Selected(), From(0));
    EXPECT_EQ(doc_.History().Size(), 1u);
    EXPECT_EQ(view_->UndoText(), "Undo Fill with stream lines");
    const std::string after = Svg();
    const ObjectList filled = Objects();
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before);
    EXPECT_TRUE(Objects().empty());
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after);
    EXPECT_EQ(Objects(), filled);
}

TEST_F(ManyObjectsTest, TheFillsLinesKeepApartAndCoverTheRegion) {
    Open(DriftPastAVortex(2));
    ASSERT_GT(view_->FillWithStreamLines(), 5);
    const float d = 0.2f;
    std::vector<std::vector<Vec2>> lines;
    for (std::size_t n = 0; n < Objects().size(); ++n) lines.push_back(LineAt(n).Points());
    // No point of a line within d/2 of another line; every point of the region a separation in from
    // its edges within 1.5 d of a line.
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t n = 0; n < lines.size(); ++n)
        for (std::size_t k = 0; k < lines[n].size(); k += 2)
            closest = std::min(closest, DistanceToLines(lines[n][k], lines, n));
    EXPECT_GE(closest, 0.5 * d * (1.0 - 1e-5));
    double farthest = 0.0;
    for (float y = kDomain.ymin + d; y <= kDomain.ymax - d; y += d / 2.0f)
        for (float x = kDomain.xmin + d; x <= kDomain.xmax - d; x += d / 2.0f)
            farthest = std::max(farthest, DistanceToLines({x, y}, lines, lines.size()));
    EXPECT_LE(farthest, 1.5 * d);
}

TEST_F(ManyObjectsTest, TheFillsLinesKeepTheirPointsOverFrameChangesAndThroughASavedIllustration) {
    Open(DriftPastAVortex(3));
    ASSERT_GT(view_->FillWithStreamLines(), 5);
    std::vector<std::vector<Vec2>> points;
    for (std::size_t n = 0; n < Objects().size(); ++n) points.push_back(LineAt(n).Points());
    // A stream line of the tool at the first line's seed follows the frame: the frames differ there.
    view_->SelectTool(TOOL_STREAM_LINE);
    view_->PlaceLine(LineAt(0).GetOrigin());
    const std::size_t tool = Objects().size() - 1;
    const std::vector<Vec2> toolFrame0 = LineAt(tool).Points();

    for (const unsigned frame : {2u, 1u}) {
        SCOPED_TRACE(frame);
        doc_.SetFrame(frame);
        for (std::size_t n = 0; n < points.size(); ++n)
            EXPECT_TRUE(SamePoints(LineAt(n).Points(), points[n])) << n;
        EXPECT_FALSE(SamePoints(LineAt(tool).Points(), toolFrame0));
    }

    const TempDir dir;
    const std::string path = dir.File("filled.svg");
    std::string error;
    const std::string saved = Svg();
    ASSERT_TRUE(SaveSvg(doc_, path, GetSvgScale(kClientWidth, doc_), &error)) << error;
    ASSERT_NE(FileBytes(path).find("useFixedStartFrame=\"1\""), std::string::npos);
    ASSERT_NE(FileBytes(path).find("startFrame=\"0\""), std::string::npos);
    ASSERT_TRUE(view_->OpenSvg(path, &error)) << error;
    ASSERT_EQ(Objects().size(), points.size() + 1);
    // Saved again as it was read: the same text, heads and all.
    EXPECT_TRUE(Svg() == saved) << "the illustration did not reload as it was";
    std::vector<std::vector<Vec2>> read;
    for (std::size_t n = 0; n < points.size(); ++n) {
        SCOPED_TRACE(n);
        const CStreamLine& line = LineAt(n);
        EXPECT_TRUE(line.Params().GetBool(ParamId::useFixedStartFrame));
        EXPECT_EQ(line.Params().GetInt(ParamId::startFrame), 0);
        EXPECT_FALSE(line.NeedsRecompute());
        ASSERT_EQ(line.Points().size(), points[n].size());
        for (std::size_t k = 0; k < points[n].size(); ++k) {
            EXPECT_NEAR(line.Points()[k].x, points[n][k].x, 1e-6f);
            EXPECT_NEAR(line.Points()[k].y, points[n][k].y, 1e-6f);
        }
        read.push_back(line.Points());
    }
    // The tool's line was saved unpinned, as before.
    EXPECT_FALSE(LineAt(tool).Params().Has(ParamId::startFrame));
    doc_.SetFrame(0);
    doc_.SetFrame(2);
    for (std::size_t n = 0; n < read.size(); ++n) EXPECT_TRUE(SamePoints(LineAt(n).Points(), read[n])) << n;
    EXPECT_TRUE(Svg() != saved) << "the tool's line did not follow the frame";
}

TEST_F(ManyObjectsTest, AFillWithoutFlowPlacesNothingAndSaysSo) {
    Open(Flow(2, [](Vec2, int) { return Vec2{0.0f, 0.0f}; }));
    frame_.messages.clear();
    EXPECT_EQ(view_->FillWithStreamLines(), 0);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(doc_.History().Size(), 0u);
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_NE(frame_.messages.back().find("no flow"), std::string::npos);
    EXPECT_FALSE(doc_.IsModified());
}

TEST_F(ManyObjectsTest, TheFillSeparationIsHeldToItsBounds) {
    const struct {
        float given, held;
    } cases[] = {{20.0f, 20.0f},
                 {0.25f, kMinFillSeparationPixels},
                 {-3.0f, kMinFillSeparationPixels},
                 {7.5f, 7.5f},
                 {1e9f, kMaxFillSeparationPixels},
                 {std::numeric_limits<float>::infinity(), kMaxFillSeparationPixels}};
    for (const auto& c : cases) {
        view_->SetFillSeparation(c.given);
        EXPECT_EQ(view_->GetFillSeparation(), c.held) << c.given;
    }
    view_->SetFillSeparation(std::nanf(""));
    EXPECT_EQ(view_->GetFillSeparation(), kMaxFillSeparationPixels);
}

// --- every vortex ---

TEST_F(ManyObjectsTest, MarkAllPlacesOneFittedVortexPerCoreAboveTheThresholdAsOneStep) {
    Open(SwirlsFlow(3));
    const std::vector<VortexCore> cores = ViewCores();
    // The two strong vortices; the weak one is below 30 % of the strongest.
    ASSERT_EQ(cores.size(), 2u);
    const std::string before = Svg();

    ASSERT_EQ(view_->MarkAllVortices(), 2);
    ASSERT_EQ(Objects().size(), 2u);
    for (std::size_t k = 0; k < cores.size(); ++k) {
        SCOPED_TRACE(k);
        const CVortexObj& vortex = VortexAt(k);
        EXPECT_EQ(vortex.GetType(), OT_VORTEX);
        EXPECT_EQ(vortex.GetCenter(), cores[k].centre);
        EXPECT_FLOAT_EQ(vortex.Params().GetFloat(ParamId::width), 2.0f * cores[k].r1);
        EXPECT_FLOAT_EQ(vortex.Params().GetFloat(ParamId::height), 2.0f * cores[k].r2);
        EXPECT_EQ(vortex.Params().GetInt(ParamId::rotationDir),
                  cores[k].sense > 0 ? VR_INCREASING_ANGLE : VR_DECREASING_ANGLE);
    }
    EXPECT_EQ(Selected(), From(0));
    EXPECT_EQ(view_->UndoText(), "Undo Mark all vortices");
    EXPECT_EQ(doc_.History().Size(), 1u);
    const std::string after = Svg();

    // Each is the vortex the vortex tool places with a click on its core.
    for (const VortexCore& core : cores) view_->PlaceVortex(core.centre);
    ASSERT_EQ(Objects().size(), 4u);
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const CVortexObj& marked = VortexAt(k);
        const CVortexObj& clicked = VortexAt(k + 2);
        EXPECT_NEAR(marked.GetCenter().x, clicked.GetCenter().x, 1e-4f);
        EXPECT_NEAR(marked.GetCenter().y, clicked.GetCenter().y, 1e-4f);
        for (const ParamId id : {ParamId::width, ParamId::height, ParamId::rotAngle, ParamId::numRevolutions})
            EXPECT_NEAR(marked.Params().GetFloat(id), clicked.Params().GetFloat(id), 1e-3f);
        for (const ParamId id :
             {ParamId::vortexStyle, ParamId::rotationDir, ParamId::numArrows, ParamId::appearance})
            EXPECT_EQ(marked.Params().GetInt(id), clicked.Params().GetInt(id));
    }
    ASSERT_TRUE(view_->Undo());
    ASSERT_TRUE(view_->Undo());
    ASSERT_TRUE(Svg() == after);
    ASSERT_TRUE(view_->Undo());
    EXPECT_TRUE(Svg() == before);
    EXPECT_TRUE(Objects().empty());
    ASSERT_TRUE(view_->Redo());
    EXPECT_TRUE(Svg() == after);

    // A lower threshold takes the weak vortex too, and only it is new.
    view_->SetVortexThreshold("10%");
    ASSERT_EQ(ViewCores().size(), 3u);
    ASSERT_EQ(view_->MarkAllVortices(), 1);
    EXPECT_NEAR(VortexAt(2).GetCenter().x, 1.5f, 0.06f);
    EXPECT_NEAR(VortexAt(2).GetCenter().y, 1.7f, 0.06f);
}

TEST_F(ManyObjectsTest, MarkAllSkipsCoresThatCarryAVortexAndTheNewOnesAreTracked) {
    Open(SwirlsFlow(3));
    const std::vector<VortexCore> cores = ViewCores();
    ASSERT_EQ(cores.size(), 2u);
    // The steady vortex and the one that moves (the clockwise one).
    const VortexCore steady = cores[0].sense > 0 ? cores[0] : cores[1];
    const VortexCore moving = cores[0].sense > 0 ? cores[1] : cores[0];
    ASSERT_LT(moving.sense, 0);
    // A vortex placed by hand a little off the steady core, and a small one near the moving core:
    // both carry a vortex, the first inside its ellipse, the second within two cells of the centre.
    view_->PlaceVortex({steady.centre.x + 0.03f, steady.centre.y - 0.02f});
    const float cell = 3.0f / 59.0f;
    Objects().push_back(std::make_shared<CVortexObj>(Vec2{moving.centre.x + 1.5f * cell, moving.centre.y},
                                                     0.01f, 0.01f, 0.05f, 0.3f, Color4{0, 0, 0, 1}, 1.5f,
                                                     VS_ELLIPTIC, VR_DECREASING_ANGLE));
    doc_.History().Clear();
    frame_.messages.clear();
    EXPECT_EQ(view_->MarkAllVortices(), 0);
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_EQ(doc_.History().Size(), 0u) << "a step that changed nothing";
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_NE(frame_.messages.back().find("already"), std::string::npos);

    // The small one moved three cells away: its core is free again.
    Objects().pop_back();
    Objects().push_back(std::make_shared<CVortexObj>(Vec2{moving.centre.x + 3.0f * cell, moving.centre.y},
                                                     0.01f, 0.01f, 0.05f, 0.3f, Color4{0, 0, 0, 1}, 1.5f,
                                                     VS_ELLIPTIC, VR_DECREASING_ANGLE));
    ASSERT_EQ(view_->MarkAllVortices(), 1);
    ASSERT_EQ(Objects().size(), 3u);
    const DrawingObjectPtr marked = Objects().back();
    EXPECT_EQ(marked->GetCenter(), moving.centre);
    EXPECT_EQ(Selected(), From(2));
    // Again: nothing left to mark.
    EXPECT_EQ(view_->MarkAllVortices(), 0);
    EXPECT_EQ(Objects().size(), 3u);

    // A normal vortex: the frame change follows its core, 0.1 to the right per frame (to within a
    // grid cell: the search ascends the unsmoothed vorticity).
    const float x0 = marked->GetCenter().x;
    doc_.SetFrame(1);
    doc_.SetFrame(2);
    ASSERT_NE(std::find(Objects().begin(), Objects().end(), marked), Objects().end())
        << "the vortex was lost";
    EXPECT_NEAR(marked->GetCenter().x, x0 + 0.2f, cell);
}

TEST_F(ManyObjectsTest, MarkAllWithoutAVortexSaysSo) {
    Open(Flow(2, [](Vec2, int) { return Vec2{1.0f, 0.0f}; }));
    frame_.messages.clear();
    EXPECT_EQ(view_->MarkAllVortices(), 0);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(doc_.History().Size(), 0u);
    ASSERT_EQ(frame_.messages.size(), 1u);
    EXPECT_FALSE(doc_.IsModified());
}

}  // namespace
