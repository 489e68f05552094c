/*
 * Implements what drawing objects share: properties in a parameter bag, a tree of children, SVG
 * output and copying by way of a bag. Setters write to the bag, and SetBoundingBox, SetRotation
 * and Translate then call UpdateGeometry so that derived classes can refresh cached vertices.
 * ApplyParams feeds a bag entry by entry through SetParam and finishes with AfterParamsApplied;
 * CopyParamsFrom uses the same path to fill a copy. Selection, SVG output and bags meant for
 * another type are passed down to the children.
 */
#include "DrawingObject.h"

#include <array>
#include <cmath>

float NormalizeRotation(float degrees) {
    // fmod keeps the sign of its input, so -450 leaves -90 and ends as 270. The test below looks
    // at the input and not at the remainder, which is why a negative whole turn comes out as 360
    // and not 0.
    float a = std::fmod(degrees, 360.0f);
    if (!(degrees >= 0.0f)) a += 360.0f;
    return a;
}

Vec2 RotateAbout(Vec2 p, Vec2 c, float degrees) {
    const float a = degrees * 3.14159265358979f / 180.0f;
    const float ca = std::cos(a), sa = std::sin(a);
    const float dx = p.x - c.x, dy = p.y - c.y;
    // Positive angles turn from +x towards +y: (1, 0) about the origin by 90 degrees gives (0, 1),
    // apart from rounding.
    return {c.x + dx * ca - dy * sa, c.y + dy * ca + dx * sa};
}

const std::uint8_t* HatchStipplePattern() {
    // Built once on first use and kept for the life of the program, so the returned pointer stays
    // valid.
    static const std::array<std::uint8_t, 128> pattern = [] {
        std::array<std::uint8_t, 128> p{};
        // All four bytes of a row are equal, with one bit set that moves up every second row: rows
        // 0 and 1 hold 1, rows 2 and 3 hold 2, rows 14 and 15 hold 128, and row 16 starts again at
        // 1.
        for (int row = 0; row < 32; ++row)
            for (int b = 0; b < 4; ++b) p[row * 4 + b] = static_cast<std::uint8_t>(1u << ((row / 2) % 8));
        return p;
    }();
    return pattern.data();
}

CDrawingObject::CDrawingObject(int type, const RectF& box, const Color4& color)
    : params_(std::make_shared<CDrawingObjectParams>()) {
    params_->SetInt(ParamId::objectType, type);
    // During this constructor virtual calls reach the base versions, so the UpdateGeometry of a
    // derived class does not run here. A class that caches vertices has to compute them in its own
    // constructor.
    SetRotation(0.0f);
    params_->SetBool(ParamId::IsSolid, true);
    params_->SetBool(ParamId::haloFlag, true);
    params_->SetBool(ParamId::drawStippled, false);
    params_->SetFloat(ParamId::thickness, 1.5f);
    params_->SetColor(ParamId::haloColor, Color4{1.0f, 1.0f, 1.0f, 1.0f});
    SetBoundingBox(box);
    SetColor(color);
}

CDrawingObject::~CDrawingObject() {
    // Children outliving us (held by a selection or clipboard) must not point back at a dead parent.
    for (const auto& child : children_) child->parent_ = nullptr;
}

void CDrawingObject::SetSelected(bool selected) {
    selected_ = selected;
    for (const auto& child : children_) child->SetSelected(selected);
}

bool CDrawingObject::IsSelected() const { return selected_; }

RectF CDrawingObject::GetBoundingBox() const {
    const Vec2 c = params_->GetPoint(ParamId::center);
    const float w = params_->GetFloat(ParamId::width), h = params_->GetFloat(ParamId::height);
    RectF r{c.x - w / 2.0f, c.y - h / 2.0f, c.x + w / 2.0f, c.y + h / 2.0f};
    // Width and height are stored with their sign. A centre x of 10 and a width of -4 give left 12
    // and right 8, swapped here to 8 and 12.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

void CDrawingObject::SetBoundingBox(const RectF& box) {
    params_->SetPoint(ParamId::center, {(box.left + box.right) / 2.0f, (box.top + box.bottom) / 2.0f});
    params_->SetFloat(ParamId::width, box.right - box.left);
    params_->SetFloat(ParamId::height, box.bottom - box.top);
    // Comes last so that an override sees the new centre, width and height together.
    UpdateGeometry();
}

float CDrawingObject::GetRotation() const { return params_->GetFloat(ParamId::rotAngle); }

void CDrawingObject::SetRotation(float degrees) {
    params_->SetFloat(ParamId::rotAngle, NormalizeRotation(degrees));
    UpdateGeometry();
}

float CDrawingObject::GetThickness() const { return params_->GetFloat(ParamId::thickness); }
void CDrawingObject::SetThickness(float thickness) { params_->SetFloat(ParamId::thickness, thickness); }
int CDrawingObject::GetType() const { return params_->GetInt(ParamId::objectType); }

void CDrawingObject::SetColor(const Color4& color) {
    params_->SetColor(ParamId::color, color);
    params_->SetColor(ParamId::selectionColor, color);
}

Color4 CDrawingObject::GetDrawColor() const {
    return params_->GetColor(selected_ ? ParamId::selectionColor : ParamId::color);
}
Color4 CDrawingObject::GetDrawColorConst() const { return GetDrawColor(); }

std::uint32_t CDrawingObject::GetPackedColor() const {
    const Color4 c = GetDrawColor();
    auto channel = [](float v) {
        const float scaled = v * 255.0f;
        // Pinning comes before the cast because converting a negative or too large float to an
        // unsigned integer is undefined; NaN fails the first test and gives 0. The colour (1, 0.5,
        // 0) packs to 255 + 256 * 127 = 32767.
        return static_cast<std::uint32_t>(scaled > 0.0f ? (scaled < 255.0f ? scaled : 255.0f) : 0.0f);
    };
    return channel(c.r) + 256u * channel(c.g) + 65536u * channel(c.b);
}

Vec2 CDrawingObject::GetCenter() const { return params_->GetPoint(ParamId::center); }
bool CDrawingObject::IsSolid() const { return params_->GetBool(ParamId::IsSolid); }
void CDrawingObject::SetSolid(bool solid) { params_->SetBool(ParamId::IsSolid, solid); }
void CDrawingObject::SetCenter(Vec2 center) { params_->SetPoint(ParamId::center, center); }
void CDrawingObject::SetHaloFlag(bool halo) { params_->SetBool(ParamId::haloFlag, halo); }
bool CDrawingObject::GetHaloFlag() const { return params_->GetBool(ParamId::haloFlag); }

void CDrawingObject::WriteSvgElement(std::string& text, CSvgContext& context) {
    // Has to run before the element is begun, since it appends whole elements of its own. Outside
    // presentation mode it is not called and the element stays visible.
    const bool hidden = context.Presentation() && WriteSvgPresentation(text, context);
    text += "<polyline\n";
    text += "style=" + GetSvgStyleText(context.Scale()) + "\n";
    if (hidden) text += "opacity=\"0\"\n";
    // In id order rather than the bag's (hash) order, so that a save is the same bytes every time.
    for (int index = 0; index < kParamIdCount; ++index) {
        const auto id = static_cast<ParamId>(index);
        const std::string& name = ParamName(id);
        const CParamValue* value = params_->Find(id);
        if (value != nullptr && !name.empty()) AppendSvgAttribute(text, "", name.c_str(), value->Text());
    }
    // Children are written after this element and not nested inside it, so this attribute is what
    // records the tree in the file.
    if (parent_ != nullptr) AppendSvgAttribute(text, "", "parent", context.IdOf(parent_));
    AppendSvgAttribute(text, "", "id", context.IdOf(this));
    // Still inside the open tag, so a class may add only attributes here.
    WriteSvgContent(text, context);
    text += "/>\n";
    WriteSvgChildren(text, context);
}

std::string CDrawingObject::GetSvgStyleText(float scale) const {
    const std::string colour = CParamValue::Colour(GetDrawColor()).Text();
    // The stipple flag wins over the solid flag: a hatched solid shape is written as an outline. A
    // thickness of 1.5 at scale 0.5 gives a stroke width of 3.000000.
    if (!IsSolid() || params_->GetBool(ParamId::drawStippled)) {
        std::string text = "\"fill:none;stroke:" + colour;
        AppendFormat(text, ";stroke-width:%f\"", static_cast<double>(GetThickness() / scale));
        return text;
    }
    return "\"fill:" + colour + ";stroke:none\"";
}

void CDrawingObject::WriteSvgContent(std::string&, CSvgContext&) const {}

bool CDrawingObject::WriteSvgPresentation(std::string&, CSvgContext&) { return false; }

void CDrawingObject::WriteSvgChildren(std::string& text, CSvgContext& context) {
    for (const auto& child : children_) child->WriteSvgElement(text, context);
}

void CDrawingObject::UpdateGeometry() {}

bool CDrawingObject::ApplyParamsToChildren(const CDrawingObjectParams& params) {
    if (children_.empty()) return false;
    bool all = true;
    // The call stands before "&& all" so that each child gets the bag even after an earlier one
    // has refused it.
    for (const auto& child : children_) all = child->ApplyParams(params) && all;
    return all;
}

std::unique_ptr<CDrawingObjectParams> CDrawingObject::GetParams() const {
    auto bag = std::make_unique<CDrawingObjectParams>();
    FillParams(*bag);
    return bag;
}

void CDrawingObject::FillParams(CDrawingObjectParams& params) const {
    // CopyFrom only adds and overwrites, so ids left in the caller's bag would survive without
    // this.
    params.Clear();
    params.SetTrajectoryParams(nullptr);
    params.CopyFrom(*params_);
}

bool CDrawingObject::ApplyParams(const CDrawingObjectParams& params) {
    const CParamValue* type = params.Find(ParamId::objectType);
    if (type == nullptr) return false;
    if (type->AsInt() != GetType()) {
        // The result is false even when a child took the bag; true means that this object itself
        // was the target.
        ApplyParamsToChildren(params);
        return false;
    }
    // Entries arrive in no dependable order and ids the class does not take are skipped. Work that
    // needs several values together belongs in AfterParamsApplied. The bag should not be the
    // object's own, because SetParam writes to that one during the walk.
    for (const auto& [id, value] : params) SetParam(static_cast<ParamId>(id), value);
    AfterParamsApplied();
    return true;
}

void CDrawingObject::Translate(float dx, float dy) {
    const Vec2 c = GetCenter();
    // Only the centre moves. A class that keeps further points, as CArrow does with its base, must
    // shift them in its override.
    SetCenter({c.x + dx, c.y + dy});
    UpdateGeometry();
}

bool CDrawingObject::SetParam(ParamId id, const CParamValue& value) {
    switch (id) {
        case ParamId::color: SetColor(value.AsColor()); return true;
        case ParamId::thickness: SetThickness(value.AsFloat()); return true;
        case ParamId::rotAngle: SetRotation(value.AsFloat()); return true;
        case ParamId::IsSolid: SetSolid(value.AsBool()); return true;
        case ParamId::hatched: params_->SetBool(ParamId::drawStippled, value.AsBool()); return true;
        // Width, height and centre go into the bag without a call to UpdateGeometry, unlike
        // rotation, so a class with cached vertices has to refresh them in AfterParamsApplied.
        case ParamId::width: params_->SetFloat(ParamId::width, value.AsFloat()); return true;
        case ParamId::height: params_->SetFloat(ParamId::height, value.AsFloat()); return true;
        case ParamId::center: SetCenter(value.AsPoint()); return true;
        case ParamId::haloColor: params_->SetColor(ParamId::haloColor, value.AsColor()); return true;
        default: return false;
    }
}

void CDrawingObject::AfterParamsApplied() {}

bool CDrawingObject::AddChild(const std::shared_ptr<CDrawingObject>& child) {
    // A child has at most one parent. The link back is a raw pointer, so parent and child do not
    // keep each other alive; RemoveChildren and the destructor reset it.
    if (!child || child->parent_ != nullptr || child.get() == this) return false;
    child->parent_ = this;
    children_.push_back(child);
    return true;
}

void CDrawingObject::RemoveChildren() {
    for (const auto& child : children_) child->parent_ = nullptr;
    children_.clear();
}

void CDrawingObject::CopyParamsFrom(const CDrawingObject& source) {
    CDrawingObjectParams bag;
    source.FillParams(bag);
    // The stipple flag is taken only under its input alias; without this a pasted copy of a
    // hatched shape would come out plain.
    if (const CParamValue* stippled = bag.Find(ParamId::drawStippled)) bag.Set(ParamId::hatched, *stippled);
    // Both objects must be of the same type; otherwise the bag is offered to the children and this
    // object takes none of its values.
    ApplyParams(bag);
    // No bag sets the halo flag, but a copy must look like its source.
    if (const CParamValue* halo = bag.Find(ParamId::haloFlag)) params_->Set(ParamId::haloFlag, *halo);
}
