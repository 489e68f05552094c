/*
 * Sorts a command's words into file arguments and name/value pairs, then turns the text of those
 * values into numbers on request. Parse works in three passes: a search for a help request, a walk
 * that classifies each word, and a count of the file arguments. It stores values as plain text, so
 * a malformed number is noticed only when a command hands the text from Value or Required to one
 * of the parsers below. Bad input leaves as a thrown CCliError built by Refused, so a caller that
 * gets a result back need not test it for failure.
 */
#include "Arguments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "CliError.h"
#include "NumberText.h"

namespace {

// The result points into the caller's span, so it is valid only as long as that array is.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
    for (const OptionSpec& o : options) {
        if (o.name == name) return &o;
    }
    return nullptr;
}

// Edits (insert, delete, replace, swap of neighbours) that turn one name into the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b; the extra
    // row and column stand for the empty prefix, reached by deletions or insertions alone.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapped neighbours cost one edit instead of two replacements: for "frmae" and
            // "frame", d[4][4] becomes d[2][2] + 1 = 1. The tests on i and j come first because
            // the indices are unsigned and would wrap below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known option nearest the name typed, when it is near enough to be what was meant: one edit
// for a short name, two for a longer one. Empty when none is.
std::string NearestOption(std::span<const OptionSpec> options, std::string_view name) {
    const std::size_t most = name.size() <= 3 ? 1 : 2;
    std::string nearest;
    // Starting one above the limit lets the strict comparison below do two jobs: it rejects names
    // beyond the limit, and on a tie it keeps the option listed first.
    std::size_t best = most + 1;
    const auto consider = [&](std::string_view known) {
        const std::size_t d = EditDistance(name, known);
        if (d < best) {
            best = d;
            nearest = std::string(known);
        }
    };
    for (const OptionSpec& o : options) consider(o.name);
    // Parse handles help before it looks at the option table, so the word is offered here
    // separately; "--hepl" is one swap away from it.
    consider("help");
    return nearest;
}

// "unknown option "--frmae" (did you mean "--frame"?)", or with the command when nothing is near.
CCliError UnknownOption(std::string_view word, std::string_view name, std::span<const OptionSpec> options,
                        std::string_view command) {
    // An empty name must skip the search, since any one-letter option is a single edit away from
    // it and would be suggested.
    const std::string nearest = name.empty() ? std::string() : NearestOption(options, name);
    if (nearest.empty()) return Refused("unknown option " + Quoted(word) + " for " + std::string(command));
    return Refused("unknown option " + Quoted(word) + " (did you mean " + Quoted("--" + nearest) + "?)");
}

}  // namespace

std::string Quoted(std::string_view token) { return "\"" + std::string(token) + "\""; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values other than EOF, which a plain char
               // may hold for bytes above 127.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

CArguments CArguments::Parse(std::string_view command, std::span<const std::string> words,
                             std::span<const OptionSpec> options,
                             std::span<const std::string_view> positionals) {
    CArguments args;
    // Help wins over everything else on the line, so that a half-typed command can still ask for it.
    for (const std::string& word : words) {
        // This scan does not know which words are option values, so "-h" right after an option
        // that takes a value still asks for help.
        if (word == "--") break;
        if (word == "--help" || word == "-h") {
            args.help_ = true;
            return args;
        }
    }
    bool optionsEnded = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        // A lone "-" is a file argument, as is everything after "--". An option's value is taken
        // whatever it looks like, so "--at -1,2" works.
        const bool looksLikeOption = !optionsEnded && word.size() > 1 && word[0] == '-';
        if (!looksLikeOption) {
            args.positionals_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t eq = word.find('=');
        // "-frame" is "--frame" typed with one dash; a lone letter ("-x") is near nothing.
        if (word.size() < 3 || word[1] != '-') {
            // For "-frame=3" the sign is at 6, so five characters from position 1 give "frame".
            const std::string_view typed = std::string_view(word).substr(1, eq == std::string::npos ? eq : eq - 1);
            throw UnknownOption(word.substr(0, eq), typed.size() > 1 ? typed : "", options, command);
        }
        // Only the first '=' separates name from value, so a value may contain more of them. In
        // "--at=1,2" it is at 4, which gives the name "at" and, further down, the value "1,2".
        const std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec* option = FindOption(options, name);
        if (option == nullptr) throw UnknownOption("--" + name, name, options, command);
        // Refusing repeats keeps names in options_ unique, which lets Value return the first
        // match.
        if (args.Has(name)) throw Refused("--" + name + " is given more than once");
        std::string value;
        if (option->takesValue) {
            if (eq != std::string::npos) {
                value = word.substr(eq + 1);
            } else if (k + 1 < words.size()) {
                // Advancing k here consumes the value, so the loop does not classify it as a word
                // of its own.
                value = words[++k];
            } else {
                throw Refused("--" + name + " needs a value");
            }
            if (value.empty()) throw Refused("--" + name + " needs a value");
        } else if (eq != std::string::npos) {
            throw Refused("--" + name + " takes no value");
        }
        // A flag is stored with an empty value: Has reports it, and Value gives an empty string
        // rather than nothing.
        args.options_.emplace_back(name, value);
    }
    // After this test and the next the counts are equal, so each declared file argument has a
    // word. Each message indexes the longer list with the shorter one's size, which picks the
    // first surplus word or the first missing name.
    if (args.positionals_.size() > positionals.size()) {
        throw Refused("unexpected argument " + Quoted(args.positionals_[positionals.size()]) + " for " +
                      std::string(command));
    }
    if (args.positionals_.size() < positionals.size()) {
        throw Refused(std::string(command) + " needs " + std::string(positionals[args.positionals_.size()]) +
                      " (see kelvane-cli help " + std::string(command) + ")");
    }
    return args;
}

bool CArguments::Has(std::string_view name) const {
    return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == name; });
}

std::optional<std::string> CArguments::Value(std::string_view name) const {
    for (const auto& o : options_) {
        if (o.first == name) return o.second;
    }
    return std::nullopt;
}

std::string CArguments::Required(std::string_view name, std::string_view form) const {
    std::optional<std::string> v = Value(name);
    if (!v) throw Refused("--" + std::string(name) + " " + std::string(form) + " is required");
    return *v;
}

float ParseFloat(std::string_view token, std::string_view what) {
    float v = 0.0f;
    if (!ParseFloatText(token, &v)) throw Refused(std::string(what) + " expects a number, got " + Quoted(token));
    return v;
}

int ParseInt(std::string_view token, std::string_view what) {
    int v = 0;
    if (!ParseIntText(token, &v)) throw Refused(std::string(what) + " expects a whole number, got " + Quoted(token));
    return v;
}

int ParseIntInRange(std::string_view token, std::string_view what, int lo, int hi) {
    const int v = ParseInt(token, what);
    if (v < lo || v > hi) {
        throw Refused(std::string(what) + " must be " + std::to_string(lo) + " ... " + std::to_string(hi) +
                      ", got " + Quoted(token));
    }
    return v;
}

std::vector<float> ParseFloatList(std::string_view token, std::size_t count, std::string_view what,
                                  std::string_view form) {
    std::vector<float> values;
    std::string_view rest = token;
    for (;;) {
        const std::size_t comma = rest.find(',');
        float v = 0.0f;
        // Without a comma the substring runs to the end of the token. A bad piece ends the loop
        // early, leaving the verdict to the check below.
        if (!ParseFloatText(rest.substr(0, comma), &v)) break;
        values.push_back(v);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
        // A trailing comma leaves an empty last number, which ParseFloatText refuses above.
    }
    // The size alone is not enough: "1,2,x" with a count of 2 stops at x with two values
    // collected, and only its two commas, where one is expected, reveal the extra piece.
    const bool whole = values.size() == count &&
                       std::count(token.begin(), token.end(), ',') == static_cast<std::ptrdiff_t>(count - 1);
    if (!whole) {
        throw Refused(std::string(what) + " expects " + std::string(form) + " (" + std::to_string(count) +
                      " numbers separated by commas), got " + Quoted(token));
    }
    return values;
}

Vec2 ParsePoint(std::string_view token, std::string_view what) {
    const std::vector<float> v = ParseFloatList(token, 2, what, "X,Y");
    // Both indices exist because ParseFloatList returns only with exactly the count asked for.
    return {v[0], v[1]};
}

FrameRange ParseFrameRange(std::string_view token, std::string_view what) {
    const std::size_t colon = token.find(':');
    FrameRange range{0, 0};
    // The colon test must come first, since the substrings depend on its position. For "3:" the
    // second one starts at the token's end, which is valid and yields an empty text.
    const bool ok = colon != std::string_view::npos && ParseIntText(token.substr(0, colon), &range.first) &&
                    ParseIntText(token.substr(colon + 1), &range.last);
    if (!ok)
        throw Refused(std::string(what) + " expects A:B (two whole frame numbers), got " + Quoted(token));
    // Equal ends pass, so "3:3" is a single frame. Whether the field has such frames is not
    // checked here.
    if (range.last < range.first) {
        throw Refused(std::string(what) + " " + std::string(token) + " ends before it starts");
    }
    return range;
}
