#include "StreamLine.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ParticleIntegration.h"
#include "ValueLimits.h"

namespace {

Vec2 Minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 Plus(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }

// Puts the field's frame back however the computation ends.
class CFrameRestore {
public:
    explicit CFrameRestore(CAmiraVectorField2D& field) : field_(field), frame_(field.GetCurrentFrame()) {}
    ~CFrameRestore() { field_.SetCurrentFrame(frame_); }
    CFrameRestore(const CFrameRestore&) = delete;
    CFrameRestore& operator=(const CFrameRestore&) = delete;

private:
    CAmiraVectorField2D& field_;
    unsigned frame_;
};

// Saved heads of a line whose points and head settings are those they were kept with: each outline
// point within a fiftieth of its head's length of the computed one (the rounding of the points turns
// a head on a short step by more than the rounding itself; another head lies farther off).
bool SavedHeadsStillHold(const std::vector<ArrowOutline>& saved, const std::vector<ArrowOutline>& computed,
                         const std::vector<float>& lengths, bool unchanged) {
    constexpr float kShare = 0.02f;
    if (!unchanged || saved.empty() || saved.size() != computed.size()) return false;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const float near = kShare * std::fabs(lengths[i]) + 1e-5f;
        for (std::size_t k = 0; k < saved[i].size(); ++k) {
            if (!(std::fabs(saved[i][k].x - computed[i][k].x) <= near &&
                  std::fabs(saved[i][k].y - computed[i][k].y) <= near))
                return false;
        }
    }
    return true;
}

}  // namespace

std::vector<StreamLineArrowHead> StreamLineArrowHeads(const std::vector<Vec2>& points, int numArrows,
                                                      float arrowLen, const Color4& color) {
    std::vector<StreamLineArrowHead> heads;
    const std::size_t n = points.size();
    if (n < 8) return heads;
    if (numArrows > 1) {
        // More heads than points would make the stride 0 and the walk endless; one head per point
        // is as close as the line gets to the count asked for.
        const std::size_t stride = std::max<std::size_t>(1, n / static_cast<std::size_t>(numArrows - 1));
        for (std::size_t i = 0; i < n - 1; i += stride) {
            const Vec2 v = Minus(points[i + 1], points[i]);
            // The head sits about one point upstream of i; the second point has only the first
            // before it.
            const Vec2 base = i == 0 ? points[0] : Plus(points[i < 2 ? 0 : i - 2], v);
            heads.push_back({base, {-v.x, -v.y}, arrowLen, color});
        }
    }
    const Vec2 v = Minus(points[n - 4], points[n - 5]);
    heads.push_back({Plus(points[n - 7], v), {-v.x, -v.y}, arrowLen, color});
    return heads;
}

void ComputeAtFrame(CAmiraVectorField2D& field, int frame, const std::function<void()>& compute) {
    const CFrameRestore restore(field);
    if (frame >= 0 && static_cast<unsigned>(frame) < field.GetFrameCount())
        field.SetCurrentFrame(static_cast<unsigned>(frame));
    compute();
}

CStreamLine::CStreamLine(Vec2 seed, int numSteps, float arrowLen, const Color4& color, float stepLen)
    : CStreamLine(OT_STREAM_LINE, seed, numSteps, arrowLen, color, stepLen) {}

CStreamLine::CStreamLine(int type, Vec2 seed, int numSteps, float arrowLen, const Color4& color,
                         float stepLen)
    : CStreamLine(type, color) {
    InitStreamLine(numSteps, stepLen);
    Params().SetFloat(ParamId::arrowLen, arrowLen);
    Params().SetPoint(ParamId::origin, seed);
    recompute_ = true;
    SetArrowColor(color);
}

CStreamLine::CStreamLine(const CDrawingObjectParams& params)
    : CStreamLine(TypeFromBag(params, OT_STREAM_LINE), ColorFromBag(params)) {
    ApplyParams(params);
}

CStreamLine::CStreamLine(int type) : CStreamLine(type, Color4{0.0f, 0.0f, 0.0f, 1.0f}) {}

CStreamLine::CStreamLine(int type, const Color4& color) : CPolyLine(type, color, 2.0f) {}

void CStreamLine::InitStreamLine(int numSteps, float stepLen) {
    recompute_ = true;
    SetSolid(false);
    CDrawingObjectParams& params = Params();
    params.SetInt(ParamId::numSteps, std::clamp(numSteps, 1, kMaxLineSteps));
    params.SetFloat(ParamId::stepLen, stepLen);
    SetRotation(0.0f);
    params.SetBool(ParamId::showArrows, true);
    params.SetInt(ParamId::numArrows, 5);
    params.SetInt(ParamId::smoothness, 0);
    params.SetBool(ParamId::drawAsDroplet, false);
    params.SetBool(ParamId::useFixedStartFrame, false);
}

int CStreamLine::TypeFromBag(const CDrawingObjectParams& params, int fallback) {
    const CParamValue* type = params.Find(ParamId::objectType);
    return type != nullptr ? type->AsInt() : fallback;
}

Color4 CStreamLine::ColorFromBag(const CDrawingObjectParams& params) {
    const CParamValue* color = params.Find(ParamId::color);
    return color != nullptr ? color->AsColor() : Color4{0.0f, 0.0f, 0.0f, 1.0f};
}

void CStreamLine::Draw() { DrawStreamLine(); }

void CStreamLine::DrawStreamLine() {
    if (Params().GetBool(ParamId::drawAsDroplet)) {
        DrawLine(true);
        return;
    }
    DrawLine(false);
    DrawArrowHeads();
}

bool CStreamLine::WriteSvgPresentation(std::string& text, CSvgContext& context) {
    if (!Params().GetBool(ParamId::drawAsDroplet)) return CPolyLine::WriteSvgPresentation(text, context);
    WriteSvgDropletPasses(text, 1.0f / context.Scale());
    return true;
}

void CStreamLine::DrawArrowHeads() const {
    if (Points().empty()) return;
    for (const StreamLineArrowHead& head : ArrowHeads()) {
        ArrowOutline shape;
        if (!ArrowHeadPoints(head.base, head.direction, head.length, &shape)) continue;
        // Notch, corner, tip, corner: one fan per head, as an arrow object draws itself.
        glColor4f(head.color.r, head.color.g, head.color.b, head.color.a);
        glBegin(GL_TRIANGLE_FAN);
        for (const Vec2& p : shape) glVertex2f(p.x, p.y);
        glEnd();
    }
}

std::vector<StreamLineArrowHead> CStreamLine::ArrowHeads() const {
    const CDrawingObjectParams& params = Params();
    if (!params.GetBool(ParamId::showArrows)) return {};
    return StreamLineArrowHeads(Points(), params.GetInt(ParamId::numArrows),
                                params.GetFloat(ParamId::arrowLen), params.GetColor(ParamId::arrowColor));
}

void CStreamLine::WriteSvgChildren(std::string& text, CSvgContext& context) {
    // Written straight from the geometry of the current points: a head drawn by a line is always a
    // solid fill in the arrow colour, and no element names it as a parent.
    const std::vector<StreamLineArrowHead> heads = ArrowHeads();
    if (!heads.empty()) {
        const std::string style =
            "\"fill:" + CParamValue::Colour(Params().GetColor(ParamId::arrowColor)).Text() + ";stroke:none\"";
        // A head without a shape is not written and takes no id.
        std::vector<ArrowOutline> computed;
        std::vector<float> lengths;
        computed.reserve(heads.size());
        for (const StreamLineArrowHead& head : heads) {
            ArrowOutline shape;
            if (!ArrowHeadPoints(head.base, head.direction, head.length, &shape)) continue;
            computed.push_back(shape);
            lengths.push_back(head.length);
        }
        const std::vector<ArrowOutline>& outlines =
            SavedHeadsStillHold(savedHeads_, computed, lengths, savedHeadsFingerprint_ == HeadsFingerprint())
                ? savedHeads_
                : SavedOrComputedOutlines(savedHeads_, computed);
        // A line drawn as droplets shows no heads on screen; a figure keeps them unseen.
        const bool hidden = context.Presentation() && Params().GetBool(ParamId::drawAsDroplet);
        for (std::size_t i = 0; i < outlines.size(); ++i)
            AppendArrowHeadElement(text, style, lengths[i], context.NewId(), outlines[i], hidden);
    }
    CPolyLine::WriteSvgChildren(text, context);
}

void CStreamLine::KeepSavedArrowHeads(std::vector<ArrowOutline> outlines) {
    savedHeads_ = std::move(outlines);
    savedHeadsFingerprint_ = HeadsFingerprint();
}

std::uint64_t CStreamLine::HeadsFingerprint() const {
    // FNV-1a over the bytes of the points, the head length and the head count.
    std::uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    add(Points().data(), Points().size() * sizeof(Vec2));
    const float length = Params().GetFloat(ParamId::arrowLen);
    const std::int32_t count = Params().GetInt(ParamId::numArrows);
    add(&length, sizeof length);
    add(&count, sizeof count);
    return hash;
}

void CStreamLine::SetArrowColor(const Color4& color) { Params().SetColor(ParamId::arrowColor, color); }

Vec2 CStreamLine::GetOrigin() const { return Params().GetPoint(ParamId::origin); }

void CStreamLine::SetOrigin(Vec2 origin) {
    Params().SetPoint(ParamId::origin, origin);
    recompute_ = true;
}

void CStreamLine::Translate(float dx, float dy) {
    // Not the poly-line translate: the points are recomputed from the moved seed instead.
    CDrawingObject::Translate(dx, dy);
    const Vec2 origin = GetOrigin();
    SetOrigin({origin.x + dx, origin.y + dy});
}

DrawingObjectPtr CStreamLine::Clone() const {
    const CDrawingObjectParams& params = Params();
    // The source's own type code, so that the parameters copied below are taken.
    auto copy = std::shared_ptr<CStreamLine>(new CStreamLine(
        GetType(), GetOrigin(), params.GetInt(ParamId::numSteps), params.GetFloat(ParamId::arrowLen),
        GetDrawColor(), params.GetFloat(ParamId::stepLen)));
    copy->SetPoints(Points());
    copy->CopyParamsFrom(*this);
    copy->BoundingBoxFromPoints();
    return copy;
}

bool CStreamLine::SetParam(ParamId id, const CParamValue& value) {
    if (CPolyLine::SetParam(id, value)) return true;
    CDrawingObjectParams& params = Params();
    switch (id) {
        case ParamId::numSteps: {
            // Whoever asks (a tab, a paste, a file), one line never traces more than the bound.
            const int steps = std::clamp(value.AsInt(), 1, kMaxLineSteps);
            if (steps == params.GetInt(ParamId::numSteps)) return true;
            params.SetInt(id, steps);
            recompute_ = true;
            return true;
        }
        case ParamId::stepLen:
            params.SetFloat(id, value.AsFloat());
            recompute_ = true;
            return true;
        case ParamId::origin:
            SetOrigin(value.AsPoint());
            return true;
        case ParamId::drawAsDroplet:
        case ParamId::showArrows:
            params.SetBool(id, value.AsBool());
            return true;
        case ParamId::arrowColor:
            SetArrowColor(value.AsColor());
            return true;
        case ParamId::smoothness:
            params.SetInt(id, value.AsInt());
            return true;
        case ParamId::numArrows:
            params.SetInt(id, std::clamp(value.AsInt(), 0, kMaxArrowsPerLine));
            return true;
        case ParamId::arrowLen:
            params.SetFloat(id, value.AsFloat());
            return true;
        case ParamId::startFrame:
        case ParamId::useFixedStartFrame:
            return SetStartFrameParam(id, value);
        default:
            return false;
    }
}

bool CStreamLine::SetStartFrameParam(ParamId id, const CParamValue& value) {
    switch (id) {
        case ParamId::startFrame:
            Params().SetInt(id, value.AsInt());
            break;
        case ParamId::useFixedStartFrame:
            Params().SetBool(id, value.AsBool());
            break;
        default:
            return false;
    }
    recompute_ = true;
    return true;
}

void CStreamLine::AfterParamsApplied() { recompute_ = true; }

void CStreamLine::Smooth(int window) {
    SetPoints(SmoothPoints(Points(), window, true));
    BoundingBoxFromPoints();
}

void CStreamLine::Recompute(CAmiraVectorField2D* field, Vec2 seed, const DomainRect& shownPart) {
    if (field == nullptr) return;
    Points().clear();
    const CDrawingObjectParams& params = Params();
    auto trace = [&] {
        IntegrateLine(*field, {seed.x, seed.y, 0.0f}, params.GetInt(ParamId::numSteps),
                      params.GetFloat(ParamId::stepLen), true, Points(), shownPart);
    };
    if (!params.GetBool(ParamId::useFixedStartFrame)) {
        trace();
        SetOrigin(seed);
        return;
    }
    ComputeAtFrame(*field, params.GetInt(ParamId::startFrame), trace);
    SetOrigin(seed);
    // Traced once in its start frame: the view leaves it alone until a setting marks it again.
    SetRecompute(false);
}
