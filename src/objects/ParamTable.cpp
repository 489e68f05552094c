// The two start-up tables: parameter ids with their names and kinds, and object-type codes with
// their names. Every lookup is derived from these.

#include <array>
#include <unordered_map>

#include "DrawingObjectParams.h"

namespace {

// One row of the id table. The name must never be null, because Tables reads its first character.
struct ParamInfo {
    ParamId id;
    const char* name;  // empty: the id has no name and is never written to SVG under one
    EValueKind kind;
};

// Tables uses the id itself as array index, so the rows may stand in any order, but each id from 0
// to 49 needs exactly one row. A repeated id would overwrite its own slot and leave another with
// an empty name and VK_EMPTY.
constexpr ParamInfo kParams[] = {
    {ParamId::objectType, "objectType", VK_INT},
    {ParamId::color, "color", VK_COLOR},
    {ParamId::selectionColor, "", VK_COLOR},
    {ParamId::thickness, "thickness", VK_FLOAT},
    {ParamId::rotAngle, "rotAngle", VK_FLOAT},
    {ParamId::IsSolid, "IsSolid", VK_BOOL},
    {ParamId::hatched, "hatched", VK_BOOL},
    {ParamId::alpha, "alpha", VK_FLOAT},
    {ParamId::width, "width", VK_FLOAT},
    {ParamId::height, "height", VK_FLOAT},
    {ParamId::center, "center", VK_POINT},
    {ParamId::drawStippled, "drawStippled", VK_BOOL},
    {ParamId::numSteps, "numSteps", VK_INT},
    {ParamId::stepLen, "stepLen", VK_FLOAT},
    {ParamId::origin, "origin", VK_POINT},
    {ParamId::asParticles, "asParticles", VK_BOOL},
    {ParamId::startFrame, "startFrame", VK_INT},
    {ParamId::useFixedStartFrame, "useFixedStartFrame", VK_BOOL},
    {ParamId::drawAsDroplet, "drawAsDroplet", VK_BOOL},
    {ParamId::haloColor, "haloColor", VK_COLOR},
    {ParamId::haloFlag, "", VK_BOOL},
    {ParamId::arrowColor, "arrowColor", VK_COLOR},
    {ParamId::smoothness, "smoothness", VK_INT},
    {ParamId::vortexStyle, "vortexStyle", VK_INT},
    {ParamId::rotationDir, "rotationDir", VK_INT},
    {ParamId::arrowLen, "arrowLen", VK_FLOAT},
    {ParamId::vortexThreshold, "vortexThreshold", VK_FLOAT},
    {ParamId::autoAdjustSize, "autoAdjustSize", VK_BOOL},
    {ParamId::showTrajectory, "showTrajectory", VK_BOOL},
    {ParamId::trajectoryTransparent, "trajectoryTransparent", VK_BOOL},
    {ParamId::numRevolutions, "numRevolutions", VK_FLOAT},
    {ParamId::numArrows, "numArrows", VK_INT},
    {ParamId::trajectorySteps, "trajectorySteps", VK_INT},
    {ParamId::showArrows, "showArrows", VK_BOOL},
    {ParamId::appearance, "appearance", VK_INT},
    {ParamId::arrowPosition, "", VK_POINT},
    {ParamId::arrowDir, "arrowDir", VK_VECTOR},
    {ParamId::arrowLength, "", VK_FLOAT},
    {ParamId::r1, "r1", VK_FLOAT},
    {ParamId::r2, "r2", VK_FLOAT},
    {ParamId::lineStart, "", VK_POINT},
    {ParamId::ptEnd, "ptEnd", VK_POINT},
    {ParamId::numSamples, "numSamples", VK_INT},
    {ParamId::showSeedline, "showSeedline", VK_BOOL},
    {ParamId::speedLineStyle, "speedLineStyle", VK_UINT},
    {ParamId::alphaMin, "alphaMin", VK_FLOAT},
    {ParamId::thicknessMin, "thicknessMin", VK_FLOAT},
    {ParamId::numDroplets, "numDroplets", VK_INT},
    {ParamId::growSteps, "growSteps", VK_INT},
    {ParamId::transparentSteps, "transparentSteps", VK_INT},
};
// Stops the build when the row count and kParamIdCount drift apart, so a new id needs both changed
// together. It compares the numbers alone, not the ids.
static_assert(std::size(kParams) == kParamIdCount);

struct TypeInfo {
    int code;
    const char* name;
};

// Codes are matched whole, not bit by bit: 5 gives "Stream line", while 3 has no row and reads as
// "Unknown". The OT_UNKNOWN row must stay, because ObjectTypeName falls back on it through at(),
// which throws for a missing key.
constexpr TypeInfo kTypes[] = {
    {OT_UNKNOWN, "Unknown"},         {OT_CHARACTERISTIC_CURVE, "Characteristic curve"},
    {OT_VORTEX, "Vortex"},           {OT_STREAM_LINE, "Stream line"},
    {OT_STREAK_LINE, "Streak line"}, {OT_PATH_LINE, "Path line"},
    {OT_TIME_LINE, "Time line"},     {OT_RECTANGLE, "Rectangle"},
    {OT_TRIANGLE, "Triangle"},       {OT_ELLIPSE, "Ellipse"},
    {OT_LINE, "Line"},               {OT_POINT, "Point"},
    {OT_BSPLINE, "B-Spline"},        {OT_ARROW, "Arrow"},
    {OT_POLY_LINE, "Poly line"},     {OT_SPEED_LINE, "Speed line"},
};

struct Tables {
    std::array<std::string, kParamIdCount> names;
    std::array<EValueKind, kParamIdCount> kinds{};
    std::unordered_map<std::string, ParamId> byName;
    std::unordered_map<int, std::string> typeNames;

    Tables() {
        for (const ParamInfo& p : kParams) {
            const auto index = static_cast<std::size_t>(p.id);
            names[index] = p.name;
            kinds[index] = p.kind;
            // Five ids have an empty name. Leaving them out here means an empty string finds no
            // id, instead of whichever unnamed row came first.
            if (*p.name != '\0') byName.emplace(p.name, p.id);
        }
        for (const TypeInfo& t : kTypes) typeNames.emplace(t.code, t.name);
    }
};

const Tables& GetTables() {
    // Built on the first call, and by one thread even if several arrive together. Lookups made
    // while other globals are still being set up therefore find complete tables.
    static const Tables tables;
    return tables;
}

}  // namespace

const std::string& ParamName(ParamId id) {
    static const std::string none;
    const auto index = static_cast<std::size_t>(id);
    // The conversion to size_t turns a negative id into a huge index, so one comparison rejects
    // both ends: -1 and 50 each give the empty name. The reference returned stays valid until the
    // program's statics are destroyed.
    return index < kParamIdCount ? GetTables().names[index] : none;
}

EValueKind ParamKind(ParamId id) {
    const auto index = static_cast<std::size_t>(id);
    return index < kParamIdCount ? GetTables().kinds[index] : VK_EMPTY;
}

bool ParamIdFromName(const std::string& name, ParamId* id) {
    const auto& byName = GetTables().byName;
    const auto it = byName.find(name);
    // On a miss, *id keeps the caller's value. The match is exact and case-sensitive, and
    // "hatched" gives its own id 6, not that of drawStippled.
    if (it == byName.end()) return false;
    *id = it->second;
    return true;
}

const std::string& ObjectTypeName(int code) {
    const auto& names = GetTables().typeNames;
    const auto it = names.find(code);
    return it != names.end() ? it->second : names.at(OT_UNKNOWN);
}
