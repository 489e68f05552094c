/*
 * Turns seed text into points one line at a time: each line is cut at its newline, split into
 * words that are views into the caller's text, and the two words are converted to floats. The
 * first bad line ends the parse, so the output vectors keep the good lines before it.
 */
#include "SeedFile.h"

#include <cctype>

#include "NumberText.h"

namespace {

// The cast keeps bytes above 127 from reaching std::isspace as negative values, which is
// undefined; '\r' counts as space, so CRLF text parses.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The line's words; at most `most` + 1 are kept, which is enough to tell too many.
std::size_t SplitWords(std::string_view line, std::string_view* words, std::size_t most) {
    std::size_t count = 0;
    // With `most` = 2 up to three words are stored, so `words` needs `most` + 1 places; "1 2 3 4"
    // gives 3.
    while (count <= most) {
        while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
        if (line.empty()) break;
        std::size_t n = 0;
        while (n < line.size() && !IsSpace(line[n])) ++n;
        words[count++] = line.substr(0, n);
        line.remove_prefix(n);
    }
    return count;
}

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

bool ParseSeedText(std::string_view text, std::vector<Vec2>* seeds, std::string* error,
                   std::vector<int>* lineNumbers) {
    const std::size_t before = seeds->size();
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);

        std::string_view words[3];
        const std::size_t count = SplitWords(line, words, 2);
        if (count == 0 || words[0].front() == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (count != 2) {
            *error = where + "expected \"x y\", got " + Quote(line);
            return false;
        }
        Vec2 p;
        if (!ParseFloatText(words[0], &p.x)) {
            *error = where + "x expects a number, got " + Quote(words[0]);
            return false;
        }
        if (!ParseFloatText(words[1], &p.y)) {
            *error = where + "y expects a number, got " + Quote(words[1]);
            return false;
        }
        seeds->push_back(p);
        if (lineNumbers != nullptr) lineNumbers->push_back(number);
    }
    // Compared with the size on entry, as the caller's vector may already hold seeds.
    if (seeds->size() == before) {
        *error = "holds no seed";
        return false;
    }
    return true;
}
