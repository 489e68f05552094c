// Feeds arbitrary bytes to the reader of `trace --seeds` files and checks what it gives back: a
// reason for every refusal and none for an accepted file; the seeds appended after those already in
// the list, one line number each, rising, within the text's line count; every seed finite; and the
// same seeds once more when the text is read again, with the line numbers left out.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "SeedFile.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_seed_file: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A seed already in the list, as when a caller collects several files.
    const Vec2 first{-1.0f, 2.0f};
    std::vector<Vec2> seeds{first};
    std::vector<int> lines;
    std::string error;
    const bool ok = ParseSeedText(text, &seeds, &error, &lines);
    Check(!seeds.empty() && SameBits(seeds[0].x, first.x) && SameBits(seeds[0].y, first.y),
          "the seeds already in the list were changed");
    const std::size_t read = seeds.size() - 1;
    Check(lines.size() == read, "not one line number per seed");
    if (ok) {
        Check(read > 0, "an accepted file without a seed");
    } else {
        Check(!error.empty(), "a refused file without a reason");
    }
    std::size_t lineCount = 1;
    for (char c : text) lineCount += c == '\n' ? 1 : 0;
    for (std::size_t k = 0; k < read; ++k) {
        const Vec2& p = seeds[k + 1];
        Check(std::isfinite(p.x) && std::isfinite(p.y), "a seed that is not finite");
        Check(lines[k] >= 1 && static_cast<std::size_t>(lines[k]) <= lineCount, "a line number beyond the text");
        Check(k == 0 || lines[k] > lines[k - 1], "line numbers that do not rise");
    }

    std::vector<Vec2> again;
    std::string againError;
    Check(ParseSeedText(text, &again, &againError) == ok, "a second reading gave another verdict");
    Check(again.size() == read, "a second reading gave another number of seeds");
    for (std::size_t k = 0; k < read; ++k) {
        Check(SameBits(again[k].x, seeds[k + 1].x) && SameBits(again[k].y, seeds[k + 1].y),
              "a second reading gave other seeds");
    }
    if (!ok) Check(againError == error, "a second reading gave another reason");
    return 0;
}
