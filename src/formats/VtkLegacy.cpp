/*
 * Reads a legacy VTK file of structured points in two steps: one pass over the declarations that
 * finds the velocity array, then a decode of that array alone into a frame. Open checks the header
 * lines, then goes from keyword to keyword, passing over the arrays' values and noting where the
 * usable ones start. Only after the last keyword does it choose one and keep its offset, format
 * and grid. Decode returns to that offset through the same descriptor, so it needs an Open that
 * returned true. A refusal leaves its reason in `why` as a clause.
 */
#include "VtkLegacy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Names, keywords and numbers are short, and so are declaration lines (information keys may list
// a few values): anything longer is no legacy file's.
constexpr std::size_t kMostWord = 1024;
constexpr std::size_t kMostLine = std::size_t{1} << 16;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Takes each character as unsigned char because std::tolower is undefined for negative values,
// which a plain char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// With '\r' among the spaces, a line ending in CR LF splits into clean words, and a line holding
// only "\r" counts as blank.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v';
}

// Parses the whole word or fails: "12x" is refused because parsing stops before the end.
// from_chars takes no leading '+', so one is stepped over first. For an unsigned T a word such as
// "-1" fails, and a value beyond T's range fails too. For a double, "inf" and "nan" do parse, so
// callers that need a finite number must test for it.
template <typename T>
bool ParseWord(const std::string& word, T* value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, *value);
    return r.ec == std::errc() && r.ptr == last && first != last;
}

// The words and lines of the file's declarations, between which the arrays' values lie.
class CLegacyText {
public:
    explicit CLegacyText(CVtkInput& in) : in_(in) {}

    // The next word; false at the end of the file (or for a word beyond kMostWord, with `why`).
    bool Word(std::string* word, std::string* why) {
        // `why` stays untouched at a plain end of the file; callers tell that end from a word that
        // is too long by whether `why` is still empty.
        word->clear();
        const unsigned char* p = nullptr;
        for (;;) {
            const std::size_t n = in_.Peek(&p);
            if (n == 0) return false;
            std::size_t i = 0;
            while (i < n && IsSpace(p[i])) ++i;
            in_.Advance(i);
            // A piece of pure white space ends with i == n, and the loop goes on to the next
            // piece; otherwise the word starts at the input's next byte.
            if (i < n) break;
        }
        for (;;) {
            const std::size_t n = in_.Peek(&p);
            std::size_t i = 0;
            while (i < n && !IsSpace(p[i])) ++i;
            // A word may straddle two pieces of the buffer, so each piece adds its part until a
            // space or the end of the input is met.
            word->append(reinterpret_cast<const char*>(p), i);
            in_.Advance(i);
            if (word->size() > kMostWord) {
                *why = "it holds a word of more than " + std::to_string(kMostWord) + " characters";
                return false;
            }
            // The space that ended the word is left unread. If it is the line's '\n', RestOfLine
            // then takes just that byte and gives no words, instead of swallowing the following
            // line or the first binary values.
            if (i < n || n == 0) return true;
        }
    }

    // The rest of the current line (through its '\n'), split into words.
    bool RestOfLine(std::vector<std::string>* words, std::string* why) {
        // The end of the input ends a line as '\n' does, so at the end this returns true with no
        // words. The loops that read up to a blank line rely on that to stop.
        words->clear();
        std::string line;
        for (;;) {
            // Taken byte by byte so that nothing after the '\n' is consumed: in a binary file the
            // very next byte may be the first of an array's values.
            const int c = in_.Get();
            if (c < 0 || c == '\n') break;
            line.push_back(static_cast<char>(c));
            if (line.size() > kMostLine) {
                *why = "it holds a line of more than " + std::to_string(kMostLine) + " characters";
                return false;
            }
        }
        std::size_t at = 0;
        while (at < line.size()) {
            while (at < line.size() && IsSpace(static_cast<unsigned char>(line[at]))) ++at;
            const std::size_t from = at;
            while (at < line.size() && !IsSpace(static_cast<unsigned char>(line[at]))) ++at;
            if (at > from) words->push_back(line.substr(from, at - from));
        }
        return true;
    }

private:
    // Shared with the code that passes over the values, so both move one position: after a skip,
    // the next word is looked for right behind the array.
    CVtkInput& in_;
};

// An array the file holds: where its values start and what they are.
struct SLegacyArray {
    std::string name;
    EVtkScalar type = EVtkScalar::FLOAT32;
    int components = 0;
    std::uint64_t tuples = 0;
    // Position in the file of the first value, just past the '\n' of the declaration line.
    std::uint64_t at = 0;
};

// NONE holds until the first POINT_DATA or CELL_DATA; a FIELD met before then is passed over
// without any of its arrays being considered.
enum class ESection { NONE, POINT, CELL };

}  // namespace

// Also closes the descriptor after an Open that failed part way, since its error returns leave fd_
// open.
CVtkLegacyFile::~CVtkLegacyFile() {
    if (fd_ >= 0) close(fd_);
}

// `why` must be empty on entry: the keyword loop takes a failed Word with an empty `why` as the
// normal end of the file, so leftover text would turn that end into a failure.
bool CVtkLegacyFile::Open(const std::string& path, std::string* why) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the check for a regular
    // file could refuse it.
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *why = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "it is not a regular file";
        return false;
    }
    fileBytes_ = static_cast<std::uint64_t>(st.st_size);
    CVtkInput in(fd_, 0, fileBytes_);
    CLegacyText text(in);
    std::vector<std::string> words;

    // "# vtk DataFile Version 3.0", a title, then ASCII or BINARY.
    if (!text.RestOfLine(&words, why)) return false;
    if (words.size() < 4 || words[0] != "#" || Lower(words[1]) != "vtk" || Lower(words[2]) != "datafile" ||
        Lower(words[3]) != "version") {
        *why = "it is not a legacy VTK file (its first line is not \"# vtk DataFile Version ...\")";
        return false;
    }
    // The title is read only to get past it; the next call brings the line with the mode.
    if (!text.RestOfLine(&words, why)) return false;
    if (!text.RestOfLine(&words, why)) return false;
    const std::string mode = words.empty() ? std::string() : Lower(words[0]);
    if (mode != "ascii" && mode != "binary") {
        *why = "its third line says neither ASCII nor BINARY";
        return false;
    }
    binary_ = mode == "binary";

    // -1 marks DIMENSIONS as not given. Accepted counts are at least 1, so testing dims[0] < 0 is
    // enough later on.
    long long dims[3] = {-1, -1, -1};
    // These defaults stand when the file has no ORIGIN or SPACING line.
    double origin[3] = {0.0, 0.0, 0.0}, spacing[3] = {1.0, 1.0, 1.0};
    bool structuredPoints = false;
    ESection section = ESection::NONE;
    std::uint64_t sectionCount = 0;
    std::optional<SLegacyArray> vectors;
    std::vector<SLegacyArray> fieldArrays;  // point-data field arrays of 2 or 3 components
    // Name of the first cell-data candidate, used only to explain the refusal when no point data
    // can be taken.
    std::string cellVectors;

    // Passes over `count` values of `type` (or bits) from here, and says where they started.
    auto skipValues = [&](std::uint64_t count, std::optional<EVtkScalar> type, std::uint64_t* at) {
        *at = in.Position();
        // As text, every value is one number whatever its type, so the count alone is enough to
        // get past them.
        if (!binary_) return SkipVtkText(in, count, why);
        const std::uint64_t size = type ? VtkScalarBytes(*type) : 0;
        // Bits are packed eight to a byte and rounded up: 10 bits take (10 + 7) / 8 = 2 bytes.
        const std::uint64_t bytes = type ? count * size : (count + 7) / 8;
        // Taken before Skip, so that the message gives what was left where the array starts.
        const std::uint64_t left = in.Remaining();
        // The widest type has 8 bytes, so a count above the maximum / 8 could wrap the product.
        // The test comes first and keeps Skip from being called with a wrapped size. It can be
        // reached: 9 tensor components times 2^58 tuples is more than 2^61.
        if ((type && count > std::numeric_limits<std::uint64_t>::max() / 8) || !in.Skip(bytes)) {
            *why =
                VtkEndedEarly(in, "it ends inside an array's data: the array needs " + std::to_string(bytes) +
                                      " bytes, " + std::to_string(left) + " are left");
            return false;
        }
        return true;
    };
    // The type word of an array; "bit" passes (as no type), strings cannot be passed over.
    auto typeOf = [&](const std::string& word, std::optional<EVtkScalar>* type) {
        EVtkScalar t;
        const std::string lower = Lower(word);
        if (lower == "bit") {
            type->reset();
            return true;
        }
        if (!VtkScalarOfLegacyName(lower, &t)) {
            *why = "it holds an array of type " + Quoted(word) + ", which is not read";
            return false;
        }
        *type = t;
        return true;
    };
    auto needsSection = [&](const std::string& keyword) {
        if (section != ESection::NONE) return true;
        *why = "its " + keyword + " comes before any POINT_DATA or CELL_DATA";
        return false;
    };
    // The limit of 2^58 leaves room for the products formed later: even with the 9 components of a
    // tensor, 9 * 2^58 stays well below 2^64.
    auto count = [&](const std::string& word, std::uint64_t* value) {
        if (ParseWord(word, value) && *value <= (std::uint64_t{1} << 58)) return true;
        *why = "its count " + Quoted(word) + " is not a whole number of a sensible size";
        return false;
    };

    std::string keywordText;
    for (;;) {
        if (!text.Word(&keywordText, why)) {
            if (!why->empty()) return false;
            break;
        }
        // Matching ignores case, while keywordText keeps the file's own spelling for the messages.
        const std::string keyword = Lower(keywordText);
        // Reading the line through its '\n' puts the input at the first value for the keywords
        // whose data follows directly.
        if (!text.RestOfLine(&words, why)) return false;
        // Guards the indexing of `words`: a branch must ask for as many words as it uses before
        // touching them. Extra words are accepted.
        auto arguments = [&](std::size_t n) {
            if (words.size() >= n) return true;
            *why = "its " + keywordText + " line has " + std::to_string(words.size()) + " of the " +
                   std::to_string(n) + " words it needs";
            return false;
        };
        if (keyword == "dataset") {
            if (!arguments(1)) return false;
            const std::string type = Lower(words[0]);
            if (type == "rectilinear_grid" || type == "structured_grid" || type == "unstructured_grid" ||
                type == "polydata") {
                *why = "it holds a " + words[0] + "; only STRUCTURED_POINTS (a uniform grid) are read";
                return false;
            }
            if (type != "structured_points") {
                *why = "its DATASET is " + Quoted(words[0]) + "; only STRUCTURED_POINTS are read";
                return false;
            }
            structuredPoints = true;
        } else if (keyword == "dimensions" || keyword == "origin" || keyword == "spacing" ||
                   keyword == "aspect_ratio") {
            if (!arguments(3)) return false;
            for (int k = 0; k < 3; ++k) {
                bool ok;
                if (keyword == "dimensions") {
                    ok = ParseWord(words[k], &dims[k]) && dims[k] >= 1 &&
                         dims[k] <= std::numeric_limits<int>::max();
                } else {
                    // ASPECT_RATIO is taken as another spelling of SPACING; if both appear, the
                    // later one holds.
                    double& v = keyword == "origin" ? origin[k] : spacing[k];
                    ok = ParseWord(words[k], &v) && std::isfinite(v);
                }
                if (!ok) {
                    *why = "its " + keywordText + " " + Quoted(words[k]) +
                           (keyword == "dimensions" ? " is not a count from 1 to an int's range"
                                                    : " is not a finite number");
                    return false;
                }
            }
        } else if (keyword == "point_data" || keyword == "cell_data") {
            if (!arguments(1) || !count(words[0], &sectionCount)) return false;
            section = keyword == "point_data" ? ESection::POINT : ESection::CELL;
            // Point counts are compared with the grid, so DIMENSIONS has to be known by now: 7 x 5
            // x 1 needs a count of 35. A CELL_DATA count is not compared, as it only serves to
            // pass over the cell arrays.
            if (section == ESection::POINT) {
                if (!structuredPoints || dims[0] < 0) {
                    *why = "its POINT_DATA comes before its DATASET STRUCTURED_POINTS and DIMENSIONS";
                    return false;
                }
                const std::uint64_t nodes = static_cast<std::uint64_t>(dims[0]) *
                                            static_cast<std::uint64_t>(dims[1]) *
                                            static_cast<std::uint64_t>(dims[2]);
                if (sectionCount != nodes) {
                    *why = "its POINT_DATA has " + std::to_string(sectionCount) + " values, its DIMENSIONS " +
                           std::to_string(nodes) + " nodes";
                    return false;
                }
            }
        } else if (keyword == "scalars") {
            // SCALARS name type [components], then LOOKUP_TABLE name.
            if (!needsSection(keywordText) || !arguments(2)) return false;
            std::optional<EVtkScalar> type;
            if (!typeOf(words[1], &type)) return false;
            std::uint64_t components = 1;
            if (words.size() >= 3 && (!count(words[2], &components) || components < 1 || components > 4)) {
                *why = "its SCALARS " + Quoted(words[0]) + " has " + Quoted(words[2]) +
                       " components, not 1 to 4";
                return false;
            }
            std::string table;
            // The LOOKUP_TABLE line stands between the declaration and the values, so it must be
            // consumed whole before skipping; its table name is not used.
            if (!text.Word(&table, why) || Lower(table) != "lookup_table") {
                if (why->empty()) *why = "its SCALARS " + Quoted(words[0]) + " has no LOOKUP_TABLE line";
                return false;
            }
            if (!text.RestOfLine(&words, why)) return false;
            std::uint64_t at;
            if (!skipValues(sectionCount * components, type, &at)) return false;
        } else if (keyword == "lookup_table" || keyword == "color_scalars") {
            // Colours: unsigned char in binary files, floats in text.
            if (!needsSection(keywordText) || !arguments(2)) return false;
            std::uint64_t n = 0;
            if (!count(words[1], &n)) return false;
            if (keyword == "color_scalars" && (n < 1 || n > 4)) {
                *why = "its COLOR_SCALARS " + Quoted(words[0]) + " have " + Quoted(words[1]) +
                       " components, not 1 to 4";
                return false;
            }
            // A table has its own length, with four values per entry, so 256 entries are 1024
            // values; COLOR_SCALARS instead has n values for each point or cell of the section.
            const std::uint64_t values = keyword == "lookup_table" ? n * 4 : sectionCount * n;
            std::uint64_t at;
            if (!skipValues(values, EVtkScalar::UINT8, &at)) return false;
        } else if (keyword == "vectors" || keyword == "normals" || keyword == "tensors" ||
                   keyword == "tensors6" || keyword == "texture_coordinates" || keyword == "global_ids" ||
                   keyword == "pedigree_ids" || keyword == "edge_flags") {
            // name [dimension] type
            const bool texture = keyword == "texture_coordinates";
            if (!needsSection(keywordText) || !arguments(texture ? 3 : 2)) return false;
            std::optional<EVtkScalar> type;
            // TEXTURE_COORDINATES puts its dimension before the type, which moves the type from
            // the second word to the third.
            if (!typeOf(words[texture ? 2 : 1], &type)) return false;
            std::uint64_t components = 1;
            if (keyword == "vectors" || keyword == "normals") components = 3;
            if (keyword == "tensors") components = 9;
            if (keyword == "tensors6") components = 6;
            if (texture && (!count(words[1], &components) || components < 1 || components > 3)) {
                *why = "its TEXTURE_COORDINATES " + Quoted(words[0]) + " have " + Quoted(words[1]) +
                       " components, not 1 to 3";
                return false;
            }
            std::uint64_t at;
            // Must come before the array is recorded below, since it sets `at` and proves that a
            // binary file holds all the values.
            if (!skipValues(sectionCount * components, type, &at)) return false;
            if (keyword == "vectors" && type) {
                // The first VECTORS of the point data wins; later ones are passed over like any
                // other array.
                if (section == ESection::POINT && !vectors)
                    vectors = SLegacyArray{words[0], *type, 3, sectionCount, at};
                if (section == ESection::CELL && cellVectors.empty()) cellVectors = words[0];
            }
        } else if (keyword == "field") {
            // FIELD name count, then for each: name components tuples type, its values.
            if (!arguments(2)) return false;
            std::uint64_t arrays = 0;
            if (!count(words[1], &arrays)) return false;
            // Kept apart: `words` goes on to hold each array's line.
            const std::string field = words[0];
            for (std::uint64_t a = 0; a < arrays; ++a) {
                std::string name;
                if (!text.Word(&name, why)) {
                    if (why->empty()) *why = "its FIELD " + Quoted(field) + " ends before its arrays do";
                    return false;
                }
                if (!text.RestOfLine(&words, why)) return false;
                // Takes up one of the counted places but has no values to pass over.
                if (Lower(name) == "null_array") continue;
                if (name == "METADATA") {
                    // Belongs to the array before; does not count as one.
                    while (text.RestOfLine(&words, why) && !words.empty()) {
                    }
                    if (!why->empty()) return false;
                    // Cancels the loop's ++a. At a == 0 the unsigned value wraps to its maximum
                    // and the increment brings it back to 0, so the same place is tried again.
                    --a;
                    continue;
                }
                if (words.size() < 3) {
                    *why =
                        "its field array " + Quoted(name) + " does not give its components, tuples and type";
                    return false;
                }
                std::uint64_t components = 0, tuples = 0;
                std::optional<EVtkScalar> type;
                if (!count(words[0], &components) || !count(words[1], &tuples) || !typeOf(words[2], &type))
                    return false;
                // Dividing instead of multiplying keeps the check itself from overflowing, and the
                // test for zero tuples avoids a division by zero. For 3 components and 2^57 tuples
                // the quotient is 2, so the array is refused; the product below is therefore at
                // most 2^58.
                if (components > (std::uint64_t{1} << 20) ||
                    (tuples != 0 && components > (std::uint64_t{1} << 58) / tuples)) {
                    *why = "its field array " + Quoted(name) + " is too large";
                    return false;
                }
                std::uint64_t at;
                if (!skipValues(components * tuples, type, &at)) return false;
                // An array with another number of tuples has no value for each node, so it is
                // passed over without becoming a candidate.
                if (section == ESection::POINT && type && (components == 2 || components == 3) &&
                    tuples == sectionCount)
                    fieldArrays.push_back(
                        SLegacyArray{name, *type, static_cast<int>(components), tuples, at});
                if (section == ESection::CELL && (components == 2 || components == 3) && cellVectors.empty())
                    cellVectors = name;
            }
        } else if (keyword == "metadata") {
            // Facts about the array before (names of components, information keys), to a blank line.
            while (text.RestOfLine(&words, why) && !words.empty()) {
            }
            if (!why->empty()) return false;
        } else {
            *why = "it holds the keyword " + Quoted(keywordText) +
                   ", which is not one of a STRUCTURED_POINTS file's";
            return false;
        }
    }

    if (!structuredPoints) {
        *why = "it declares no DATASET STRUCTURED_POINTS";
        return false;
    }
    if (dims[0] < 0) {
        *why = "it gives no DIMENSIONS";
        return false;
    }
    if (dims[2] > 1 && dims[0] > 1 && dims[1] > 1) {
        *why = "it is a 3-D volume of " + std::to_string(dims[0]) + " x " + std::to_string(dims[1]) + " x " +
               std::to_string(dims[2]) + " nodes; only a single layer in z (2-D structured points) is read";
        return false;
    }
    // One of x and y has a single node here, as volumes were refused above: 5 x 1 x 4 is reported
    // as x-z, 1 x 5 x 4 as y-z. Past this check dims[2] is 1.
    if (dims[2] > 1) {
        *why = "its points lie in the " + std::string(dims[0] > 1 ? "x-z" : "y-z") +
               " plane; only points in the x-y plane are read";
        return false;
    }
    // Points into `vectors` or `fieldArrays`, which live only until Open returns, so what Decode
    // needs is copied into members below.
    const SLegacyArray* chosen = nullptr;
    // VECTORS goes before any field array. Without it a field array is taken only if it is the
    // sole candidate; several are refused by name rather than guessed between.
    if (vectors) {
        chosen = &*vectors;
    } else if (fieldArrays.size() == 1) {
        chosen = &fieldArrays[0];
    } else if (fieldArrays.size() > 1) {
        std::string names;
        for (const SLegacyArray& a : fieldArrays) names += (names.empty() ? "" : ", ") + Quoted(a.name);
        *why = "it holds several point-data field arrays of 2 or 3 components (" + names +
               ") and no VECTORS to choose between them";
        return false;
    } else if (!cellVectors.empty()) {
        *why = "its vectors " + Quoted(cellVectors) +
               " are cell data; only point data (values at the nodes) is read";
        return false;
    } else {
        *why =
            "it holds no point-data VECTORS, nor a field array of 2 or 3 components, to take as the velocity";
        return false;
    }
    // ORIGIN is the position of the first node itself, so numbering starts at 0 on both axes. Only
    // x and y of origin and spacing are passed on.
    const long long first[2] = {0, 0};
    if (!MakeVtkGrid(dims[0], dims[1], origin, spacing, first, &grid_, why)) return false;
    name_ = chosen->name;
    format_.type = chosen->type;
    format_.components = chosen->components;
    // Binary legacy files are big-endian whatever the machine that wrote them.
    format_.bigEndian = true;
    dataAt_ = chosen->at;
    return true;
}

// The frame must have room for grid_.nx * grid_.ny pairs of floats. On failure `missing` is not
// set, and part of the frame may already have been written.
bool CVtkLegacyFile::Decode(float* frame, std::size_t* missing, std::string* why) {
    CVtkNodeWriter writer(frame, grid_.nx, grid_.ny, grid_.flipX, grid_.flipY, format_);
    // Set before any value is fed, so that a refusal over the third component can name the array.
    writer.SetArrayName(name_);
    // A fresh input starting at the array's first value; its end is the file size seen by Open,
    // not the end of the array, so the count below decides where reading stops.
    CVtkInput in(fd_, dataAt_, fileBytes_);
    // Counts single numbers, not nodes: 35 nodes of 3 components are 105 values, or 420 bytes as
    // Float32.
    const std::uint64_t values = writer.Nodes() * static_cast<std::uint64_t>(format_.components);
    if (binary_) {
        CVtkRawSource source(in);
        if (!source.Pass(values * VtkScalarBytes(format_.type), writer, why)) return false;
    } else if (!DecodeVtkText(in, values, false, writer, why)) {
        return false;
    }
    *missing = writer.Missing();
    return true;
}
