#include "SvgImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "Ellipsoid.h"
#include "PathLine.h"
#include "Rectangle.h"
#include "SpeedLine.h"
#include "StreakLine.h"
#include "StreamLine.h"
#include "TimeLine.h"
#include "Triangle.h"
#include "ValueLimits.h"
#include "VortexObj.h"

namespace {

// Groups nested deeper than this are skipped with their contents: the walk recurses once per
// group, and a file must not be able to exhaust the stack with it.
constexpr int kMaxGroupDepth = 256;
// Parent chains are kept at most this long; a deeper child stays at top level. Drawing, selecting,
// writing and destroying an object recurse through its children.
constexpr int kMaxObjectDepth = 256;
// Speed lines are short trails; their points never get more room reserved than this.
constexpr std::size_t kSpeedLineReserve = 30;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t SkipSpace(std::string_view text, std::size_t i) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

// Whether a decimal number that from_chars found out of range is too large (rather than too
// small): the power of ten of its first significant digit plus its exponent is positive.
bool DecimalOverflows(std::string_view number) {
    std::int64_t magnitude = 0;
    bool significant = false;
    std::size_t i = 0;
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        if (number[i] != '0') significant = true;
        if (significant) ++magnitude;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsDigit(number[i]); ++i) {
            if (significant) continue;
            if (number[i] != '0')
                significant = true;
            else
                --magnitude;
        }
    }
    std::int64_t exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        for (; i < number.size() && IsDigit(number[i]); ++i)
            if (exponent < 1000000) exponent = exponent * 10 + (number[i] - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The decimal number at the start of [p, end) (sign, digits, point, exponent; no "inf", "nan" or
// hexadecimal form, which from_chars would take) into `value`, and where it stopped: p, with value 0,
// when there is none.
const char* ReadDecimal(const char* p, const char* end, float* value) {
    *value = 0.0f;
    const char* begin = p;
    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-')) negative = *begin++ == '-';
    const bool number =
        begin < end && (IsDigit(*begin) || (*begin == '.' && begin + 1 < end && IsDigit(begin[1])));
    if (!number) return p;
    float v = 0.0f;
    const auto [stop, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
        v = DecimalOverflows(std::string_view(begin, static_cast<std::size_t>(stop - begin))) ? FLT_MAX
                                                                                              : 0.0f;
    else if (ec != std::errc())
        return p;
    *value = negative ? -v : v;
    return stop;
}

bool EqualsIgnoringCase(const char* a, const char* lowerB) {
    for (; *a != '\0' && *lowerB != '\0'; ++a, ++lowerB) {
        const char c = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        if (c != *lowerB) return false;
    }
    return *a == '\0' && *lowerB == '\0';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 little-endian bytes (after the byte-order mark) as UTF-8. An unpaired surrogate becomes
// U+FFFD and an odd last byte is dropped, so any bytes give well-formed text.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8;
    };
    for (std::size_t k = 0; k < units; ++k) {
        std::uint32_t cp = unit(k);
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
            ++k;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

// The whole file into `bytes`; false with the reason in `error`. Only a regular file is read: a FIFO
// would block the read for ever and a device such as /dev/zero never end, so the file is opened
// without blocking and looked at before a byte is read.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = kSvgUnableToOpen;
        return false;
    }
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        *error = known ? "\"" + path + "\" is not a regular file" : std::string(kSvgUnableToOpen);
        close(fd);
        return false;
    }
    bytes->clear();
    if (st.st_size > 0) bytes->reserve(static_cast<std::size_t>(st.st_size));
    char chunk[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes->append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ok) *error = kSvgUnableToOpen;
    return ok;
}

std::string_view AttributeText(const pugi::xml_node& element, const char* name) {
    return element.attribute(name).value();
}

// An id or parent: the hexadecimal number of a present, non-empty attribute, else 0.
std::uint64_t ReadId(const pugi::xml_node& element, const char* name) {
    const std::string_view text = AttributeText(element, name);
    return text.empty() ? 0 : ParseSvgHex(text);
}

// A parameter read under its own name with the kind its id is stored with; an absent or empty
// attribute gives the default.
struct ParamDefault {
    ParamId id;
    CParamValue value;
};

CParamValue ReadValue(ParamId id, std::string_view text) {
    switch (ParamKind(id)) {
        case VK_INT:
            return CParamValue::Int(ParseSvgInt(text));
        case VK_UINT:
            return CParamValue::UInt(static_cast<std::uint32_t>(ParseSvgInt(text)));
        case VK_FLOAT:
            return CParamValue::Float(ParseSvgFloat(text));
        case VK_DOUBLE:
            return CParamValue::Double(static_cast<double>(ParseSvgFloat(text)));
        case VK_BOOL:
            return CParamValue::Bool(ParseSvgInt(text) != 0);
        case VK_POINT:
            return CParamValue::Point(ParseSvgPoint(text));
        case VK_VECTOR:
            return CParamValue::Vector(ParseSvgPoint(text));
        case VK_COLOR:
            return CParamValue::Colour(ParseSvgColor(text));
        default:
            return {};
    }
}

void ReadParams(const pugi::xml_node& element, const std::vector<ParamDefault>& table,
                CDrawingObjectParams& bag) {
    for (const ParamDefault& entry : table) {
        const std::string_view text = AttributeText(element, ParamName(entry.id).c_str());
        bag.Set(entry.id, text.empty() ? entry.value : ReadValue(entry.id, text));
    }
}

constexpr Color4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Color4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The parameters every characteristic curve and speed line reads.
const std::vector<ParamDefault>& CommonLineParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::color, CParamValue::Colour(kBlack)},
        {ParamId::thickness, CParamValue::Float(1.0f)},
        {ParamId::rotAngle, CParamValue::Float(0.0f)},
        {ParamId::IsSolid, CParamValue::Bool(false)},
        {ParamId::alpha, CParamValue::Float(1.0f)},
        {ParamId::haloColor, CParamValue::Colour(kWhite)},
        {ParamId::hatched, CParamValue::Bool(false)},
        {ParamId::arrowColor, CParamValue::Colour(kWhite)},
        {ParamId::origin, CParamValue::Point({0.0f, 0.0f})},
        {ParamId::numSteps, CParamValue::Int(0)},
        {ParamId::stepLen, CParamValue::Float(0.0f)},
        {ParamId::showArrows, CParamValue::Bool(false)},
        {ParamId::drawAsDroplet, CParamValue::Bool(false)},
        {ParamId::numArrows, CParamValue::Int(0)},
        {ParamId::arrowLen, CParamValue::Float(0.0f)},
        {ParamId::smoothness, CParamValue::Int(0)},
        {ParamId::numDroplets, CParamValue::Int(1)},
    };
    return table;
}

const std::vector<ParamDefault>& PathLineParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::startFrame, CParamValue::Int(0)},
        {ParamId::useFixedStartFrame, CParamValue::Bool(false)},
    };
    return table;
}

const std::vector<ParamDefault>& StreakLineParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::startFrame, CParamValue::Int(0)},
        {ParamId::useFixedStartFrame, CParamValue::Bool(false)},
        {ParamId::asParticles, CParamValue::Bool(false)},
    };
    return table;
}

const std::vector<ParamDefault>& TimeLineParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::startFrame, CParamValue::Int(0)},
        {ParamId::useFixedStartFrame, CParamValue::Bool(false)},
        {ParamId::ptEnd, CParamValue::Point({0.0f, 0.0f})},
        {ParamId::numSamples, CParamValue::Int(0)},
        {ParamId::showSeedline, CParamValue::Bool(false)},
        {ParamId::showTrajectory, CParamValue::Bool(false)},
    };
    return table;
}

// Its alpha replaces the common one.
const std::vector<ParamDefault>& SpeedLineParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::speedLineStyle, CParamValue::UInt(0)},
        {ParamId::alpha, CParamValue::Float(0.0f)},
        {ParamId::alphaMin, CParamValue::Float(0.0f)},
        {ParamId::thicknessMin, CParamValue::Float(0.0f)},
    };
    return table;
}

const std::vector<ParamDefault>& VortexParams() {
    static const std::vector<ParamDefault> table = {
        {ParamId::color, CParamValue::Colour(kBlack)},
        {ParamId::haloColor, CParamValue::Colour(kBlack)},
        {ParamId::arrowColor, CParamValue::Colour(kBlack)},
        {ParamId::thickness, CParamValue::Float(0.0f)},
        {ParamId::center, CParamValue::Point({0.0f, 0.0f})},
        {ParamId::r1, CParamValue::Float(0.0f)},
        {ParamId::r2, CParamValue::Float(0.0f)},
        {ParamId::arrowLen, CParamValue::Float(0.0f)},
        {ParamId::rotAngle, CParamValue::Float(0.0f)},
        {ParamId::vortexThreshold, CParamValue::Float(0.0f)},
        {ParamId::numRevolutions, CParamValue::Float(0.0f)},
        {ParamId::autoAdjustSize, CParamValue::Bool(false)},
        {ParamId::showTrajectory, CParamValue::Bool(false)},
        {ParamId::trajectoryTransparent, CParamValue::Bool(false)},
        {ParamId::smoothness, CParamValue::Int(0)},
        {ParamId::trajectorySteps, CParamValue::Int(0)},
        {ParamId::numArrows, CParamValue::Int(0)},
        {ParamId::appearance, CParamValue::Int(0)},
        {ParamId::vortexStyle, CParamValue::Int(0)},
        {ParamId::rotationDir, CParamValue::Int(0)},
    };
    return table;
}

// The counts a file states beyond what one request may compute (a hand-edited 2147483647 steps
// would trace for hours and allocate gigabytes) are brought into range; each one clamped is told in a
// sentence naming the object by its kind and its number among the objects of that kind.
class CCountClamp {
public:
    struct Range {
        ParamId id;
        std::int32_t floor;
        std::int32_t ceiling;
    };

    // Clamps the counts of the next object of `type` in the bag. Only counts the file states are
    // reported; an absent one takes its default.
    void Apply(const pugi::xml_node& element, int type, std::initializer_list<Range> ranges,
               CDrawingObjectParams& bag) {
        const int number = ++seen_[type];
        for (const Range& range : ranges) {
            const std::string name = ParamName(range.id);
            if (AttributeText(element, name.c_str()).empty()) continue;
            const std::int32_t value = bag.GetInt(range.id);
            const std::int32_t clamped = std::clamp(value, range.floor, range.ceiling);
            if (clamped == value) continue;
            bag.SetInt(range.id, clamped);
            warnings_.push_back(std::string(KindName(type)) + " " + std::to_string(number) + ": " + name + " " +
                                std::to_string(value) + " clamped to " + std::to_string(clamped));
        }
    }

    std::vector<std::string>& Warnings() { return warnings_; }

private:
    static const char* KindName(int type) {
        switch (type) {
            case OT_STREAM_LINE:
                return "stream line";
            case OT_PATH_LINE:
                return "path line";
            case OT_STREAK_LINE:
                return "streak line";
            case OT_TIME_LINE:
                return "time line";
            case OT_VORTEX:
                return "vortex";
            default:
                return "object";
        }
    }

    std::unordered_map<int, int> seen_;
    std::vector<std::string> warnings_;
};

CDrawingObjectParams LineBag(const pugi::xml_node& element, int type, const std::vector<ParamDefault>& extras,
                             CCountClamp& clamp) {
    CDrawingObjectParams bag;
    ReadParams(element, CommonLineParams(), bag);
    ReadParams(element, extras, bag);
    // A speed line is drawn from its points alone.
    if (type == OT_TIME_LINE) {
        clamp.Apply(element, type,
                    {{ParamId::numSteps, 1, kMaxLineSteps},
                     {ParamId::numArrows, 0, kMaxArrowsPerLine},
                     {ParamId::numSamples, 0, kMaxTimeLineSamples}},
                    bag);
    } else if (type != OT_SPEED_LINE) {
        const std::int32_t maxSteps = type == OT_STREAK_LINE ? kMaxStreakLineSteps : kMaxLineSteps;
        clamp.Apply(element, type,
                    {{ParamId::numSteps, 1, maxSteps}, {ParamId::numArrows, 0, kMaxArrowsPerLine}}, bag);
    }
    // The writer stores a line's dotting under drawStippled; files from before have only hatched.
    // The bag carries it as hatched, the id the objects take it under.
    if (const std::string_view stippled = AttributeText(element, "drawStippled"); !stippled.empty())
        bag.SetBool(ParamId::hatched, ParseSvgInt(stippled) != 0);
    bag.SetInt(ParamId::objectType, type);
    return bag;
}

// The margin by which a saved box may miss the points' extent: the rounding of six decimals.
constexpr float kBoxRounding = 2e-6f;

// The box a line was saved with, when the element states one (centre, width, height) that holds
// its points: the window widens the box of a thin or short line to a minimum it alone knows (ten of
// its pixels), so the box cannot be rebuilt from the points. A box that misses the points (a
// hand-edited file) is not the line's.
bool ReadSavedBox(const pugi::xml_node& element, CPolyLine& line) {
    const std::string_view center = AttributeText(element, "center");
    const std::string_view width = AttributeText(element, "width");
    const std::string_view height = AttributeText(element, "height");
    if (center.empty() || width.empty() || height.empty() || line.Points().empty()) return false;
    const Vec2 c = ParseSvgPoint(center);
    const float w = ParseSvgFloat(width), h = ParseSvgFloat(height);
    RectF extent{line.Points()[0].x, line.Points()[0].y, line.Points()[0].x, line.Points()[0].y};
    for (const Vec2& p : line.Points()) {
        extent.left = std::min(extent.left, p.x);
        extent.top = std::min(extent.top, p.y);
        extent.right = std::max(extent.right, p.x);
        extent.bottom = std::max(extent.bottom, p.y);
    }
    const RectF saved{c.x - std::fabs(w) / 2.0f, c.y - std::fabs(h) / 2.0f, c.x + std::fabs(w) / 2.0f,
                      c.y + std::fabs(h) / 2.0f};
    const bool holds = saved.left <= extent.left + kBoxRounding && saved.right >= extent.right - kBoxRounding &&
                       saved.top <= extent.top + kBoxRounding && saved.bottom >= extent.bottom - kBoxRounding;
    if (!holds) return false;
    // As they stand: through a rectangle the centre would be computed again and lose its last digit.
    line.SetParam(ParamId::center, CParamValue::Point(c));
    line.SetParam(ParamId::width, CParamValue::Float(w));
    line.SetParam(ParamId::height, CParamValue::Float(h));
    return true;
}

// The points as they stand (not integrated again), and the box around them (ReadSavedBox may
// replace it once the line is linked).
void ReadPoints(const pugi::xml_node& element, CPolyLine& line, std::size_t maxReserve) {
    const std::int32_t steps = line.Params().GetInt(ParamId::numSteps);
    const std::size_t expected = std::min(static_cast<std::size_t>(std::max(steps, 0)), maxReserve);
    line.SetPoints(ParseSvgPointList(AttributeText(element, "points"), expected));
    line.BoundingBoxFromPoints();
}

template <class Line>
std::shared_ptr<Line> BuildLine(const pugi::xml_node& element, int type, const std::vector<ParamDefault>& extras,
                                CCountClamp& clamp, std::size_t maxReserve = SIZE_MAX) {
    auto line = std::make_shared<Line>(LineBag(element, type, extras, clamp));
    ReadPoints(element, *line, maxReserve);
    return line;
}

DrawingObjectPtr BuildTimeLine(const pugi::xml_node& element, CCountClamp& clamp) {
    const CDrawingObjectParams bag = LineBag(element, OT_TIME_LINE, TimeLineParams(), clamp);
    auto line = std::make_shared<CTimeLine>(bag);
    ReadPoints(element, *line, SIZE_MAX);
    return line;
}

DrawingObjectPtr BuildVortex(const pugi::xml_node& element, CCountClamp& clamp) {
    CDrawingObjectParams bag;
    ReadParams(element, VortexParams(), bag);
    clamp.Apply(element, OT_VORTEX,
                {{ParamId::numArrows, 0, kMaxArrowsPerLine}, {ParamId::trajectorySteps, 0, kMaxTrajectorySteps}},
                bag);
    bag.SetInt(ParamId::objectType, OT_VORTEX);
    bag.SetBool(ParamId::IsSolid, false);
    bag.SetBool(ParamId::hatched, false);
    auto vortex = std::make_shared<CVortexObj>(bag);
    // The extents as the file states them where it does: twice a radius read back from six
    // decimals is not always the extent that was saved.
    const std::string_view width = AttributeText(element, "width");
    const std::string_view height = AttributeText(element, "height");
    if (!width.empty() && !height.empty()) {
        vortex->SetParam(ParamId::width, CParamValue::Float(ParseSvgFloat(width)));
        vortex->SetParam(ParamId::height, CParamValue::Float(ParseSvgFloat(height)));
        vortex->UpdateGeometry();
    }
    vortex->KeepSavedShape(bag.GetFloat(ParamId::r1), bag.GetFloat(ParamId::r2),
                           ParseSvgPointList(AttributeText(element, "points"), SIZE_MAX));
    return vortex;
}

// What every plain shape reads besides its geometry. The stroke width in the file is in domain
// units; times the scale it is the thickness in pixels again.
struct ShapeAttributes {
    SvgShapeStyle style;
    float rotation = 0.0f;
    bool hatched = false;
    bool solid = false;
};

ShapeAttributes ReadShapeAttributes(const pugi::xml_node& element, float scale) {
    ShapeAttributes a;
    a.style = ParseSvgStyle(AttributeText(element, "style"));
    a.style.thickness *= scale;
    a.rotation = ParseSvgRotation(AttributeText(element, "transform"));
    a.hatched = ParseSvgInt(AttributeText(element, "hatched")) != 0;
    a.solid = ParseSvgInt(AttributeText(element, "IsSolid")) != 0;
    return a;
}

void ApplyShapeAttributes(CDrawingObject& shape, const ShapeAttributes& a) {
    shape.SetSolid(a.solid);
    shape.SetRotation(a.rotation);
    shape.SetThickness(a.style.thickness);
    shape.SetParam(ParamId::hatched, CParamValue::Bool(a.hatched));
}

float FloatAttribute(const pugi::xml_node& element, const char* name) {
    return ParseSvgFloat(AttributeText(element, name));
}

DrawingObjectPtr BuildRectangle(const pugi::xml_node& element, float scale) {
    const ShapeAttributes a = ReadShapeAttributes(element, scale);
    const float x = FloatAttribute(element, "x"), y = FloatAttribute(element, "y");
    const float w = FloatAttribute(element, "width"), h = FloatAttribute(element, "height");
    auto shape = std::make_shared<CRectangle>(RectF{x, y, x + w, y + h}, a.style.color, a.solid);
    ApplyShapeAttributes(*shape, a);
    return shape;
}

DrawingObjectPtr BuildTriangle(const pugi::xml_node& element, float scale) {
    const ShapeAttributes a = ReadShapeAttributes(element, scale);
    std::vector<Vec2> p = ParseSvgPointList(AttributeText(element, "points"), 3);
    p.resize(3);
    // Apex on the left edge, base on the right: the first x, the second point, the third y.
    const RectF box{p[0].x, p[1].y, p[1].x, p[2].y};
    auto shape = std::make_shared<CTriangle>(box, a.style.color);
    ApplyShapeAttributes(*shape, a);
    return shape;
}

DrawingObjectPtr BuildEllipse(const pugi::xml_node& element, float scale) {
    const ShapeAttributes a = ReadShapeAttributes(element, scale);
    const Vec2 c{FloatAttribute(element, "cx"), FloatAttribute(element, "cy")};
    auto shape = std::make_shared<CEllipsoid>(c, FloatAttribute(element, "rx"), FloatAttribute(element, "ry"),
                                              a.style.color, a.solid);
    ApplyShapeAttributes(*shape, a);
    return shape;
}

// Null for the codes that have no builder (arrow heads, lines and plain poly lines among them).
DrawingObjectPtr BuildObject(const pugi::xml_node& element, int type, float scale, CCountClamp& clamp) {
    switch (type) {
        case OT_STREAM_LINE: {
            auto line = BuildLine<CStreamLine>(element, type, {}, clamp);
            // A stream line made in the window carries the flag (off but for one pinned to its start
            // frame, which also carries that frame); both are read only where the file has them, so
            // the line writes the same parameters again.
            if (const std::string_view fixed = AttributeText(element, "useFixedStartFrame"); !fixed.empty())
                line->Params().SetBool(ParamId::useFixedStartFrame, ParseSvgInt(fixed) != 0);
            if (const std::string_view start = AttributeText(element, "startFrame"); !start.empty())
                line->Params().SetInt(ParamId::startFrame, ParseSvgInt(start));
            // A pinned line was traced once in its start frame, in the region then shown: it keeps
            // the points read until something marks it.
            if (line->Params().GetBool(ParamId::useFixedStartFrame)) line->SetRecompute(false);
            return line;
        }
        case OT_PATH_LINE:
            return BuildLine<CPathLine>(element, type, PathLineParams(), clamp);
        case OT_STREAK_LINE: {
            auto line = BuildLine<CStreakLine>(element, type, StreakLineParams(), clamp);
            // It keeps the points read until something marks it.
            line->SetRecompute(false);
            return line;
        }
        case OT_TIME_LINE:
            return BuildTimeLine(element, clamp);
        case OT_SPEED_LINE:
            return BuildLine<CSpeedLine>(element, type, SpeedLineParams(), clamp, kSpeedLineReserve);
        case OT_VORTEX:
            return BuildVortex(element, clamp);
        case OT_RECTANGLE:
            return BuildRectangle(element, scale);
        case OT_TRIANGLE:
            return BuildTriangle(element, scale);
        case OT_ELLIPSE:
            return BuildEllipse(element, scale);
        default:
            return nullptr;
    }
}

struct ImportState {
    float scale = 1.0f;
    CCountClamp clamp;
    std::unordered_map<std::uint64_t, DrawingObjectPtr> byId;
    ObjectList topLevel;
};

// Makes `child` (just built, so without children) a child of `parent`. Such a child can only close
// a cycle with itself; the walk up also keeps the chain from growing past kMaxObjectDepth.
bool Link(const DrawingObjectPtr& parent, const DrawingObjectPtr& child) {
    int depth = 0;
    for (const CDrawingObject* p = parent.get(); p != nullptr; p = p->GetParent()) {
        if (p == child.get() || ++depth >= kMaxObjectDepth) return false;
    }
    if (parent->GetType() == OT_TIME_LINE && child->GetType() == OT_SPEED_LINE) {
        const auto timeLine = std::dynamic_pointer_cast<CTimeLine>(parent);
        const auto speedLine = std::dynamic_pointer_cast<CSpeedLine>(child);
        if (timeLine && speedLine) return timeLine->AddTrajectoryLine(speedLine);
    }
    return parent->AddChild(child);
}

// The built object, also when it was dropped (a speed line without a parent); null for an element
// that builds none.
DrawingObjectPtr ReadObject(const pugi::xml_node& element, int type, ImportState& state) {
    const DrawingObjectPtr object = BuildObject(element, type, state.scale, state.clamp);
    if (!object) return nullptr;
    bool linked = false;
    if (const std::uint64_t parent = ReadId(element, "parent"); parent != 0) {
        const auto it = state.byId.find(parent);
        // A parent not read before (a child written first, a hand-edited file) leaves the object
        // at top level.
        if (it != state.byId.end()) linked = Link(it->second, object);
    }
    // After linking: a time line gives each further trajectory line the settings of its first, and
    // the line then takes the box around its points.
    if (const auto line = std::dynamic_pointer_cast<CPolyLine>(object)) ReadSavedBox(element, *line);
    // A speed line lives only as a child; one without a parent is dropped, and so cannot be one.
    const bool kept = linked || type != OT_SPEED_LINE;
    if (!kept) return object;
    if (type != OT_SPEED_LINE) state.topLevel.push_back(object);
    // The first object under an id keeps it.
    if (const std::uint64_t id = ReadId(element, "id"); id != 0) state.byId.emplace(id, object);
    return object;
}

// The arrow-head elements the writer puts right after a line or a vortex (before its children);
// they name no parent, so they belong to the object whose element they follow. The object computes
// its heads itself; it keeps the file's outlines to write them again while they are its own.
class CArrowHeadCollector {
public:
    // An element that is not an arrow head ends the heads of the object before it.
    void Next(const DrawingObjectPtr& object) {
        Finish();
        owner_ = object;
    }
    void AddHead(const pugi::xml_node& element) {
        if (!owner_) return;
        const std::vector<Vec2> points = ParseSvgPointList(AttributeText(element, "points"), 4);
        if (points.size() != 4) {
            // Not an outline the writer makes: the object writes what it computes.
            broken_ = true;
            return;
        }
        heads_.push_back({points[0], points[1], points[2], points[3]});
    }
    void Finish() {
        if (owner_ && !broken_ && !heads_.empty()) {
            if (const auto line = std::dynamic_pointer_cast<CStreamLine>(owner_))
                line->KeepSavedArrowHeads(std::move(heads_));
            else if (const auto vortex = std::dynamic_pointer_cast<CVortexObj>(owner_))
                vortex->KeepSavedArrowHeads(std::move(heads_));
        }
        owner_.reset();
        heads_.clear();
        broken_ = false;
    }

private:
    DrawingObjectPtr owner_;
    std::vector<ArrowOutline> heads_;
    bool broken_ = false;
};

// Whether the element is something a figure adds around the illustration (the field image, axes,
// legend, what other viewers need to show the objects): its class holds a word starting "kelvane-".
bool IsFigureAddition(const pugi::xml_node& element) {
    const std::string_view classes = element.attribute("class").value();
    constexpr std::string_view kMark = "kelvane-";
    for (std::size_t i = SkipSpace(classes, 0); i < classes.size();) {
        std::size_t end = i;
        while (end < classes.size() && !IsSpace(classes[end])) ++end;
        if (classes.substr(i, end - i).substr(0, kMark.size()) == kMark) return true;
        i = SkipSpace(classes, end);
    }
    return false;
}

// The objects of one element's children, and the time step of its last <timestep> (0 without one).
std::int32_t Walk(const pugi::xml_node& element, int depth, ImportState& state) {
    std::int32_t timestep = 0;
    CArrowHeadCollector heads;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element || IsFigureAddition(child)) continue;
        const char* name = child.name();
        if (EqualsIgnoringCase(name, "g")) {
            heads.Next(nullptr);
            // The inner time step is not used.
            if (depth < kMaxGroupDepth) Walk(child, depth + 1, state);
        } else if (EqualsIgnoringCase(name, "timestep")) {
            heads.Next(nullptr);
            timestep = ParseSvgInt(child.child_value());
        } else if (const int type = ParseSvgInt(AttributeText(child, "objectType")); type == OT_ARROW) {
            heads.AddHead(child);
        } else {
            heads.Next(ReadObject(child, type, state));
        }
    }
    heads.Finish();
    return timestep;
}

class CLoadingFlag {
public:
    explicit CLoadingFlag(CKelvaneDoc& doc) : doc_(doc) { doc_.SetSvgLoading(true); }
    ~CLoadingFlag() { doc_.SetSvgLoading(false); }
    CLoadingFlag(const CLoadingFlag&) = delete;
    CLoadingFlag& operator=(const CLoadingFlag&) = delete;

private:
    CKelvaneDoc& doc_;
};

void SetError(std::string* error, std::string text) {
    if (error != nullptr) *error = std::move(text);
}

// Parses `text` in place: the reader writes into it.
bool ImportOwnedText(std::string& text, CKelvaneDoc& doc, float scale, std::string* error,
                     std::vector<std::string>* warnings) {
    try {
        pugi::xml_encoding encoding = pugi::encoding_auto;
        if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
            static_cast<unsigned char>(text[1]) == 0xFE) {
            text = Utf16LeToUtf8(std::string_view(text).substr(2));
            encoding = pugi::encoding_utf8;
        }
        pugi::xml_document xml;
        const pugi::xml_parse_result parsed =
            xml.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, encoding);
        if (!parsed) {
            SetError(error, std::string("not an XML file: ") + parsed.description() + " at byte " +
                                std::to_string(parsed.offset));
            return false;
        }
        const pugi::xml_node svg = xml.child("svg");
        if (!svg) return true;

        ImportState state;
        state.scale = (scale > 0.0f && std::isfinite(scale)) ? scale : 1.0f;
        // Only the first element inside <svg>, the group the writer opens, is walked.
        pugi::xml_node first = svg.first_child();
        while (first && (first.type() != pugi::node_element || IsFigureAddition(first))) first = first.next_sibling();
        const std::int32_t timestep = first ? Walk(first, 0, state) : 0;

        ObjectList& objects = doc.Objects();
        objects.reserve(objects.size() + state.topLevel.size());
        objects.insert(objects.end(), state.topLevel.begin(), state.topLevel.end());
        const CAmiraVectorField2D* field = doc.GetField();
        if (field != nullptr && timestep >= 0 && static_cast<unsigned>(timestep) < field->GetFrameCount())
            doc.SetFrame(static_cast<unsigned>(timestep));
        if (warnings != nullptr) {
            std::vector<std::string>& told = state.clamp.Warnings();
            warnings->insert(warnings->end(), std::make_move_iterator(told.begin()),
                             std::make_move_iterator(told.end()));
        }
        return true;
    } catch (const std::exception& e) {
        // Out of memory on a huge file, before anything reached the document.
        SetError(error, std::string("unable to read the illustration: ") + e.what());
        return false;
    }
}

}  // namespace

std::int32_t ParseSvgInt(std::string_view text) {
    std::size_t i = SkipSpace(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        if (value < kLimit) value = value * 10 + (text[i] - '0');
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

float ParseSvgFloat(std::string_view text) {
    const std::size_t i = SkipSpace(text, 0);
    float value = 0.0f;
    ReadDecimal(text.data() + i, text.data() + text.size(), &value);
    return value;
}

std::uint64_t ParseSvgHex(std::string_view text) {
    std::size_t i = SkipSpace(text, 0);
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    std::uint64_t value = 0;
    for (int d = 0; i < text.size() && (d = HexDigit(text[i])) >= 0; ++i)
        value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<std::uint64_t>(d);
    return value;
}

Color4 ParseSvgColor(std::string_view text) {
    const std::size_t hash = text.find('#');
    const std::uint64_t v = ParseSvgHex(hash == std::string_view::npos ? text : text.substr(hash + 1));
    auto channel = [v](int shift) { return static_cast<float>((v >> shift) & 0xFF) / 255.0f; };
    return {channel(16), channel(8), channel(0), 1.0f};
}

Vec2 ParseSvgPoint(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return {ParseSvgFloat(text), 0.0f};
    return {ParseSvgFloat(text.substr(0, comma)), ParseSvgFloat(text.substr(comma + 1))};
}

std::vector<Vec2> ParseSvgPointList(std::string_view text, std::size_t expected) {
    std::vector<Vec2> points;
    // The shortest token, "0,0", and a blank.
    points.reserve(std::min(expected, text.size() / 4 + 1));
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && IsSpace(*p)) ++p;
        if (p == end) break;
        // The tokens the writer makes are two numbers and a comma: read them in one pass.
        Vec2 q;
        const char* const comma = ReadDecimal(p, end, &q.x);
        if (comma != p && comma < end && *comma == ',') {
            const char* const stop = ReadDecimal(comma + 1, end, &q.y);
            if (stop != comma + 1 && (stop == end || IsSpace(*stop))) {
                points.push_back(q);
                p = stop;
                continue;
            }
        }
        // Any other token: split at its first comma, each side read as far as it is a number.
        const char* const token = p;
        const char* first = nullptr;
        while (p < end && !IsSpace(*p)) {
            if (*p == ',' && first == nullptr) first = p;
            ++p;
        }
        if (first == nullptr || first == token || first + 1 == p) continue;
        points.push_back(
            {ParseSvgFloat(std::string_view(token, static_cast<std::size_t>(first - token))),
             ParseSvgFloat(std::string_view(first + 1, static_cast<std::size_t>(p - first - 1)))});
    }
    return points;
}

SvgShapeStyle ParseSvgStyle(std::string_view style) {
    SvgShapeStyle result;
    std::size_t start = 0;
    while (start <= style.size()) {
        std::size_t stop = style.find(';', start);
        if (stop == std::string_view::npos) stop = style.size();
        const std::string_view declaration = style.substr(start, stop - start);
        start = stop + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = declaration.substr(0, colon);
        const std::string_view value = declaration.substr(colon + 1);
        if (name == "fill" || name == "stroke") {
            if (value != "none") result.color = ParseSvgColor(value);
        } else if (name == "stroke-width") {
            result.thickness = ParseSvgFloat(value);
        }
    }
    return result;
}

float ParseSvgRotation(std::string_view transform) {
    const std::size_t open = transform.find('(');
    if (open == std::string_view::npos) return 0.0f;
    const std::string_view rest = transform.substr(open + 1);
    return ParseSvgFloat(rest.substr(0, rest.find(',')));
}

bool ImportSvgText(std::string_view bytes, CKelvaneDoc& doc, float scale, std::string* error,
                   std::vector<std::string>* warnings) {
    const CLoadingFlag loading(doc);
    std::string text(bytes);
    return ImportOwnedText(text, doc, scale, error, warnings);
}

bool ImportSvg(const std::string& path, CKelvaneDoc& doc, float scale, std::string* error,
               std::vector<std::string>* warnings) {
    // Loading from the first step to the last, whatever way the import ends.
    const CLoadingFlag loading(doc);
    std::string text;
    try {
        std::string reason;
        if (!ReadWholeFile(path, &text, &reason)) {
            SetError(error, std::move(reason));
            return false;
        }
    } catch (const std::exception&) {
        SetError(error, kSvgUnableToOpen);
        return false;
    }
    return ImportOwnedText(text, doc, scale, error, warnings);
}
