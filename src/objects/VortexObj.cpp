#include "VortexObj.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "ValueLimits.h"

namespace {

// 2 pi / 70, the angle between neighbouring points of a ring or spiral.
constexpr float kAngleStep = 0.08975979f;
constexpr float kPi = 3.1415927f;

bool IsSpiral(int style) { return style == VS_CLOCKWISE_SPIRAL || style == VS_COUNTER_CLOCKWISE_SPIRAL; }

// The arm's ramps by style: constant for the ring; a spiral narrows towards its end and fades
// towards the centre (style 1, which ends there) or towards the rim (style 2, which starts there).
bool SpeedLineStyleOf(int style, std::uint32_t* value) {
    switch (style) {
        case VS_ELLIPTIC:
            *value = SLS_CONSTANT_ALPHA | SLS_CONSTANT_THICKNESS;
            return true;
        case VS_CLOCKWISE_SPIRAL:
            *value = SLS_DECREASING_ALPHA | SLS_DECREASING_THICKNESS;
            return true;
        case VS_COUNTER_CLOCKWISE_SPIRAL:
            *value = SLS_INCREASING_ALPHA | SLS_DECREASING_THICKNESS;
            return true;
        default:
            return false;
    }
}

}  // namespace

float VortexSpiralLength(float turns) {
    if (!(turns > 0.0f)) return 0.0f;
    return std::min(turns, kMaxVortexRevolutions) * static_cast<float>(kVortexPointsPerTurn);
}

std::vector<Vec2> VortexRingPoints(Vec2 c, float width, float height, float degrees) {
    std::vector<Vec2> points;
    points.reserve(kVortexPointsPerTurn + 2);
    for (int i = 0; i < kVortexPointsPerTurn; ++i)
        points.push_back(EllipseRimPoint(c, width / 2.0f, height / 2.0f, degrees, i));
    // The band's ends get their direction from their neighbours; repeating the start closes it smoothly.
    points.push_back(points[0]);
    points.push_back(points[1]);
    return points;
}

std::vector<Vec2> VortexSpiralPoints(Vec2 c, float width, float height, float degrees, float turns, int style,
                                     float phase) {
    std::vector<Vec2> points;
    const float n = VortexSpiralLength(turns);
    const int count = static_cast<int>(n);
    if (count < 1) return points;
    points.reserve(count);
    const bool shrinking = style == VS_COUNTER_CLOCKWISE_SPIRAL;
    float sx = width / 2.0f / n;
    float sy = height / 2.0f / n;
    float rx = 0.0f;
    float ry = 0.0f;
    if (shrinking) {
        rx = width / 2.0f;
        ry = height / 2.0f;
        sx = -sx;
        sy = -sy;
    }
    for (int i = 0; i < count; ++i) {
        const float a = static_cast<float>(i) * kAngleStep + phase;
        points.push_back(RotateAbout({c.x + rx * std::cos(a), c.y + ry * std::sin(a)}, c, degrees));
        // The radius step grows (or shrinks) linearly, so the radius goes with the square of the angle.
        const float t = 2.0f * static_cast<float>(i) / n;
        const float f = shrinking ? 2.0f - t : t;
        rx += f * sx;
        ry += f * sy;
    }
    return points;
}

Vec2 TrajectoryRimOffset(const std::vector<Vec2>& points, float rim) {
    const std::size_t n = points.size();
    const double m = std::max(1.0, 0.2 * static_cast<double>(n));
    double sx = 0.0;
    double sy = 0.0;
    // The first steps may repeat the centre; sum on until they move, but only over the line's start.
    for (std::size_t i = 1; i < n; ++i) {
        sx += static_cast<double>(points[i].x) - points[i - 1].x;
        sy += static_cast<double>(points[i].y) - points[i - 1].y;
        if (std::hypot(sx, sy) > 1e-10 || static_cast<double>(i + 1) >= m) break;
    }
    const double vx = sx / m;
    const double vy = sy / m;
    const double len = std::hypot(vx, vy);
    if (!std::isfinite(len)) return {};
    if (!(len > 0.0) || !std::isfinite(rim) || !(len < rim))
        return {static_cast<float>(vx), static_cast<float>(vy)};
    // Adding half of the offset to itself k times gives (1 + k / 2) times the offset: take the
    // smallest k that reaches the rim at once instead of adding halves one by one, which for a
    // tiny offset would take practically forever.
    double k = std::ceil(2.0 * (static_cast<double>(rim) / len - 1.0));
    Vec2 v{};
    // Rounding to float may leave the offset a hair short of the rim: add a half more, or for a
    // tiny offset, whose halves vanish in the rounding, a millionth of the count.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const double scale = 1.0 + k / 2.0;
        v = {static_cast<float>(vx * scale), static_cast<float>(vy * scale)};
        if (std::hypot(v.x, v.y) >= rim) break;
        k += std::max(1.0, std::ceil(k * 1e-6));
    }
    return v;
}

std::vector<VortexArrowHead> VortexArrowHeads(const std::vector<Vec2>& q, int style, int rotationDir,
                                              int numArrows, float turns) {
    std::vector<VortexArrowHead> heads;
    const long long n = static_cast<long long>(q.size());
    const long long k = numArrows;
    if (k <= 0 || n == 0) return heads;
    const bool increasing = rotationDir != VR_DECREASING_ANGLE;
    const bool spiral = IsSpiral(style);

    long long d = 0;
    long long span = n - 1;
    if (spiral) {
        const float points = VortexSpiralLength(turns);
        d = static_cast<long long>(points * 0.125f) / 2;
        // Up to the innermost half turn (points - 35), counted from the start offset.
        span = static_cast<long long>(points - 0.5f * static_cast<float>(kVortexPointsPerTurn) -
                                      static_cast<float>(d));
    }
    // More heads than points to spread them over would pile them on one point, or for a spiral of
    // less than a half turn walk them off the arm: they go one point apart instead.
    const long long step = std::max(span / k, 1LL);

    for (long long j = 0; j < k; ++j, d += step) {
        long long f = style == VS_COUNTER_CLOCKWISE_SPIRAL ? d : n - d - 1;
        long long e = 0;
        if (!spiral) {
            e = f - 1;
            if (increasing) std::swap(e, f);
        } else if (style == VS_CLOCKWISE_SPIRAL) {
            f -= 3;
            e = f + 3;
            if (!increasing) std::swap(e, f);
        } else {
            e = f + 3;
            if (!increasing) std::swap(e, f);
        }
        // d only grows and every index moves one way with it: once a head leaves the arm, so do the rest.
        if (std::min(e, f) < 0 || std::max(e, f) >= n) break;
        const Vec2 qe = q[e];
        const Vec2 qf = q[f];
        // The tip lies against the direction, so the head points from q[f] towards q[e].
        heads.push_back({{(qe.x + qf.x) / 2.0f, (qe.y + qf.y) / 2.0f}, {qf.x - qe.x, qf.y - qe.y}});
    }
    return heads;
}

CVortexObj::CVortexObj(Vec2 center, float rx, float ry, float arrowLen, float threshold, const Color4& color,
                       float numRevolutions, int style, int rotationDir)
    : CEllipsoid(OT_VORTEX, center, rx, ry, color, false) {
    CreateArms();
    CDrawingObjectParams& params = Params();
    SetSolid(false);
    params.SetFloat(ParamId::numRevolutions, numRevolutions);
    params.SetInt(ParamId::numArrows, 2);
    params.SetInt(ParamId::trajectorySteps, 10);
    params.SetInt(ParamId::smoothness, 3);
    params.SetInt(ParamId::appearance, VA_NORMAL);
    params.SetInt(ParamId::vortexStyle, style);
    params.SetInt(ParamId::rotationDir, rotationDir);
    params.SetFloat(ParamId::arrowLen, arrowLen);
    params.SetFloat(ParamId::vortexThreshold, threshold);
    SetAutoAdjustSize(true);
    SetShowTrajectory(false);
    SetArrowColor(color);
    // Configured once the style and the turns are known, so a new symbol draws right away as it should.
    UpdateGeometry();
}

CVortexObj::CVortexObj(const CDrawingObjectParams& params)
    : CEllipsoid(OT_VORTEX, params.GetPoint(ParamId::center), params.GetFloat(ParamId::r1),
                 params.GetFloat(ParamId::r2), params.GetColor(ParamId::color),
                 params.GetBool(ParamId::IsSolid)) {
    CreateArms();
    ApplyParams(params);
    // Also when the bag was not meant for a vortex and so was not applied.
    UpdateGeometry();
}

CVortexObj::CVortexObj(CopyTag, Vec2 center, float rx, float ry, const Color4& color, bool solid)
    : CEllipsoid(OT_VORTEX, center, rx, ry, color, solid) {
    CreateArms();
}

void CVortexObj::CreateArms() {
    arm1_ = std::make_shared<CPolyLine>(GetDrawColor(), GetThickness());
    arm2_ = std::make_shared<CPolyLine>(GetDrawColor(), GetThickness());
    rebuild_ = false;
    // The symbol is made of the arms; the ellipse's own array is never drawn.
    ReleaseVertexArray();
}

void CVortexObj::SetCenter(Vec2 center) {
    const Vec2 old = GetCenter();
    const float dx = center.x - old.x;
    const float dy = center.y - old.y;
    for (const auto& child : GetChildren()) child->Translate(dx, dy);
    rebuild_ = true;
    CEllipsoid::SetCenter(center);
}

void CVortexObj::Translate(float dx, float dy) {
    const Vec2 c = GetCenter();
    SetCenter({c.x + dx, c.y + dy});
}

void CVortexObj::UpdateGeometry() {
    const CDrawingObjectParams& params = Params();
    const float thickness = GetThickness();
    const int transparentSteps =
        static_cast<int>(VortexSpiralLength(params.GetFloat(ParamId::numRevolutions)) * 0.125f);
    std::uint32_t lineStyle = 0;
    const bool knownStyle = SpeedLineStyleOf(params.GetInt(ParamId::vortexStyle), &lineStyle);
    for (const PolyLinePtr& arm : {arm1_, arm2_}) {
        arm->SetThickness(thickness);
        arm->SetColor(GetDrawColor());
        CDrawingObjectParams& armParams = arm->Params();
        armParams.SetColor(ParamId::haloColor, params.GetColor(ParamId::haloColor));
        armParams.SetInt(ParamId::transparentSteps, transparentSteps);
        armParams.SetInt(ParamId::growSteps, transparentSteps / 8);
        armParams.SetFloat(ParamId::alpha, 1.0f);
        armParams.SetFloat(ParamId::alphaMin, 0.1f);
        armParams.SetFloat(ParamId::thicknessMin, 0.75f * thickness);
        if (knownStyle) armParams.SetUInt(ParamId::speedLineStyle, lineStyle);
    }
    rebuild_ = true;
}

void CVortexObj::AfterParamsApplied() { UpdateGeometry(); }

bool CVortexObj::ShowsSecondArm() const {
    return IsSpiral(Params().GetInt(ParamId::vortexStyle)) &&
           Params().GetInt(ParamId::appearance) == VA_DOUBLE_SPIRAL;
}

void CVortexObj::AddArrowHeads(const std::vector<Vec2>& points) {
    const CDrawingObjectParams& params = Params();
    const float length = params.GetFloat(ParamId::arrowLen);
    const Color4 color = params.GetColor(ParamId::arrowColor);
    for (const VortexArrowHead& head :
         VortexArrowHeads(points, params.GetInt(ParamId::vortexStyle), params.GetInt(ParamId::rotationDir),
                          params.GetInt(ParamId::numArrows), params.GetFloat(ParamId::numRevolutions)))
        arrows_.emplace_back(head.base, head.direction, length, color);
}

void CVortexObj::RebuildShape() {
    arrows_.clear();
    const CDrawingObjectParams& params = Params();
    const Vec2 c = GetCenter();
    // A box dragged out backwards stores negative extents; mirroring the symbol would turn its sense
    // of rotation around.
    const float w = std::fabs(params.GetFloat(ParamId::width));
    const float h = std::fabs(params.GetFloat(ParamId::height));
    const float degrees = GetRotation();
    const int style = params.GetInt(ParamId::vortexStyle);
    const float turns = params.GetFloat(ParamId::numRevolutions);
    if (!IsSpiral(style)) {
        arm1_->SetPoints(VortexRingPoints(c, w, h, degrees));
        arm2_->Points().clear();
        AddArrowHeads(arm1_->Points());
        return;
    }
    arm1_->SetPoints(VortexSpiralPoints(c, w, h, degrees, turns, style, 0.0f));
    AddArrowHeads(arm1_->Points());
    if (ShowsSecondArm()) {
        arm2_->SetPoints(VortexSpiralPoints(c, w, h, degrees, turns, style, kPi));
        AddArrowHeads(arm2_->Points());
    } else {
        arm2_->Points().clear();
    }
}

void CVortexObj::Draw() {
    for (const auto& child : GetChildren()) child->Draw();
    if (rebuild_) RebuildShape();
    // The arms and heads draw with their own values, each arm with its own halo; the second pass a
    // halo asks for deepens the arms' semi-transparent parts.
    const int passes = GetHaloFlag() ? 2 : 1;
    const bool second = ShowsSecondArm();
    for (int pass = 0; pass < passes; ++pass) {
        arm1_->Draw();
        if (second) arm2_->Draw();
    }
    for (CArrow& head : arrows_) head.Draw();
}

void CVortexObj::WriteSvgElement(std::string& text, CSvgContext& context) {
    // Draw rebuilds the arms while the mark is set; the file must show the same shape.
    if (rebuild_) RebuildShape();
    // The element of a poly line, not the ellipse's.
    CDrawingObject::WriteSvgElement(text, context);
}

bool CVortexObj::WriteSvgPresentation(std::string&, CSvgContext&) {
    // The arms lie over the trajectory, which is written after this element as its child, so they
    // are written after the children (WriteSvgChildren).
    return true;
}

void CVortexObj::WriteSvgArms(std::string& text, float pixelSize) {
    const int passes = GetHaloFlag() ? 2 : 1;
    const bool second = ShowsSecondArm();
    for (int pass = 0; pass < passes; ++pass) {
        arm1_->WriteSvgBandPasses(text, pixelSize, true);
        if (second) arm2_->WriteSvgBandPasses(text, pixelSize, true);
    }
}

std::vector<Vec2> CVortexObj::WrittenPoints() const {
    const std::vector<Vec2>& first = arm1_->Points();
    std::vector<Vec2> points(first);
    if (Params().GetInt(ParamId::vortexStyle) == VS_ELLIPTIC) {
        if (!first.empty()) points.push_back(first.front());
    } else if (Params().GetInt(ParamId::appearance) != VA_NORMAL) {
        const std::vector<Vec2>& second = arm2_->Points();
        points.insert(points.end(), second.begin(), second.end());
    }
    return points;
}

void CVortexObj::KeepSavedShape(float r1, float r2, std::vector<Vec2> points) {
    hasSavedRadii_ = true;
    savedR1_ = r1;
    savedR2_ = r2;
    savedPoints_ = std::move(points);
}

void CVortexObj::WriteSvgContent(std::string& text, CSvgContext&) const {
    const CDrawingObjectParams& params = Params();
    float r1 = params.GetFloat(ParamId::width) / 2.0f;
    float r2 = params.GetFloat(ParamId::height) / 2.0f;
    if (hasSavedRadii_ && IsSavedValueOf(savedR1_, r1)) r1 = savedR1_;
    if (hasSavedRadii_ && IsSavedValueOf(savedR2_, r2)) r2 = savedR2_;
    AppendFormat(text, "r1=\"%f\"\n", static_cast<double>(r1));
    AppendFormat(text, "\t\t\t\t\t r2=\"%f\"\n", static_cast<double>(r2));
    const std::vector<Vec2> computed = WrittenPoints();
    std::string list;
    AppendSvgPointList(list, IsSavedPointListOf(savedPoints_, computed) ? savedPoints_ : computed);
    AppendSvgAttribute(text, "", "points", list);
}

void CVortexObj::WriteSvgChildren(std::string& text, CSvgContext& context) {
    // A head without a shape is neither drawn nor written.
    std::vector<CArrow*> shaped;
    std::vector<ArrowOutline> computed;
    for (CArrow& head : arrows_) {
        ArrowOutline outline;
        if (!ArrowHeadPoints(head.GetBase(), head.GetDirection(), head.GetLength(), &outline)) continue;
        shaped.push_back(&head);
        computed.push_back(outline);
    }
    const std::vector<ArrowOutline>& outlines = SavedOrComputedOutlines(savedHeads_, computed);
    // In a figure the heads' own elements lie under the trajectory, as the file orders them; copies
    // over the arms show them.
    const bool figure = context.Presentation();
    for (std::size_t i = 0; i < shaped.size(); ++i) {
        AppendArrowHeadElement(text, shaped[i]->GetSvgStyleText(context.Scale()), shaped[i]->GetLength(),
                               context.IdOf(shaped[i]), outlines[i], figure);
    }
    CEllipsoid::WriteSvgChildren(text, context);
    if (!figure) return;
    // The screen draws the trajectory first, then the arms and their heads over it.
    WriteSvgArms(text, 1.0f / context.Scale());
    for (std::size_t i = 0; i < shaped.size(); ++i)
        AppendPresentationArrowHead(text, shaped[i]->GetSvgStyleText(context.Scale()), outlines[i]);
}

bool CVortexObj::SetParam(ParamId id, const CParamValue& value) {
    if (CEllipsoid::SetParam(id, value)) return true;
    CDrawingObjectParams& params = Params();
    switch (id) {
        case ParamId::arrowColor:
            SetArrowColor(value.AsColor());
            return true;
        case ParamId::smoothness:
        case ParamId::vortexStyle:
        case ParamId::rotationDir:
        case ParamId::appearance:
            params.SetInt(id, value.AsInt());
            return true;
        case ParamId::numArrows:
            params.SetInt(id, std::clamp(value.AsInt(), 0, kMaxArrowsPerLine));
            return true;
        case ParamId::trajectorySteps:
            params.SetInt(id, std::clamp(value.AsInt(), 0, kMaxTrajectorySteps));
            return true;
        case ParamId::arrowLen:
        case ParamId::vortexThreshold:
        case ParamId::numRevolutions:
            params.SetFloat(id, value.AsFloat());
            return true;
        case ParamId::autoAdjustSize:
            SetAutoAdjustSize(value.AsBool());
            return true;
        case ParamId::showTrajectory:
            SetShowTrajectory(value.AsBool());
            return true;
        default:
            return false;
    }
}

void CVortexObj::FillParams(CDrawingObjectParams& params) const {
    CEllipsoid::FillParams(params);
    if (!GetChildren().empty()) params.SetTrajectoryParams(trajectory_.Params());
}

bool CVortexObj::ApplyParamsToChildren(const CDrawingObjectParams& params) {
    const bool all = CEllipsoid::ApplyParamsToChildren(params);
    if (all) trajectory_.Remember(params);
    return all;
}

DrawingObjectPtr CVortexObj::Clone() const {
    const CDrawingObjectParams& source = Params();
    std::shared_ptr<CVortexObj> copy(
        new CVortexObj(CopyTag{}, GetCenter(), source.GetFloat(ParamId::width) / 2.0f,
                       source.GetFloat(ParamId::height) / 2.0f, GetDrawColor(), IsSolid()));
    // Before the copy has a smoothness of its own, so the already smoothed line is not smoothed again.
    if (!GetChildren().empty()) {
        if (auto line = std::dynamic_pointer_cast<CSpeedLine>(GetChildren().front()->Clone()))
            copy->SetTrajectory(std::move(line));
    }
    CDrawingObjectParams& target = copy->Params();
    for (const ParamId id :
         {ParamId::numRevolutions, ParamId::numArrows, ParamId::trajectorySteps, ParamId::smoothness,
          ParamId::haloColor, ParamId::appearance, ParamId::vortexStyle, ParamId::rotationDir,
          ParamId::arrowLen, ParamId::vortexThreshold}) {
        if (const CParamValue* value = source.Find(id)) target.Set(id, *value);
    }
    copy->SetAutoAdjustSize(source.GetBool(ParamId::autoAdjustSize));
    copy->SetShowTrajectory(source.GetBool(ParamId::showTrajectory));
    copy->SetArrowColor(source.GetColor(ParamId::arrowColor));
    copy->SetHaloFlag(GetHaloFlag());
    // The source's settings, as a copy of its own: a trajectory the copy rebuilds looks like the one
    // the source would build, and restyling one never restyles the other.
    copy->trajectory_.CopyFrom(trajectory_);
    // The arms take the copied style and turns, so the copy looks like its source at once.
    copy->UpdateGeometry();
    return copy;
}

void CVortexObj::SetTrajectory(std::shared_ptr<CSpeedLine> line) {
    RemoveChildren();
    if (!line) return;
    line->Smooth(Params().GetInt(ParamId::smoothness));
    const float rx = Params().GetFloat(ParamId::width) / 2.0f;
    const float ry = Params().GetFloat(ParamId::height) / 2.0f;
    const Vec2 v = TrajectoryRimOffset(line->Points(), std::hypot(rx, ry));
    line->Translate(v.x, v.y);
    trajectory_.Adopt(*line);
    // Two companions a third of the offset to either side make the trail a fan of three lines.
    const Vec2 side{-v.y / 3.0f, v.x / 3.0f};
    const DrawingObjectPtr left = line->Clone();
    const DrawingObjectPtr right = line->Clone();
    left->Translate(side.x, side.y);
    right->Translate(-side.x, -side.y);
    for (const DrawingObjectPtr& child : {DrawingObjectPtr(line), left, right}) {
        AddChild(child);
        // A trajectory rebuilt while the vortex is selected belongs to the selection as the old one did.
        child->SetSelected(IsSelected());
    }
}

void CVortexObj::SetAutoAdjustSize(bool on) { Params().SetBool(ParamId::autoAdjustSize, on); }

void CVortexObj::SetShowTrajectory(bool on) {
    Params().SetBool(ParamId::showTrajectory, on);
    // The lines go; their settings stay in the trajectory parameters for the next trajectory.
    if (!on) RemoveChildren();
}

void CVortexObj::SetArrowColor(const Color4& color) {
    Params().SetColor(ParamId::arrowColor, color);
    for (CArrow& head : arrows_) head.SetColor(color);
}
