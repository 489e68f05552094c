/*
 * Reads a two-component velocity from a NetCDF file into a CFieldBuilder by way of the NetCDF C
 * library. ReadNetCdf holds the library mutex and runs one CNetCdfRead, whose Run checks a classic
 * header, opens the file, lists the variables, chooses u and v, settles level and sizes, reads the
 * axes, works out units and then converts the frames. The order matters: the units need the time
 * unit and the latitudes, and the frames need the row factors and a builder that has begun. Stored
 * values are decoded, multiplied by their row's factor and written so that x and y increase. A
 * step that fails fills the shared error and ends the run.
 */
#include "NetCdfReader.h"

#include <fcntl.h>
#include <netcdf.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "NetCdfClassicHeader.h"
#include "NetCdfUnits.h"

namespace {

// The NetCDF C library keeps global state and must not be entered from two threads at once.
std::mutex g_libraryMutex;

constexpr double kEarthRadiusMetres = 6371000.0;
// How far (in steps) a coordinate may lie from where equal steps put it for the grid to count as
// uniform; the same holds the time steps to "even".
constexpr double kUniformTolerance = 1e-4;
// Values read from the library at a time: coordinates in blocks, frames in slabs of whole rows.
constexpr std::size_t kBlockValues = 1 << 16;
constexpr std::size_t kSlabValues = 1 << 17;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Six significant digits, for messages only: 0.1234567 reads 0.123457.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
    return out;
}

// Characters, strings and user-defined types fall to the default, so they serve neither as a
// velocity nor as an axis nor as a numeric attribute.
bool IsNumeric(nc_type type) {
    switch (type) {
    case NC_BYTE: case NC_UBYTE: case NC_SHORT: case NC_USHORT: case NC_INT: case NC_UINT:
    case NC_INT64: case NC_UINT64: case NC_FLOAT: case NC_DOUBLE:
        return true;
    default:
        return false;
    }
}

// A text attribute (characters, or one netCDF-4 string); nothing when absent or of another type.
std::optional<std::string> TextAttribute(int nc, int var, const char* name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR) return std::nullopt;
    if (type == NC_CHAR) {
        std::string text(length, '\0');
        if (length > 0 && nc_get_att_text(nc, var, name, text.data()) != NC_NOERR) return std::nullopt;
        // Writers in C often count the terminating zero.
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    if (type == NC_STRING && length == 1) {
        char* value = nullptr;
        if (nc_get_att_string(nc, var, name, &value) != NC_NOERR) return std::nullopt;
        // A null string counts as an attribute that is present but empty. The copy is made before
        // the library's own string is freed.
        std::string text = value != nullptr ? value : "";
        nc_free_string(1, &value);
        return text;
    }
    return std::nullopt;
}

// The values of a numeric attribute; empty when absent or not numeric.
std::vector<double> NumberAttribute(int nc, int var, const char* name, nc_type* typeOut = nullptr) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    // The length test comes before the read so that callers may take element 0 of any result that
    // is not empty.
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || !IsNumeric(type) || length == 0) return {};
    std::vector<double> values(length);
    if (nc_get_att_double(nc, var, name, values.data()) != NC_NOERR) return {};
    if (typeOut != nullptr) *typeOut = type;
    return values;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A variable as the library lists it. `dims` holds dimension ids with the slowest varying first,
// so comparing two `dims` tells whether two variables share the same axes in the same order.
struct SVariable {
    int id = -1;
    std::string name;
    nc_type type = NC_NAT;
    std::vector<int> dims;
};

// Where a variable's axes are: (y, x), (time, y, x), (level, y, x) or (time, level, y, x).
struct SShape {
    // While this is false the ids below mean nothing. With it set, an id of -1 says that the
    // variable has no such axis.
    bool ok = false;
    int timeDim = -1;
    int levelDim = -1;
    int yDim = -1;
    int xDim = -1;
};

// How stored values become velocities, in CF's order: the values that mark "no value" are
// recognised first (in the stored type), then scale and offset are applied.
struct SDecoding {
    bool hasFill = false;
    double fill = 0.0;
    std::vector<double> missing;
    double validMin = -std::numeric_limits<double>::infinity();
    double validMax = std::numeric_limits<double>::infinity();
    bool validOnStored = true;  // valid_range in the stored type, else in the unpacked one
    double scale = 1.0;
    double offset = 0.0;
    double unsignedWrap = 0.0;  // 2^bits for integers flagged _Unsigned, else 0

    // The velocity for a stored value, or nothing when it marks no value.
    bool Decode(double stored, double* out) const {
        // A NaN would slip through the tests below, since its comparisons with the fill and the
        // bounds are all false.
        if (std::isnan(stored)) return false;
        if (hasFill && stored == fill) return false;
        for (double m : missing)
            if (stored == m) return false;
        // The library delivers an unsigned 200 kept in a signed byte as -56, and -56 + 256 gives
        // 200 back. This follows the fill and missing tests, which compare with the signed value,
        // and precedes the range test.
        if (unsignedWrap != 0.0 && stored < 0.0) stored += unsignedWrap;
        if (validOnStored && (stored < validMin || stored > validMax)) return false;
        // With a scale of 0.01 and an offset of 5, a stored 200 becomes 7.
        const double value = stored * scale + offset;
        if (!validOnStored && (value < validMin || value > validMax)) return false;
        *out = value;
        // `out` has been written even when an infinite value makes this false, so callers must go
        // by the result.
        return std::isfinite(value);
    }
    // Most variables mark no value with at most a fill and one missing value: those rows are
    // converted by ConvertRow below.
    bool FitsRowForm() const { return missing.size() <= 1 && unsignedWrap == 0.0; }
};

// A decoding in the form ConvertRow takes: every test a comparison, the ones not asked for made
// always true (NaN never equals a value; infinite bounds hold every finite one).
struct SRowDecoding {
    double fill, missing;
    double storedMin, storedMax, valueMin, valueMax;
    double scale, offset;

    // Takes over one missing value and no unsigned wrap, so it stands for `d` only where
    // d.FitsRowForm() holds. ReadFrames builds it in either case but converts with it only then.
    explicit SRowDecoding(const SDecoding& d) {
        constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
        constexpr double kInf = std::numeric_limits<double>::infinity();
        fill = d.hasFill ? d.fill : kNone;
        missing = d.missing.empty() ? kNone : d.missing[0];
        storedMin = d.validOnStored ? d.validMin : -kInf;
        storedMax = d.validOnStored ? d.validMax : kInf;
        valueMin = d.validOnStored ? -kInf : d.validMin;
        valueMax = d.validOnStored ? kInf : d.validMax;
        scale = d.scale;
        offset = d.offset;
    }

    // False when no bound is finite; InRange could then reject nothing that the finite test in
    // ConvertRow lets through, and is left out.
    bool HasRange() const {
        return std::isfinite(storedMin) || std::isfinite(storedMax) || std::isfinite(valueMin) || std::isfinite(valueMax);
    }
    bool InRange(double stored, double value) const {
        // The single & evaluates every comparison instead of jumping out at the first false one,
        // which keeps the caller's loop free of branches.
        return (stored >= storedMin) & (stored <= storedMax) & (value >= valueMin) & (value <= valueMax);
    }
};

// One row of stored u and v (units factors fu, fv) into (u, v) float pairs, x reversed when
// kFlipX; nodes where either component has no value become zero. Without branches and, unless
// kRanges, without the valid-range tests (the usual case): it is most of a conversion's own time.
// Returns the nodes without a value.
template <bool kFlipX, bool kRanges>
std::size_t ConvertRow(const double* su, const double* sv, std::size_t nx, const SRowDecoding& du,
                       const SRowDecoding& dv, double fu, double fv, float* row) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < nx; ++i) {
        // Both values are worked out before it is known whether they count; a fill value simply
        // yields a number that the selection below drops.
        const double a = su[i], b = sv[i];
        const double va = a * du.scale + du.offset, vb = b * dv.scale + dv.offset;
        const double x = va * fu, y = vb * fv;
        // A value beyond float's range cannot be held; it is no velocity either. NaN fails this
        // test too.
        bool ok = (a != du.fill) & (a != du.missing) & (b != dv.fill) & (b != dv.missing) &
                  (std::fabs(x) <= FLT_MAX) & (std::fabs(y) <= FLT_MAX);
        if constexpr (kRanges) {
            ok &= du.InRange(a, va);
            ok &= dv.InRange(b, vb);
        }
        // Flipping mirrors the node but keeps u before v: in a row of 4, node 0 goes to floats 6
        // and 7.
        const std::size_t at = 2 * (kFlipX ? nx - 1 - i : i);
        // The choice is made in double, before the cast, so a value too large for a float is not
        // converted.
        row[at] = static_cast<float>(ok ? x : 0.0);
        row[at + 1] = static_cast<float>(ok ? y : 0.0);
        missing += ok ? 0 : 1;
    }
    return missing;
}

// The same for any decoding (several missing values, _Unsigned integers).
std::size_t ConvertRowGenerally(const double* su, const double* sv, std::size_t nx, const SDecoding& du,
                                const SDecoding& dv, double fu, double fv, bool flipX, float* row) {
    std::size_t missing = 0;
    for (std::size_t i = 0; i < nx; ++i) {
        double a = 0.0, b = 0.0;
        // Decoding v is skipped when u has no value. The node still becomes zero in both
        // components, so half a velocity is not stored.
        bool ok = du.Decode(su[i], &a) && dv.Decode(sv[i], &b);
        a *= fu;
        b *= fv;
        ok = ok && std::fabs(a) <= FLT_MAX && std::fabs(b) <= FLT_MAX;
        const std::size_t at = 2 * (flipX ? nx - 1 - i : i);
        row[at] = static_cast<float>(ok ? a : 0.0);
        row[at + 1] = static_cast<float>(ok ? b : 0.0);
        missing += ok ? 0 : 1;
    }
    return missing;
}

// A coordinate axis read in blocks: where it starts and ends, and how far its values stray from
// equal steps.
struct SAxisScan {
    // The steps keep their sign: on an axis falling by 2 both minStep and maxStep lie near -2.
    // They stay 0 when ScanAxis stops after the two ends.
    double first = 0.0;
    double last = 0.0;
    double minStep = 0.0;
    double maxStep = 0.0;
    double worstDeviation = 0.0;  // in steps
    bool finite = true;
    bool monotonic = true;
};

// One read of one file. It keeps references to the caller's path, options, builder, source and
// error, which must outlive it; `source` and `error` must not be null, as the constructor
// dereferences them.
class CNetCdfRead {
public:
    CNetCdfRead(const std::string& path, const SFlowOptions& options, CFieldBuilder& builder, SFlowSource* source,
                SFlowReadError* error)
        : path_(path), options_(options), builder_(builder), source_(*source), error_(*error) {}
    // Closes the file on every way out of Run, including the refusals. A negative nc_ means that
    // nothing is open.
    ~CNetCdfRead() {
        if (nc_ >= 0) nc_close(nc_);
    }
    CNetCdfRead(const CNetCdfRead&) = delete;
    CNetCdfRead& operator=(const CNetCdfRead&) = delete;

    bool Run();

private:
    // Returns false so that a step can end with `return Refuse(...)`; Run passes the false on
    // without adding to the reason.
    bool Refuse(const std::string& reason) {
        error_.kind = EFlowReadFailure::REFUSED;
        error_.reason = "cannot read " + Quote(path_) + ": " + reason;
        return false;
    }
    bool LibraryFailed(int rc) { return Refuse(std::string("the NetCDF library reports \"") + nc_strerror(rc) + "\""); }

    bool CheckClassicHeader();
    bool LoadVariables();
    std::string DimName(int dim) const;
    std::size_t DimLength(int dim) const;
    const SVariable* Find(const std::string& name) const;
    const SVariable* CoordinateVariable(int dim) const;
    SShape ShapeOf(const SVariable& v) const;
    bool IsVertical(int dim) const;
    std::vector<const SVariable*> Candidates() const;
    bool Choose(const SVariable** u, const SVariable** v);
    bool ChooseByConvention(const std::vector<const SVariable*>& candidates, const SVariable** u,
                            const SVariable** v, bool* ambiguous) const;
    bool NeedsChoice(const std::vector<const SVariable*>& candidates, const std::string& why);
    bool CheckCurvilinear(const SVariable& u, const SShape& shape);
    // floatPrecision: judge evenness no finer than float precision, whatever the stored type.
    bool ScanAxis(const SVariable& var, std::size_t n, bool floatPrecision, SAxisScan* scan);
    bool SpatialAxis(const SShape& shape, bool isX, double* first, double* last);
    bool TimeAxis(const SShape& shape, double* step);
    SDecoding DecodingOf(const SVariable& v) const;
    void WorkOutUnits(const SVariable& u, const SVariable& v, const SShape& shape, double yFirst, double yLast);
    bool ReadFrames(const SVariable& u, const SVariable& v, const SShape& shape, int level, bool flipX, bool flipY);

    const std::string& path_;
    const SFlowOptions& options_;
    CFieldBuilder& builder_;
    SFlowSource& source_;
    SFlowReadError& error_;
    int nc_ = -1;
    // Filled once by LoadVariables. Find, Candidates and Choose hand out pointers into it, so it
    // must not grow or be reordered afterwards.
    std::vector<SVariable> variables_;
    // Set by WorkOutUnits: the factor of each stored row (in file order) for u and for v.
    std::vector<double> uFactor_, vFactor_;
    bool poleRows_ = false;
    // Set by TimeAxis and read by WorkOutUnits; empty when there is no time unit that could be
    // parsed.
    std::optional<STimeUnit> timeUnit_;
    // Set by Run after the sizes have been checked, and needed by TimeAxis, WorkOutUnits and
    // ReadFrames.
    int nx_ = 0, ny_ = 0, nt_ = 0;
};

bool CNetCdfRead::CheckClassicHeader() {
    // O_NONBLOCK keeps the open from waiting for a writer if the path names a pipe.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Refuse(std::strerror(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // Saved first, because close may change errno.
        const int code = errno;
        close(fd);
        return Refuse(std::strerror(code));
    }
    const std::size_t bytes = static_cast<std::size_t>(st.st_size);
    unsigned char magic[4] = {0, 0, 0, 0};
    // Files under 4 bytes take this way out too, so the mapping below is not asked for a length of
    // zero.
    if (bytes < 4 || pread(fd, magic, 4, 0) != 4 || !IsClassicNetCdf(magic, 4)) {
        close(fd);
        return true;  // netCDF-4 and anything else: the library judges
    }
    void* view = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
    // errno is taken before close can change it, and is used only if the mapping failed. The
    // mapping itself outlives the descriptor.
    const int code = errno;
    close(fd);
    if (view == MAP_FAILED) return Refuse(std::string("cannot map it: ") + std::strerror(code));
    std::string why;
    const bool ok = CheckClassicNetCdf(static_cast<const unsigned char*>(view), bytes, &why);
    munmap(view, bytes);
    // Refuse returns false, so the whole expression is false exactly when the check failed. `why`
    // is its own string, so it can be used after the unmapping.
    return ok || Refuse(why);
}

// Copies name, type and dimension ids of each variable, so that the later steps can search them
// without asking the library again. For a netCDF-4 file these are the variables of the root group;
// subgroups are not entered.
bool CNetCdfRead::LoadVariables() {
    int count = 0;
    if (const int rc = nc_inq_nvars(nc_, &count); rc != NC_NOERR) return LibraryFailed(rc);
    variables_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int id = 0; id < count; ++id) {
        SVariable v;
        v.id = id;
        // NC_MAX_NAME does not count the terminating zero.
        char name[NC_MAX_NAME + 1] = {};
        int rank = 0;
        if (const int rc = nc_inq_varname(nc_, id, name); rc != NC_NOERR) return LibraryFailed(rc);
        if (const int rc = nc_inq_vartype(nc_, id, &v.type); rc != NC_NOERR) return LibraryFailed(rc);
        if (const int rc = nc_inq_varndims(nc_, id, &rank); rc != NC_NOERR) return LibraryFailed(rc);
        v.name = name;
        v.dims.resize(static_cast<std::size_t>(std::max(rank, 0)));
        // A scalar has no ids to fetch and keeps an empty `dims`, which ShapeOf turns down.
        if (rank > 0) {
            if (const int rc = nc_inq_vardimid(nc_, id, v.dims.data()); rc != NC_NOERR) return LibraryFailed(rc);
        }
        variables_.push_back(std::move(v));
    }
    return true;
}

std::string CNetCdfRead::DimName(int dim) const {
    char name[NC_MAX_NAME + 1] = {};
    // The placeholder lets a message be built without an error path of its own.
    if (nc_inq_dimname(nc_, dim, name) != NC_NOERR) return "?";
    return name;
}

std::size_t CNetCdfRead::DimLength(int dim) const {
    std::size_t length = 0;
    // A failed query reads as length 0, which Run then refuses as an empty level axis, a grid that
    // is too small or a file without a time step.
    if (nc_inq_dimlen(nc_, dim, &length) != NC_NOERR) return 0;
    return length;
}

const SVariable* CNetCdfRead::Find(const std::string& name) const {
    for (const SVariable& v : variables_)
        if (v.name == name) return &v;
    return nullptr;
}

// The 1-D variable of the dimension's own name, when it is numeric.
const SVariable* CNetCdfRead::CoordinateVariable(int dim) const {
    const SVariable* v = Find(DimName(dim));
    // The dimension itself is compared too: a variable of the right name that runs over another
    // dimension says nothing about this one.
    if (v == nullptr || v->dims.size() != 1 || v->dims[0] != dim || !IsNumeric(v->type)) return nullptr;
    return v;
}

// A dimension whose coordinate variable says it is vertical (CF: axis "Z", or a "positive" direction).
bool CNetCdfRead::IsVertical(int dim) const {
    const SVariable* c = CoordinateVariable(dim);
    if (c == nullptr) return false;
    const std::optional<std::string> axis = TextAttribute(nc_, c->id, "axis");
    if (axis && (*axis == "Z" || *axis == "z")) return true;
    // The presence of the attribute is enough; its text, up or down, is not looked at.
    return TextAttribute(nc_, c->id, "positive").has_value();
}

// Tells the axes from the back: the last dimension is x, the one before it y. The result has ok
// false for data that is not numeric or has fewer than 2 or more than 4 dimensions.
SShape CNetCdfRead::ShapeOf(const SVariable& v) const {
    SShape s;
    if (!IsNumeric(v.type)) return s;
    const std::size_t rank = v.dims.size();
    if (rank < 2 || rank > 4) return s;
    s.xDim = v.dims[rank - 1];
    s.yDim = v.dims[rank - 2];
    if (rank == 3) {
        // With three dimensions the first can be time or level, and only its coordinate variable
        // can tell. Without a sign of being vertical it counts as time.
        if (IsVertical(v.dims[0])) {
            s.levelDim = v.dims[0];
        } else {
            s.timeDim = v.dims[0];
        }
    } else if (rank == 4) {
        // With four dimensions position alone decides: time first, then level.
        s.timeDim = v.dims[0];
        s.levelDim = v.dims[1];
    }
    s.ok = true;
    return s;
}

// The variables of a velocity's shape, in file order, less the ones that describe the grid
// (2-D coordinates, cell bounds). (y, x) fields count only in a file without time or levels,
// where they are the flow; beside time-dependent data they are masks and depths.
std::vector<const SVariable*> CNetCdfRead::Candidates() const {
    // Gathered from all variables before any is judged, because a grid variable may come earlier
    // in the file than the one that refers to it.
    std::set<std::string> describing;
    for (const SVariable& v : variables_) {
        for (const char* attribute : {"coordinates", "bounds", "climatology"}) {
            if (const std::optional<std::string> text = TextAttribute(nc_, v.id, attribute))
                for (const std::string& w : Words(*text)) describing.insert(w);
        }
    }
    std::vector<const SVariable*> out;
    bool deeper = false;
    for (const SVariable& v : variables_) {
        if (v.name.empty() || describing.count(v.name) != 0) continue;
        const SShape s = ShapeOf(v);
        if (!s.ok) continue;
        const std::optional<std::string> standard = TextAttribute(nc_, v.id, "standard_name");
        if (standard && (*standard == "longitude" || *standard == "latitude")) continue;
        out.push_back(&v);
        deeper = deeper || v.dims.size() > 2;
    }
    // With u and v over (time, y, x) and a depth over (y, x), the depth goes; in a file with
    // nothing deeper the (y, x) fields stay.
    if (deeper) out.erase(std::remove_if(out.begin(), out.end(), [](const SVariable* v) { return v->dims.size() == 2; }),
                          out.end());
    return out;
}

// The northward (y) partner of an eastward (x) velocity's CF standard name, or "" for any other.
std::string PartnerStandardName(const std::string& name) {
    // Works on whole words between underscores, so that "x" is matched only as a word of its own:
    // "sea_water_x_velocity" gives "sea_water_y_velocity", and "eastward_wind" gives
    // "northward_wind".
    std::vector<std::string> words;
    for (std::size_t at = 0;;) {
        const std::size_t cut = name.find('_', at);
        words.push_back(name.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos) break;
        at = cut + 1;
    }
    bool flow = false;
    // One excluded word ends the search even if "wind" was seen before it:
    // "tendency_of_eastward_wind" gives an empty result.
    for (const std::string& w : words) {
        if (w == "velocity" || w == "wind") flow = true;
        // Quantities named after a velocity that are not one.
        if (w == "shear" || w == "stress" || w == "flux" || w == "tendency" || w == "transport" || w == "derivative" ||
            w == "divergence" || w == "due" || w == "squared")
            return {};
    }
    if (!flow) return {};
    bool swapped = false;
    for (std::string& w : words) {
        if (w == "eastward") {
            w = "northward";
            swapped = true;
        }
    }
    // The plain axis letter is tried only when no "eastward" was found, so the two ways of naming
    // a direction are not mixed.
    if (!swapped) {
        for (std::string& w : words) {
            if (w == "x") {
                w = "y";
                swapped = true;
            }
        }
    }
    // A velocity without an eastward or x word, such as a northward one, has no partner here. That
    // way a pair is found from its u side only and is not listed twice.
    if (!swapped) return {};
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) out += (i > 0 ? "_" : "") + words[i];
    return out;
}

// Pairs of names that mean (u, v) in the codes that write NetCDF.
constexpr std::pair<const char*, const char*> kCommonNames[] = {
    {"u", "v"},       {"U", "V"},         {"ux", "uy"},     {"vx", "vy"},   {"velocity_x", "velocity_y"},
    {"uo", "vo"},     {"u_velocity", "v_velocity"},         {"x_velocity", "y_velocity"},
    {"vel_x", "vel_y"}, {"velx", "vely"}, {"water_u", "water_v"}, {"ucur", "vcur"}, {"uvel", "vvel"},
    {"UVEL", "VVEL"}, {"uwnd", "vwnd"},   {"u_wind", "v_wind"}, {"ua", "va"},   {"uas", "vas"},
    {"u10", "v10"},
};

// Succeeds only when exactly one pair is found. `ambiguous` separates several pairs from none,
// which changes the message Choose gives.
bool CNetCdfRead::ChooseByConvention(const std::vector<const SVariable*>& candidates, const SVariable** u,
                                     const SVariable** v, bool* ambiguous) const {
    *ambiguous = false;
    // Pairs by standard name come first. Both members must share their dimensions, or one read
    // request could not serve the two.
    std::vector<std::pair<const SVariable*, const SVariable*>> pairs;
    std::vector<std::string> standard;
    for (const SVariable* c : candidates) standard.push_back(TextAttribute(nc_, c->id, "standard_name").value_or(""));
    for (std::size_t a = 0; a < candidates.size(); ++a) {
        const std::string partner = PartnerStandardName(standard[a]);
        if (partner.empty()) continue;
        for (std::size_t b = 0; b < candidates.size(); ++b)
            if (b != a && standard[b] == partner && candidates[b]->dims == candidates[a]->dims)
                pairs.emplace_back(candidates[a], candidates[b]);
    }
    // Common names are a fallback only: a file with two standard-name pairs, say a wind and a
    // current, is not settled by one of them also being called u and v.
    if (pairs.empty()) {
        for (const auto& [uName, vName] : kCommonNames) {
            const SVariable* cu = nullptr;
            const SVariable* cv = nullptr;
            for (const SVariable* c : candidates) {
                // Compares the text, with case: "U" pairs with "V" but not with "v".
                if (c->name == uName) cu = c;
                if (c->name == vName) cv = c;
            }
            if (cu != nullptr && cv != nullptr && cu->dims == cv->dims) pairs.emplace_back(cu, cv);
        }
    }
    // A file with both u, v and u10, v10 gives two pairs, so the choice goes to the user.
    if (pairs.size() == 1) {
        *u = pairs[0].first;
        *v = pairs[0].second;
        return true;
    }
    *ambiguous = pairs.size() > 1;
    return false;
}

// Fills the error so that the caller can offer a choice, and returns false as Refuse does.
bool CNetCdfRead::NeedsChoice(const std::vector<const SVariable*>& candidates, const std::string& why) {
    error_.kind = EFlowReadFailure::NEEDS_CHOICE;
    error_.candidates.clear();
    for (const SVariable* c : candidates) error_.candidates.push_back(c->name);
    error_.levels = 0;
    // The first candidate that has a level axis sets the number of levels offered; the others are
    // not compared with it.
    for (const SVariable* c : candidates) {
        const SShape s = ShapeOf(*c);
        if (s.levelDim >= 0) {
            // Clamped before the cast, since a dimension's length can exceed what an int holds.
            error_.levels = static_cast<int>(std::min<std::size_t>(DimLength(s.levelDim), INT32_MAX));
            break;
        }
    }
    error_.reason = Quote(path_) + " holds the velocity candidates " + JoinNames(error_.candidates) + " " + why +
                    ": choose two with --u NAME --v NAME" +
                    (error_.levels > 0 ? " (and a level from 0 to " + std::to_string(error_.levels - 1) +
                                             " with --level K)"
                                       : "");
    return false;
}

// Names from the options win over every convention. On success both pointers are set, point into
// variables_ and have equal `dims`, so Run can take the shape from u alone.
bool CNetCdfRead::Choose(const SVariable** u, const SVariable** v) {
    const std::vector<const SVariable*> candidates = Candidates();
    if (!options_.u.empty() || !options_.v.empty()) {
        if (options_.u.empty() || options_.v.empty())
            return Refuse("both velocity variables must be named (--u NAME --v NAME), not only one");
        // Named variables are looked up among all variables, not just the candidates, so a (y, x)
        // field beside time-dependent data can still be asked for. Which output to set is told by
        // the address of the option, not by its text.
        for (const std::string* name : {&options_.u, &options_.v}) {
            const SVariable* found = Find(*name);
            if (found == nullptr) {
                std::vector<std::string> names;
                for (const SVariable* c : candidates) names.push_back(c->name);
                return Refuse("it has no variable " + Quote(*name) +
                              (names.empty() ? std::string() : " (its velocity candidates: " + JoinNames(names) + ")"));
            }
            // Run calls ShapeOf again and does not test ok, so a variable of the wrong shape must
            // be stopped here.
            if (!ShapeOf(*found).ok)
                return Refuse("its variable " + Quote(*name) +
                              " is not numeric data over (time, y, x), (time, level, y, x) or (y, x)");
            (name == &options_.u ? *u : *v) = found;
        }
        if ((*u)->dims != (*v)->dims)
            return Refuse("its variables " + Quote(options_.u) + " and " + Quote(options_.v) +
                          " are not over the same dimensions");
        return true;
    }
    if (candidates.size() < 2)
        return Refuse("it holds no two variables over (time, y, x), (time, level, y, x) or (y, x) to take as the velocity");
    bool ambiguous = false;
    if (ChooseByConvention(candidates, u, v, &ambiguous)) return true;
    return NeedsChoice(candidates, ambiguous ? "and more than one pair named as velocities"
                                             : "but none named as a velocity by CF standard names or common names");
}

// Grids whose x and y positions come as 2-D fields are refused by name, not read as uniform grids.
bool CNetCdfRead::CheckCurvilinear(const SVariable& u, const SShape& shape) {
    // With a 1-D coordinate for both axes the grid is fully described, and 2-D positions that may
    // be there as well do not matter.
    if (CoordinateVariable(shape.xDim) != nullptr && CoordinateVariable(shape.yDim) != nullptr) return true;
    std::vector<std::string> named;
    if (const std::optional<std::string> text = TextAttribute(nc_, u.id, "coordinates")) named = Words(*text);
    std::vector<std::string> twoD;
    for (const SVariable& c : variables_) {
        // A 2-D position must run over both x and y; further dimensions, such as time, do not rule
        // it out.
        if (c.dims.size() < 2 || std::find(c.dims.begin(), c.dims.end(), shape.xDim) == c.dims.end() ||
            std::find(c.dims.begin(), c.dims.end(), shape.yDim) == c.dims.end())
            continue;
        // Any one sign is enough: u names the variable in its "coordinates", its standard name is
        // a longitude or latitude, or its units are degrees east or north.
        bool coordinate = std::find(named.begin(), named.end(), c.name) != named.end();
        const std::string standard = TextAttribute(nc_, c.id, "standard_name").value_or("");
        const std::string units = TextAttribute(nc_, c.id, "units").value_or("");
        coordinate = coordinate || standard == "longitude" || standard == "latitude" || IsDegreesEast(units) ||
                     IsDegreesNorth(units);
        if (coordinate) twoD.push_back(Quote(c.name));
    }
    // Missing coordinates alone are no reason to refuse: SpatialAxis then falls back to node
    // indices.
    if (twoD.empty()) return true;
    return Refuse("its grid is curvilinear (2-D coordinates " + JoinNames(twoD) +
                  "); only grids with 1-D coordinate variables are read");
}

// Reads both ends first, since they fix the mean step, and then compares each value with the place
// that step gives it. `n` must be at least 1. False means that the library failed; whether the
// axis will do is left to the caller, which reads `scan`.
bool CNetCdfRead::ScanAxis(const SVariable& var, std::size_t n, bool floatPrecision, SAxisScan* scan) {
    // Coordinates may be packed or marked missing like other data, so they go through the same
    // decoding.
    const SDecoding decoding = DecodingOf(var);
    auto value = [&](double stored) {
        double out = std::numeric_limits<double>::quiet_NaN();
        if (!decoding.Decode(stored, &out)) scan->finite = false;
        return out;
    };
    double stored = 0.0;
    std::size_t at = 0;
    if (const int rc = nc_get_var1_double(nc_, var.id, &at, &stored); rc != NC_NOERR) return LibraryFailed(rc);
    scan->first = value(stored);
    at = n - 1;
    if (const int rc = nc_get_var1_double(nc_, var.id, &at, &stored); rc != NC_NOERR) return LibraryFailed(rc);
    scan->last = value(stored);
    // Without two finite ends there is no step to measure against, and a single value has no n - 1
    // to divide by.
    if (!scan->finite || n < 2) return true;
    const double step = (scan->last - scan->first) / static_cast<double>(n - 1);
    // Values rounded to float (as stored, or as the field holds its box) are only that precise:
    // their rounding is no unevenness.
    const double epsilon = floatPrecision || var.type == NC_FLOAT ? FLT_EPSILON : DBL_EPSILON;
    // For longitudes up to 360 at float precision this is about 4 * 1.19e-7 * 360 = 0.00017
    // degrees, which is forgiven before a deviation is counted.
    const double precision = 4.0 * epsilon * std::max(std::fabs(scan->first), std::fabs(scan->last));
    scan->minStep = std::numeric_limits<double>::infinity();
    scan->maxStep = -std::numeric_limits<double>::infinity();
    std::vector<double> block(std::min(n, kBlockValues));
    double previous = scan->first;
    for (std::size_t start = 0; start < n; start += block.size()) {
        const std::size_t count = std::min(block.size(), n - start);
        if (const int rc = nc_get_vara_double(nc_, var.id, &start, &count, block.data()); rc != NC_NOERR)
            return LibraryFailed(rc);
        for (std::size_t i = 0; i < count; ++i) {
            const double x = value(block[i]);
            // The first value that is missing or not finite settles the outcome, so the rest of
            // the axis is not read.
            if (!scan->finite) return true;
            const std::size_t index = start + i;
            if (index > 0) {
                const double d = x - previous;
                scan->minStep = std::min(scan->minStep, d);
                scan->maxStep = std::max(scan->maxStep, d);
                // A repeated value gives d = 0 and a turn gives the opposite sign; neither product
                // is above 0. The test works for rising and falling axes alike.
                if (!(d * step > 0.0)) scan->monotonic = false;
            }
            // Placed from the first value rather than by adding up steps, so that rounding does
            // not pile up along a long axis.
            const double expected = scan->first + step * static_cast<double>(index);
            if (step != 0.0) {
                // For 0, 1, 2.5, 3, 4 the step is 1 and index 2 lies half a step off, far above
                // kUniformTolerance. Dividing by the step makes the measure independent of the
                // unit.
                const double off = std::max(0.0, std::fabs(x - expected) - precision) / std::fabs(step);
                scan->worstDeviation = std::max(scan->worstDeviation, off);
            }
            previous = x;
        }
    }
    if (step == 0.0) scan->monotonic = false;
    return true;
}

// Gives the coordinates of the first and last node in file order, so `first` is the larger one on
// a falling axis; Run derives the flips from that.
bool CNetCdfRead::SpatialAxis(const SShape& shape, bool isX, double* first, double* last) {
    const int dim = isX ? shape.xDim : shape.yDim;
    const char* axis = isX ? "x" : "y";
    // Run has made sure of at least 2 nodes, so n - 1 below is at least 1.
    const std::size_t n = DimLength(dim);
    const SVariable* c = CoordinateVariable(dim);
    if (c == nullptr) {
        *first = 0.0;
        *last = static_cast<double>(n) - 1.0;
        source_.notes.push_back(std::string("no coordinate variable for the ") + axis + " dimension " +
                                Quote(DimName(dim)) + ": " + axis + " runs over the node indices 0 to " +
                                std::to_string(n - 1));
        return true;
    }
    SAxisScan scan;
    // Float precision is asked for because the field's box is held in floats.
    if (!ScanAxis(*c, n, true, &scan)) return false;
    const std::string what = std::string("its ") + axis + " coordinates (" + Quote(c->name) + ")";
    if (!scan.finite) return Refuse(what + " hold a value that is not finite or is marked missing");
    if (!scan.monotonic)
        return Refuse(what + " are non-uniform: they do not increase or decrease steadily; only uniform grids are read");
    if (scan.worstDeviation > kUniformTolerance) {
        return Refuse(what + " are non-uniform (steps from " + Number(scan.minStep) + " to " + Number(scan.maxStep) +
                      "); only uniform grids are read");
    }
    *first = scan.first;
    *last = scan.last;
    return true;
}

// Gives the time between frames and, as a side effect, sets timeUnit_, so it must run before
// WorkOutUnits.
bool CNetCdfRead::TimeAxis(const SShape& shape, double* step) {
    *step = 1.0;
    // A single frame has no step to measure and keeps 1. Its unit is still read, because the
    // velocity conversion depends on it.
    if (shape.timeDim < 0 || nt_ == 1) {
        if (shape.timeDim >= 0) {
            if (const SVariable* c = CoordinateVariable(shape.timeDim))
                timeUnit_ = ParseTimeUnit(TextAttribute(nc_, c->id, "units").value_or(""));
        }
        return true;
    }
    const SVariable* c = CoordinateVariable(shape.timeDim);
    if (c == nullptr) {
        source_.notes.push_back("no time coordinate variable " + Quote(DimName(shape.timeDim)) +
                                ": frames are taken one unit of time apart");
        return true;
    }
    timeUnit_ = ParseTimeUnit(TextAttribute(nc_, c->id, "units").value_or(""));
    SAxisScan scan;
    if (!ScanAxis(*c, static_cast<std::size_t>(nt_), false, &scan)) return false;
    const std::string what = "its time values (" + Quote(c->name) + ")";
    if (!scan.finite) return Refuse(what + " hold a value that is not finite or is marked missing");
    // Stricter than for x and y: a falling time axis is refused, not flipped.
    if (!scan.monotonic || scan.last <= scan.first) return Refuse(what + " do not increase from frame to frame");
    *step = (scan.last - scan.first) / static_cast<double>(nt_ - 1);
    // Uneven times are noted, not refused. Times 0, 6, 12, 19 give a mean step of 19 / 3, and the
    // note reads 6 to 7 with a mean of 6.33333.
    if (scan.worstDeviation > kUniformTolerance) {
        const std::string unit = timeUnit_ ? " " + timeUnit_->name + "s" : std::string();
        source_.notes.push_back("uneven time steps (" + Number(scan.minStep) + " to " + Number(scan.maxStep) + unit +
                                "): the frames are shown at their mean step of " + Number(*step) + unit);
    }
    return true;
}

// Gathers the attributes that say which stored values count and how to unpack them. An attribute
// that is absent leaves the neutral default: no bounds, scale 1, offset 0.
SDecoding CNetCdfRead::DecodingOf(const SVariable& v) const {
    SDecoding d;
    if (const std::vector<double> fill = NumberAttribute(nc_, v.id, "_FillValue"); !fill.empty()) {
        d.hasFill = true;
        d.fill = fill[0];
    } else {
        // Values never written read as the library's default fill; bytes have none by convention.
        d.hasFill = true;
        switch (v.type) {
        case NC_SHORT: d.fill = NC_FILL_SHORT; break;
        case NC_USHORT: d.fill = NC_FILL_USHORT; break;
        case NC_INT: d.fill = NC_FILL_INT; break;
        case NC_UINT: d.fill = NC_FILL_UINT; break;
        // 64-bit fills are rounded by the cast to double. The library's values arrive as doubles
        // too, so the comparison is between two numbers rounded alike.
        case NC_INT64: d.fill = static_cast<double>(NC_FILL_INT64); break;
        case NC_UINT64: d.fill = static_cast<double>(NC_FILL_UINT64); break;
        case NC_FLOAT: d.fill = static_cast<double>(NC_FILL_FLOAT); break;
        case NC_DOUBLE: d.fill = NC_FILL_DOUBLE; break;
        default: d.hasFill = false; break;
        }
    }
    // May hold several values; more than one sends the variable through ConvertRowGenerally.
    d.missing = NumberAttribute(nc_, v.id, "missing_value");
    nc_type rangeType = NC_NAT;
    // A valid_range with both ends takes precedence, and valid_min and valid_max are then not
    // read.
    if (const std::vector<double> range = NumberAttribute(nc_, v.id, "valid_range", &rangeType); range.size() >= 2) {
        d.validMin = range[0];
        d.validMax = range[1];
    } else {
        nc_type t = NC_NAT;
        if (const std::vector<double> low = NumberAttribute(nc_, v.id, "valid_min", &t); !low.empty()) {
            d.validMin = low[0];
            rangeType = t;
        }
        // When both single bounds are present, the type of this one decides whether they apply to
        // stored or to unpacked values.
        if (const std::vector<double> high = NumberAttribute(nc_, v.id, "valid_max", &t); !high.empty()) {
            d.validMax = high[0];
            rangeType = t;
        }
    }
    if (const std::vector<double> scale = NumberAttribute(nc_, v.id, "scale_factor"); !scale.empty()) d.scale = scale[0];
    if (const std::vector<double> offset = NumberAttribute(nc_, v.id, "add_offset"); !offset.empty())
        d.offset = offset[0];
    // A valid range in the type of the scale factor rather than the stored type bounds unpacked values.
    d.validOnStored = rangeType == NC_NAT || rangeType == v.type;
    const std::optional<std::string> isUnsigned = TextAttribute(nc_, v.id, "_Unsigned");
    if (isUnsigned && (*isUnsigned == "true" || *isUnsigned == "TRUE")) {
        switch (v.type) {
        case NC_BYTE: d.unsignedWrap = 256.0; break;
        case NC_SHORT: d.unsignedWrap = 65536.0; break;
        case NC_INT: d.unsignedWrap = 4294967296.0; break;
        default: break;
        }
    }
    return d;
}

// Sets one factor per row and component and describes the conversion in source_.units. Whatever is
// missing or unknown leads to an early return with the factors still 1, so the velocities pass
// unchanged and the text says why.
void CNetCdfRead::WorkOutUnits(const SVariable& u, const SVariable& v, const SShape& shape, double yFirst,
                               double yLast) {
    uFactor_.assign(static_cast<std::size_t>(ny_), 1.0);
    vFactor_.assign(static_cast<std::size_t>(ny_), 1.0);
    const std::optional<std::string> uUnits = TextAttribute(nc_, u.id, "units");
    const std::optional<std::string> vUnits = TextAttribute(nc_, v.id, "units");
    if (!uUnits && !vUnits) {
        source_.units = "as stored: the velocities have no units";
        return;
    }
    // At most one of the two is absent by now, and the loop finds which, to name it.
    for (const auto& [var, units] : {std::pair{&u, &uUnits}, std::pair{&v, &vUnits}}) {
        if (!*units) {
            source_.units = "as stored: " + Quote(var->name) + " has no units";
            return;
        }
    }
    const std::optional<SSpeedUnit> uSpeed = ParseSpeedUnit(*uUnits);
    const std::optional<SSpeedUnit> vSpeed = ParseSpeedUnit(*vUnits);
    if (!uSpeed || !vSpeed) {
        source_.units = "as stored: the velocity units " + Quote(!uSpeed ? *uUnits : *vUnits) + " are not known";
        return;
    }
    const SVariable* xc = CoordinateVariable(shape.xDim);
    const SVariable* yc = CoordinateVariable(shape.yDim);
    if (xc == nullptr || yc == nullptr) {
        source_.units = "as stored: the grid has no coordinates to match the velocity units against";
        return;
    }
    const std::string xUnits = TextAttribute(nc_, xc->id, "units").value_or("");
    const std::string yUnits = TextAttribute(nc_, yc->id, "units").value_or("");
    const std::string xStandard = TextAttribute(nc_, xc->id, "standard_name").value_or("");
    const std::string yStandard = TextAttribute(nc_, yc->id, "standard_name").value_or("");
    // Plain degrees could mean either direction, so they count only when the standard name
    // confirms the axis.
    const bool xDegrees = IsDegreesEast(xUnits) ||
                          (IsPlainDegrees(xUnits) && (xStandard == "longitude" || xStandard == "grid_longitude"));
    const bool yDegrees = IsDegreesNorth(yUnits) ||
                          (IsPlainDegrees(yUnits) && (yStandard == "latitude" || yStandard == "grid_latitude"));
    const std::optional<double> xMetres = LengthUnitMetres(xUnits);
    const std::optional<double> yMetres = LengthUnitMetres(yUnits);

    // Seconds in one unit of the field's time, which is the time coordinate's.
    const double seconds = timeUnit_ ? timeUnit_->seconds : 1.0;
    std::string per = " per " + (timeUnit_ ? timeUnit_->name : std::string("second"));
    if (!timeUnit_) per += " (the time has no known unit: seconds taken)";
    const std::string from = *uUnits == *vUnits ? *uUnits : *uUnits + " and " + *vUnits;
    // Brings both components to metres per second first, so u and v may be stored in different
    // units.
    const double uMetresPerSecond = uSpeed->metres / uSpeed->seconds;
    const double vMetresPerSecond = vSpeed->metres / vSpeed->seconds;

    if (xDegrees && yDegrees) {
        if (std::max(std::fabs(yFirst), std::fabs(yLast)) > 90.0) {
            source_.units = "as stored: the latitudes (" + Quote(yc->name) + ") run beyond 90 degrees";
            return;
        }
        // Degrees in one radian, about 57.3: dividing by it turns degrees into radians and
        // multiplying turns them back.
        constexpr double kDegrees = 180.0 / std::numbers::pi;
        // The latitudes are rebuilt from the two ends, in file order, so the step is negative
        // where the file runs north to south.
        const double step = ny_ > 1 ? (yLast - yFirst) / (ny_ - 1) : 0.0;
        for (int j = 0; j < ny_; ++j) {
            const double latitude = yFirst + step * j;
            const double c = std::cos(latitude / kDegrees);
            // At a pole an eastward speed is no speed in degrees of longitude.
            if (std::fabs(latitude) >= 90.0 - 1e-9) {
                // The cosine tends to 0 here, and dividing by it would give a huge or infinite
                // factor.
                uFactor_[static_cast<std::size_t>(j)] = 0.0;
                poleRows_ = true;
            } else {
                // Circles of latitude shrink with the cosine, so the same speed covers more
                // degrees nearer a pole. At 1 m/s with time in days the factor is about 0.777
                // degrees per day at the equator and twice that, 1.554, at latitude 60.
                uFactor_[static_cast<std::size_t>(j)] = uMetresPerSecond * seconds / (kEarthRadiusMetres * c) * kDegrees;
            }
            vFactor_[static_cast<std::size_t>(j)] = vMetresPerSecond * seconds / kEarthRadiusMetres * kDegrees;
        }
        source_.units = from + " to degrees" + per + " (R = 6371 km)";
        if (poleRows_) source_.notes.push_back("the eastward velocity at the poles is set to 0 degrees per unit of time");
        return;
    }
    if (xMetres && yMetres) {
        // With time in hours and coordinates in kilometres, 1 m/s gives 1 * 3600 / 1000 = 3.6 km
        // per hour. Each axis uses its own length unit.
        const double fu = uMetresPerSecond * seconds / *xMetres;
        const double fv = vMetresPerSecond * seconds / *yMetres;
        std::fill(uFactor_.begin(), uFactor_.end(), fu);
        std::fill(vFactor_.begin(), vFactor_.end(), fv);
        const std::string to = xUnits == yUnits ? xUnits : xUnits + " (x) and " + yUnits + " (y)";
        if (fu == 1.0 && fv == 1.0) {
            source_.units = "none: " + from + " is already " + to + per;
        } else {
            source_.units = from + " to " + to + per;
        }
        return;
    }
    source_.units = "as stored: the coordinates' units (" + Quote(xUnits) + ", " + Quote(yUnits) +
                    ") are neither lengths nor degrees east and north";
}

// Reads u and v slab by slab and converts them row by row straight into the builder's frames.
// WorkOutUnits must have set the factors and the builder's Begin must have succeeded.
bool CNetCdfRead::ReadFrames(const SVariable& u, const SVariable& v, const SShape& shape, int level, bool flipX,
                             bool flipY) {
    const SDecoding du = DecodingOf(u);
    const SDecoding dv = DecodingOf(v);
    // Both components have to fit, because ConvertRow handles them in one loop.
    const bool rowForm = du.FitsRowForm() && dv.FitsRowForm();
    const SRowDecoding ru(du), rv(dv);
    const bool ranges = ru.HasRange() || rv.HasRange();
    const std::size_t nx = static_cast<std::size_t>(nx_);
    // A grid 1000 nodes wide gives 131072 / 1000 = 131 rows at a time. The lower bound of 1 keeps
    // rows wider than a slab readable, and ny_ keeps small grids from taking more memory than they
    // need.
    const std::size_t rowsPerSlab = std::max<std::size_t>(1, std::min<std::size_t>(ny_, kSlabValues / nx));
    std::vector<double> bu, bv;
    try {
        bu.resize(rowsPerSlab * nx);
        bv.resize(rowsPerSlab * nx);
    } catch (const std::bad_alloc&) {
        return Refuse("there is not enough memory to read it");
    }
    const std::size_t rank = u.dims.size();
    // One index and one length per dimension. Time and level keep a length of 1, so each request
    // covers one frame at one level.
    std::vector<std::size_t> start(rank, 0), count(rank, 1);
    count[rank - 1] = nx;
    // Counted over all frames: a node masked in each of 10 frames adds 10.
    std::size_t missing = 0;
    for (int k = 0; k < nt_; ++k) {
        float* frame = builder_.Frame(k);
        if (frame == nullptr) return Refuse("frame " + std::to_string(k) + " has no storage");
        if (shape.timeDim >= 0) start[0] = static_cast<std::size_t>(k);
        // The level stands just before y, so this is index 1 over (time, level, y, x) and index 0
        // over (level, y, x).
        if (shape.levelDim >= 0) start[rank - 3] = static_cast<std::size_t>(level);
        for (std::size_t j0 = 0; j0 < static_cast<std::size_t>(ny_); j0 += rowsPerSlab) {
            // The last slab may be shorter than the others.
            const std::size_t rows = std::min(rowsPerSlab, static_cast<std::size_t>(ny_) - j0);
            start[rank - 2] = j0;
            count[rank - 2] = rows;
            if (const int rc = nc_get_vara_double(nc_, u.id, start.data(), count.data(), bu.data()); rc != NC_NOERR)
                return LibraryFailed(rc);
            if (const int rc = nc_get_vara_double(nc_, v.id, start.data(), count.data(), bv.data()); rc != NC_NOERR)
                return LibraryFailed(rc);
            for (std::size_t r = 0; r < rows; ++r) {
                const std::size_t jf = j0 + r;
                // jf counts rows as stored, j as the field wants them: with 181 rows flipped,
                // stored row 0 goes to row 180.
                const std::size_t j = flipY ? static_cast<std::size_t>(ny_) - 1 - jf : jf;
                // Taken by the stored row, not the flipped one, since WorkOutUnits filled the
                // factors in file order. Using j would give rows the factors of the opposite
                // latitude.
                const double fu = uFactor_[jf], fv = vFactor_[jf];
                const double* su = bu.data() + r * nx;
                const double* sv = bv.data() + r * nx;
                // Rows follow each other in the frame, with two floats for each node.
                float* row = frame + 2 * j * nx;
                // The kind of conversion is picked per row, outside the inner loop, so the loop
                // over nodes carries no test for it.
                if (!rowForm) {
                    missing += ConvertRowGenerally(su, sv, nx, du, dv, fu, fv, flipX, row);
                } else if (ranges) {
                    missing += flipX ? ConvertRow<true, true>(su, sv, nx, ru, rv, fu, fv, row)
                                     : ConvertRow<false, true>(su, sv, nx, ru, rv, fu, fv, row);
                } else {
                    missing += flipX ? ConvertRow<true, false>(su, sv, nx, ru, rv, fu, fv, row)
                                     : ConvertRow<false, false>(su, sv, nx, ru, rv, fu, fv, row);
                }
            }
        }
    }
    source_.missingNodes = missing;
    return true;
}

// Carries out the steps in order and stops at the first that fails. Sizes, axes and units are
// settled before the builder is given its dimensions, so those refusals come before any frame is
// asked for.
bool CNetCdfRead::Run() {
    if (!CheckClassicHeader()) return false;
    // A path that reads as a URL would send the library to the network.
    const std::string libraryPath = path_.empty() || path_[0] == '/' ? path_ : "./" + path_;
    // The library reads classic files through a buffer of this size: one that stays in the
    // processor's cache reads a third faster than its default.
    std::size_t bufferBytes = 64 * 1024;
    if (const int rc = nc__open(libraryPath.c_str(), NC_NOWRITE, &bufferBytes, &nc_); rc != NC_NOERR) {
        // Resets the id so that the destructor does not close a file that was not opened.
        nc_ = -1;
        return LibraryFailed(rc);
    }
    int format = 0;
    if (const int rc = nc_inq_format(nc_, &format); rc != NC_NOERR) return LibraryFailed(rc);
    switch (format) {
    case NC_FORMAT_CLASSIC: source_.format = "NetCDF classic"; break;
    case NC_FORMAT_64BIT_OFFSET: source_.format = "NetCDF 64-bit offset"; break;
    case NC_FORMAT_64BIT_DATA: source_.format = "NetCDF 64-bit data"; break;
    case NC_FORMAT_NETCDF4: case NC_FORMAT_NETCDF4_CLASSIC: source_.format = "NetCDF-4"; break;
    default: source_.format = "NetCDF"; break;
    }
    if (!LoadVariables()) return false;

    const SVariable* u = nullptr;
    const SVariable* v = nullptr;
    // Both point into variables_, which stays unchanged from here on.
    if (!Choose(&u, &v)) return false;
    const SShape shape = ShapeOf(*u);
    source_.uName = u->name;
    source_.vName = v->name;

    // The level: 0 unless chosen, within the level axis.
    int level = -1;
    if (shape.levelDim >= 0) {
        const std::size_t levels = DimLength(shape.levelDim);
        // A negative option means that the user left the level open, and the first one is taken.
        const int chosen = options_.level < 0 ? 0 : options_.level;
        if (levels == 0) return Refuse("its level axis " + Quote(DimName(shape.levelDim)) + " is empty");
        if (static_cast<std::size_t>(chosen) >= levels)
            return Refuse("level " + std::to_string(chosen) + " is out of range: " + Quote(u->name) + " has levels 0 to " +
                          std::to_string(levels - 1));
        level = chosen;
    } else if (options_.level > 0) {
        // Level 0 is let through without a level axis, as it asks for nothing the file lacks.
        return Refuse(Quote(u->name) + " has no level axis, so level " + std::to_string(options_.level) +
                      " cannot be chosen");
    }
    source_.level = level;

    const std::size_t nx = DimLength(shape.xDim), ny = DimLength(shape.yDim);
    const std::size_t nt = shape.timeDim >= 0 ? DimLength(shape.timeDim) : 1;
    constexpr std::size_t kMaxCount = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // Tested while the lengths are still size_t, before the casts to int below could cut them.
    if (nx > kMaxCount || ny > kMaxCount || nt > kMaxCount)
        return Refuse("its grid of " + std::to_string(nx) + " x " + std::to_string(ny) + " nodes over " +
                      std::to_string(nt) + " time steps is larger than a flow field can hold");
    // With fewer than 2 nodes an axis would have no step.
    if (nx < 2 || ny < 2)
        return Refuse("its grid is " + std::to_string(nx) + " x " + std::to_string(ny) +
                      " nodes; a flow field needs at least 2 x 2");
    if (nt < 1) return Refuse("it holds no time step");
    nx_ = static_cast<int>(nx);
    ny_ = static_cast<int>(ny);
    nt_ = static_cast<int>(nt);

    if (!CheckCurvilinear(*u, shape)) return false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0, step = 1.0;
    if (!SpatialAxis(shape, true, &x0, &x1) || !SpatialAxis(shape, false, &y0, &y1)) return false;
    if (!TimeAxis(shape, &step)) return false;
    // Each frame counts for a full step: 10 frames 6 apart span 60, not the 54 between the first
    // and the last.
    const double extent = static_cast<double>(nt_) * step;
    // Written as a negation so that a NaN is refused too. The casts to float below rely on it.
    for (double c : {x0, x1, y0, y1, extent})
        if (!(std::fabs(c) <= FLT_MAX)) return Refuse("its coordinates or times lie beyond what a float can hold");
    // The box is given with its lower corner first whichever way the file runs; the flips passed
    // to ReadFrames bring the data into the same order.
    const DomainRect box{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                         static_cast<float>(std::max(x0, x1)), static_cast<float>(std::max(y0, y1))};
    // Gets the latitudes in file order, not sorted as in the box, because the factors belong to
    // stored rows.
    WorkOutUnits(*u, *v, shape, y0, y1);

    std::string why;
    if (!builder_.Begin(nx_, ny_, nt_, box, static_cast<float>(extent), &why)) return Refuse(why);
    // An axis whose last coordinate is below its first is stored backwards and gets flipped.
    return ReadFrames(*u, *v, shape, level, x1 < x0, y1 < y0);
}

}  // namespace

// On failure `error` holds the reason and `source` is reset. The builder may already have been
// written to, since ReadFrames can fail midway.
bool ReadNetCdf(const std::string& path, const SFlowOptions& options, CFieldBuilder& builder, SFlowSource* source,
                SFlowReadError* error) {
    // Declared before `read`, so it is released after it: the destructor's nc_close still runs
    // under the lock.
    const std::lock_guard<std::mutex> lock(g_libraryMutex);
    CNetCdfRead read(path, options, builder, source, error);
    if (read.Run()) return true;
    *source = SFlowSource{};  // what was found before the refusal describes no field
    return false;
}
