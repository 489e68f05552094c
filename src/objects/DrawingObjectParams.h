#pragma once
// The parameter bag: every editable property of a drawing object, keyed by parameter id, each value
// a small typed record. Bags are also the messages between the ribbon, the view and the objects: a
// bag carrying objectType and one value is applied to the selected objects, and an object reports
// its values as a bag. A bag reported by a vortex or time line with a trajectory points to the
// trajectory's own bag.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "Geometry.h"
#include "ParamIds.h"

// RGBA, each channel 0 ... 1.
struct Color4 {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};
inline bool operator==(const Color4& x, const Color4& y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

enum EValueKind : std::int32_t {
    VK_EMPTY = 0,
    VK_INT = 1,
    VK_UINT = 2,
    VK_FLOAT = 3,
    VK_DOUBLE = 4,
    VK_BOOL = 5,
    VK_POINT = 6,
    VK_VECTOR = 7,
    VK_COLOR = 8,
};

class CParamValue {
public:
    CParamValue() = default;
    static CParamValue Int(std::int32_t v);
    static CParamValue UInt(std::uint32_t v);
    static CParamValue Float(float v);
    static CParamValue Double(double v);
    static CParamValue Bool(bool v);
    static CParamValue Point(Vec2 p);
    static CParamValue Vector(Vec2 v);
    static CParamValue Colour(Color4 c);

    // Any code outside 1 ... 8 is an empty value.
    EValueKind Kind() const;

    // Conversions for values whose sender may have used another kind.
    float AsFloat() const;
    std::int32_t AsInt() const;
    bool AsBool() const;
    Color4 AsColor() const;   // colour kind only, else (0, 0, 0, 1)
    Vec2 AsPoint() const;     // point kind only, else (0, 0)
    Vec2 AsVector() const;    // vector kind only, else (0, 0)
    double AsDouble() const;

    // The SVG text form: "%d", "%f", "%f,%f " or "#%02x%02x%02x".
    std::string Text() const;

    bool operator==(const CParamValue& other) const;

private:
    std::int32_t kind_ = VK_EMPTY;
    union {
        std::int32_t i;
        std::uint32_t u;
        float f;
        double d;
        bool b;
        float v[4];
    } payload_{};
};

class CDrawingObjectParams {
public:
    using Map = std::unordered_map<std::int32_t, CParamValue>;

    void Set(ParamId id, const CParamValue& value) { values_[static_cast<std::int32_t>(id)] = value; }
    void SetInt(ParamId id, std::int32_t v) { Set(id, CParamValue::Int(v)); }
    void SetUInt(ParamId id, std::uint32_t v) { Set(id, CParamValue::UInt(v)); }
    void SetFloat(ParamId id, float v) { Set(id, CParamValue::Float(v)); }
    void SetDouble(ParamId id, double v) { Set(id, CParamValue::Double(v)); }
    void SetBool(ParamId id, bool v) { Set(id, CParamValue::Bool(v)); }
    void SetPoint(ParamId id, Vec2 v) { Set(id, CParamValue::Point(v)); }
    void SetVector(ParamId id, Vec2 v) { Set(id, CParamValue::Vector(v)); }
    void SetColor(ParamId id, Color4 v) { Set(id, CParamValue::Colour(v)); }

    // Absent ids read as 0, 0.0, false, (0, 0, 0, 1) and (0, 0).
    std::int32_t GetInt(ParamId id) const;
    std::uint32_t GetUInt(ParamId id) const;
    float GetFloat(ParamId id) const;
    bool GetBool(ParamId id) const;
    Color4 GetColor(ParamId id) const;
    Vec2 GetPoint(ParamId id) const;

    // The value under the id, or null.
    const CParamValue* Find(ParamId id) const;
    bool Has(ParamId id) const { return Find(id) != nullptr; }
    void Erase(ParamId id) { values_.erase(static_cast<std::int32_t>(id)); }
    void Clear() { values_.clear(); }
    void CopyFrom(const CDrawingObjectParams& other);
    std::size_t Size() const { return values_.size(); }
    Map::const_iterator begin() const { return values_.begin(); }
    Map::const_iterator end() const { return values_.end(); }

    const std::shared_ptr<CDrawingObjectParams>& GetTrajectoryParams() const { return trajectory_; }
    void SetTrajectoryParams(std::shared_ptr<CDrawingObjectParams> params) { trajectory_ = std::move(params); }

private:
    Map values_;
    std::shared_ptr<CDrawingObjectParams> trajectory_;
};

// Lookups derived from the two tables (ParamTable.cpp).
// Name of a parameter id (the SVG attribute); empty for ids without a name.
const std::string& ParamName(ParamId id);
// The kind each id is stored with.
EValueKind ParamKind(ParamId id);
// The id of a name, or false.
bool ParamIdFromName(const std::string& name, ParamId* id);
// "Stream line", "Vortex", ...; "Unknown" for codes without a name.
const std::string& ObjectTypeName(int code);
