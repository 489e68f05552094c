/*
 * Fills flow fields in memory, exports them into a scratch folder, passes command lines to RunCli
 * and turns the captured text back into values. FillField and WriteField are the base of the
 * ready-made fields. The ScratchDir must outlive each use of its files, because its destructor
 * removes them. From RunTool's result, ParseJsonOrThrow and JsonPoints read JSON, and
 * ParsePointBlocks reads text or CSV, both ending in Vec2 points that tests can compare. Failed
 * set-up and malformed output are thrown as exceptions, so a test needs no checks of its own for
 * them.
 */
#pragma once
// What the command-line tests share: running the tool in-process, flow files built in code, a scratch
// folder, and a small JSON reader so that tests check the output's structure, not its spelling.

#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AmiraExport.h"
#include "AmiraVectorField2D.h"
#include "Cli.h"

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the tool as `kelvane-cli ARGS...` with its streams captured.
inline CliResult RunTool(std::vector<std::string> args) {
    // The program name goes in before argv is built: inserting moves the strings, which would
    // leave pointers taken earlier dangling.
    args.insert(args.begin(), "kelvane-cli");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // argv ends with a null pointer as in main, but argc does not count it: RunTool({"info", f})
    // passes 3 with four entries in argv.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    CliResult r;
    r.code = RunCli(static_cast<int>(args.size()), argv.data(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-cli-test-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so it needs a mutable buffer, and
        // path_ is taken from it only afterwards.
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // Only joins the path and creates nothing, so it also serves to name a file that must not
    // exist.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the path is returned; binary mode keeps line feeds as given.
        std::ofstream(File(name), std::ios::binary) << text;
        return File(name);
    }

private:
    std::filesystem::path path_;
};

// A series whose node (i, j) of frame k is fn(x, y, k) at the node's domain point.
inline void FillField(CAmiraVectorField2D& field, int nx, int ny, int nt, const DomainRect& box,
                      float timeExtent, const std::function<Vec2(float, float, int)>& fn) {
    field.CreateInMemory(nx, ny, nt, box, timeExtent);
    for (int k = 0; k < nt; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                // fn gets domain coordinates, not indices: with 11 nodes over [0, 10], i = 3 means
                // x = 3, but with 21 nodes over [-1, 1] it means x = -0.7.
                const Vec2 p = field.GridToDomain({static_cast<float>(i), static_cast<float>(j)});
                field.SetFrameNode(i, j, k, fn(p.x, p.y, k));
            }
        }
    }
}

// Writes the series as an AmiraMesh file and returns its path.
inline std::string WriteField(const ScratchDir& dir, const std::string& name,
                              const CAmiraVectorField2D& field) {
    const std::string path = dir.File(name);
    std::string error;
    if (!ExportAmiraMesh(field, path, 0, static_cast<int>(field.GetFrameCount()), field.GetBoundingBox(),
                         &error)) {
        throw std::runtime_error(error);
    }
    return path;
}

// (1, 0) everywhere over [0, 10] x [0, 5], one grid cell per unit, 3 frames over 3 time units.
inline std::string WriteUniformField(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    FillField(f, 11, 6, 3, {0.0f, 0.0f, 10.0f, 5.0f}, 3.0f, [](float, float, int) {
        return Vec2{1.0f, 0.0f};
    });
    return WriteField(dir, "uniform.am", f);
}

// Solid-body rotation about the origin over [-1, 1]^2 (cells of 0.1) whose angular speed is 1 + k in
// frame k, so that values between frames blend linearly.
inline float RotationSpeed(float t) { return 1.0f + t; }
inline std::string WriteRotationField(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    FillField(f, 21, 21, 4, {-1.0f, -1.0f, 1.0f, 1.0f}, 2.0f, [](float x, float y, int k) {
        // The velocity is w * (-y, x), counter-clockwise: in frame 1 w is 2, so the point (0.5, 0)
        // moves with (0, 1). Halfway between frames 1 and 2, a linear blend of 2 and 3 gives 2.5,
        // which is also RotationSpeed(1.5).
        const float w = RotationSpeed(static_cast<float>(k));
        return Vec2{-w * y, w * x};
    });
    return WriteField(dir, "rotation.am", f);
}

// (1, 0) in frame 0 and (0, 1) in frame 1 over [0, 10]^2: particles that move through time turn.
inline std::string WriteSwitchingField(const ScratchDir& dir) {
    CAmiraVectorField2D f;
    FillField(f, 11, 11, 2, {0.0f, 0.0f, 10.0f, 10.0f}, 20.0f, [](float, float, int k) {
        return k == 0 ? Vec2{1.0f, 0.0f} : Vec2{0.0f, 1.0f};
    });
    return WriteField(dir, "switching.am", f);
}

inline std::string RealDataFile(const std::string& name) {
    return std::string(KELVANE_REAL_DATA_DIR) + "/" + name;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty
    // one.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A JSON value; numbers keep their text, so that tests can read them back as floats exactly.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a number's spelling or a string's value
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // Throws for an absent key, and for a value that is not an object, whose members are empty; a
    // chain of lookups thus fails at the first missing step.
    const JsonValue& operator[](std::string_view key) const {
        for (const auto& m : members) {
            if (m.first == key) return m.second;
        }
        throw std::out_of_range("no member " + std::string(key));
    }
    const JsonValue& operator[](std::size_t i) const { return items.at(i); }
    bool Has(std::string_view key) const {
        for (const auto& m : members) {
            if (m.first == key) return true;
        }
        return false;
    }
    float Float() const {
        if (kind != Kind::Number) throw std::logic_error("not a number");
        return std::strtof(text.c_str(), nullptr);
    }
    long long Integer() const {
        // Goes by spelling, not value: "3" passes, while "3.0" and "3e0" are refused although
        // whole. stoll throws when the number does not fit.
        if (kind != Kind::Number || text.find_first_of(".eE") != std::string::npos)
            throw std::logic_error("not an integer");
        return std::stoll(text);
    }
};

// A recursive-descent reader: pos_ is the next unread character, and each method moves it past
// what it accepts. False from Eat or Word may just mean that something else is tried; false from
// String, Number or Value ends the parse, and Parse drops what was filled in so far.
class JsonReader {
public:
    // The whole text must be one value, optionally followed by a line feed.
    static std::optional<JsonValue> Parse(std::string_view text) {
        JsonReader r(text);
        JsonValue v;
        if (!r.Value(v)) return std::nullopt;
        r.Space();
        // Anything left over refuses the text: "{} {}" fails here, and so does "01", because
        // Number stops after a leading 0.
        if (r.pos_ != text.size()) return std::nullopt;
        return v;
    }

private:
    explicit JsonReader(std::string_view text) : s_(text) {}

    void Space() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    // Skips white space first, so punctuation may be spaced freely; on a mismatch only that space
    // is consumed and another character can be tried.
    bool Eat(char c) {
        Space();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool Word(std::string_view w) {
        if (s_.substr(pos_, w.size()) != w) return false;
        pos_ += w.size();
        return true;
    }
    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (c == '"') return true;
            // JSON wants control characters escaped; the cast keeps UTF-8 bytes, negative where
            // char is signed, from being taken for them.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) return false;
            const char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (pos_ + 4 > s_.size()) return false;
                    const std::string hex(s_.substr(pos_, 4));
                    // Checked first because strtol would also accept a sign or leading space, and
                    // would stop quietly at a bad digit.
                    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
                    const long code = std::strtol(hex.c_str(), nullptr, 16);
                    if (code >= 0x80) return false;  // the tool only escapes control characters
                    out += static_cast<char>(code);
                    pos_ += 4;
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    // JSON's number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool Number(std::string& out) {
        const std::size_t start = pos_;
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
            return pos_ > from;
        };
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '0') {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        if (pos_ < s_.size() && s_[pos_] == '.') {
            ++pos_;
            if (!digits()) return false;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
            if (!digits()) return false;
        }
        out = std::string(s_.substr(start, pos_ - start));
        return true;
    }
    // Chooses the kind by the first character and calls itself for the parts of arrays and
    // objects. v must be freshly made: null sets no kind and relies on the default.
    bool Value(JsonValue& v) {
        Space();
        if (pos_ >= s_.size()) return false;
        const char c = s_[pos_];
        if (c == '{') {
            v.kind = JsonValue::Kind::Object;
            ++pos_;
            // The empty object is taken here because the loop demands a member after the brace and
            // after each comma, which also refuses {"a":1,}.
            if (Eat('}')) return true;
            do {
                std::string key;
                JsonValue member;
                if (!String(key) || !Eat(':') || !Value(member)) return false;
                v.members.emplace_back(std::move(key), std::move(member));
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            v.kind = JsonValue::Kind::Array;
            ++pos_;
            if (Eat(']')) return true;
            do {
                JsonValue item;
                if (!Value(item)) return false;
                v.items.push_back(std::move(item));
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return String(v.text);
        }
        if (Word("true") || Word("false")) {
            v.kind = JsonValue::Kind::Bool;
            // c was read before Word moved on, so it still tells true from false.
            v.boolean = c == 't';
            return true;
        }
        if (Word("null")) return true;
        v.kind = JsonValue::Kind::Number;
        return Number(v.text);
    }

    // Not owned: the caller's text must stay alive during Parse, while the result holds copies.
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Parses output that must be one JSON document; a malformed one fails the calling test.
inline JsonValue ParseJsonOrThrow(const std::string& text) {
    std::optional<JsonValue> v = JsonReader::Parse(text);
    if (!v) throw std::runtime_error("not one JSON document: " + text);
    return *v;
}

// Points of text output ("x y" lines), with empty lines starting a new line of points.
inline std::vector<std::vector<Vec2>> ParsePointBlocks(const std::string& text, char separator) {
    // One block exists from the start, so back() is valid for the first point: "0 0\n1 0\n\n5 5\n"
    // gives a block of two points and one of a single point.
    std::vector<std::vector<Vec2>> blocks(1);
    for (const std::string& line : SplitLines(text)) {
        if (line.empty()) {
            blocks.emplace_back();
            continue;
        }
        const std::size_t sep = line.find(separator);
        if (sep == std::string::npos) throw std::runtime_error("not a point: " + line);
        char* end = nullptr;
        const float x = std::strtof(line.c_str(), &end);
        // strtof stops at the first character that cannot belong to the number; that must be the
        // separator, so "1x 2" is refused.
        if (end != line.c_str() + sep) throw std::runtime_error("not a point: " + line);
        const float y = std::strtof(line.c_str() + sep + 1, &end);
        if (*end != '\0') throw std::runtime_error("not a point: " + line);
        blocks.back().push_back({x, y});
    }
    return blocks;
}

// Turns a JSON array of [x, y] pairs into points; Float throws for a coordinate that is not a
// number.
inline std::vector<Vec2> JsonPoints(const JsonValue& line) {
    std::vector<Vec2> points;
    for (const JsonValue& p : line.items) {
        if (p.items.size() != 2) throw std::runtime_error("a point is not [x, y]");
        points.push_back({p[0].Float(), p[1].Float()});
    }
    return points;
}
