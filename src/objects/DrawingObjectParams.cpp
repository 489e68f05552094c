/*
 * Stores typed parameter values by id and converts them to numbers, colours, points and SVG text.
 * A CParamValue is a kind tag with a payload: the factories set both, and the readers check Kind()
 * before they touch the payload. A reader asked for a kind it cannot convert returns zero, false
 * or a default value and reports no error. The getters of CDrawingObjectParams build on Find and
 * treat a missing id the same way, so a caller that must tell missing from zero has to use Find.
 */
#include "DrawingObjectParams.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

CParamValue CParamValue::Int(std::int32_t v) {
    CParamValue p;
    p.kind_ = VK_INT;
    p.payload_.i = v;
    return p;
}
CParamValue CParamValue::UInt(std::uint32_t v) {
    CParamValue p;
    p.kind_ = VK_UINT;
    p.payload_.u = v;
    return p;
}
CParamValue CParamValue::Float(float v) {
    CParamValue p;
    p.kind_ = VK_FLOAT;
    p.payload_.f = v;
    return p;
}
CParamValue CParamValue::Double(double v) {
    CParamValue p;
    p.kind_ = VK_DOUBLE;
    p.payload_.d = v;
    return p;
}
CParamValue CParamValue::Bool(bool v) {
    CParamValue p;
    p.kind_ = VK_BOOL;
    p.payload_.b = v;
    return p;
}
CParamValue CParamValue::Point(Vec2 v) {
    CParamValue p;
    p.kind_ = VK_POINT;
    p.payload_.v[0] = v.x;
    p.payload_.v[1] = v.y;
    return p;
}
CParamValue CParamValue::Vector(Vec2 v) {
    CParamValue p = Point(v);
    // Points and vectors share the same two payload slots and differ only in this tag, yet AsPoint
    // and AsVector each refuse the other's kind.
    p.kind_ = VK_VECTOR;
    return p;
}
CParamValue CParamValue::Colour(Color4 c) {
    CParamValue p;
    p.kind_ = VK_COLOR;
    p.payload_.v[0] = c.r;
    p.payload_.v[1] = c.g;
    p.payload_.v[2] = c.b;
    p.payload_.v[3] = c.a;
    return p;
}

EValueKind CParamValue::Kind() const {
    // A tag outside the known range counts as empty, so the switches on Kind() fall through to
    // their defaults.
    return kind_ >= VK_INT && kind_ <= VK_COLOR ? static_cast<EValueKind>(kind_) : VK_EMPTY;
}

namespace {

// Truncation toward zero that cannot overflow.
std::int32_t TruncateToInt(double v) {
    // Casting a double that does not fit is undefined, so both ends are pinned first: -2.7 gives
    // -2 and 3e9 gives 2147483647. The negated comparison also catches NaN, which becomes 0.
    if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace

float CParamValue::AsFloat() const {
    switch (Kind()) {
        case VK_INT: return static_cast<float>(payload_.i);
        case VK_UINT: return static_cast<float>(payload_.u);
        case VK_FLOAT: return payload_.f;
        case VK_DOUBLE: return static_cast<float>(payload_.d);
        case VK_BOOL: return payload_.b ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

// Other kinds pass through float, so large integers are rounded: 16777217 comes back as 16777216.
double CParamValue::AsDouble() const { return Kind() == VK_DOUBLE ? payload_.d : static_cast<double>(AsFloat()); }

std::int32_t CParamValue::AsInt() const {
    switch (Kind()) {
        case VK_INT: return payload_.i;
        // Keeps the bits and not the number: 4294967295 becomes -1, which GetUInt turns back into
        // 4294967295.
        case VK_UINT: return static_cast<std::int32_t>(payload_.u);
        case VK_FLOAT: return TruncateToInt(payload_.f);
        case VK_DOUBLE: return TruncateToInt(payload_.d);
        case VK_BOOL: return payload_.b ? 1 : 0;
        default: return 0;
    }
}

bool CParamValue::AsBool() const {
    switch (Kind()) {
        case VK_INT: return payload_.i != 0;
        case VK_UINT: return payload_.u != 0;
        case VK_BOOL: return payload_.b;
        // Float and double values land here too and read as false whatever their number.
        default: return false;
    }
}

Color4 CParamValue::AsColor() const {
    if (Kind() != VK_COLOR) return Color4{};
    return {payload_.v[0], payload_.v[1], payload_.v[2], payload_.v[3]};
}

Vec2 CParamValue::AsPoint() const {
    return Kind() == VK_POINT ? Vec2{payload_.v[0], payload_.v[1]} : Vec2{};
}

Vec2 CParamValue::AsVector() const {
    return Kind() == VK_VECTOR ? Vec2{payload_.v[0], payload_.v[1]} : Vec2{};
}

namespace {

// "%f" of a value, through to_chars, which writes the same digits without printf's per-call work:
// an illustration's parameters are thousands of numbers.
char* FixedSix(char* at, double v) { return std::to_chars(at, at + 48, v, std::chars_format::fixed, 6).ptr; }

}  // namespace

std::string CParamValue::Text() const {
    char text[96];
    switch (Kind()) {
        case VK_INT: std::snprintf(text, sizeof text, "%d", payload_.i); break;
        case VK_UINT: std::snprintf(text, sizeof text, "%d", static_cast<int>(payload_.u)); break;
        case VK_FLOAT: *FixedSix(text, static_cast<double>(payload_.f)) = '\0'; break;
        case VK_DOUBLE: *FixedSix(text, payload_.d) = '\0'; break;
        case VK_BOOL: std::snprintf(text, sizeof text, "%d", payload_.b ? 1 : 0); break;
        case VK_POINT:
        // The pair (1.5, -2) becomes "1.500000,-2.000000 ", with the blank at the end as part of
        // the text.
        case VK_VECTOR: {
            char* end = FixedSix(text, static_cast<double>(payload_.v[0]));
            *end++ = ',';
            end = FixedSix(end, static_cast<double>(payload_.v[1]));
            *end++ = ' ';
            *end = '\0';
            break;
        }
        case VK_COLOR: {
            // Channels outside 0 ... 1 are pinned so that the text stays a colour.
            auto channel = [](float c) { return std::clamp(TruncateToInt(c * 255.0f), 0, 255); };
            std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(payload_.v[0]), channel(payload_.v[1]),
                          channel(payload_.v[2]));
            break;
        }
        default: return {};
    }
    return text;
}

bool CParamValue::operator==(const CParamValue& other) const {
    // Values of different kinds are unequal even when their numbers agree, such as an integer 1
    // and a float 1, or a point and a vector with the same coordinates. Two empty values are
    // equal.
    if (Kind() != other.Kind()) return false;
    switch (Kind()) {
        case VK_INT: return payload_.i == other.payload_.i;
        case VK_UINT: return payload_.u == other.payload_.u;
        case VK_FLOAT: return payload_.f == other.payload_.f;
        case VK_DOUBLE: return payload_.d == other.payload_.d;
        case VK_BOOL: return payload_.b == other.payload_.b;
        case VK_POINT:
        case VK_VECTOR: return payload_.v[0] == other.payload_.v[0] && payload_.v[1] == other.payload_.v[1];
        case VK_COLOR: return AsColor() == other.AsColor();
        default: return true;
    }
}

const CParamValue* CDrawingObjectParams::Find(ParamId id) const {
    const auto it = values_.find(static_cast<std::int32_t>(id));
    // The pointer leads to the stored value itself, so it must not be used after that entry is
    // removed or the bag is gone.
    return it == values_.end() ? nullptr : &it->second;
}

std::int32_t CDrawingObjectParams::GetInt(ParamId id) const {
    const CParamValue* v = Find(id);
    return v != nullptr ? v->AsInt() : 0;
}
std::uint32_t CDrawingObjectParams::GetUInt(ParamId id) const { return static_cast<std::uint32_t>(GetInt(id)); }
float CDrawingObjectParams::GetFloat(ParamId id) const {
    const CParamValue* v = Find(id);
    return v != nullptr ? v->AsFloat() : 0.0f;
}
bool CDrawingObjectParams::GetBool(ParamId id) const {
    const CParamValue* v = Find(id);
    return v != nullptr && v->AsBool();
}
Color4 CDrawingObjectParams::GetColor(ParamId id) const {
    const CParamValue* v = Find(id);
    return v != nullptr ? v->AsColor() : Color4{};
}
Vec2 CDrawingObjectParams::GetPoint(ParamId id) const {
    const CParamValue* v = Find(id);
    if (v == nullptr) return {};
    // Accepts either kind of pair, where AsPoint alone would give a default point for a vector.
    return v->Kind() == VK_VECTOR ? v->AsVector() : v->AsPoint();
}

void CDrawingObjectParams::CopyFrom(const CDrawingObjectParams& other) {
    // Merges: an id present in both bags takes the other's value, and ids found only here remain.
    // Only the values are copied, not the trajectory parameters.
    for (const auto& [id, value] : other.values_) values_[id] = value;
}
