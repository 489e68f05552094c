// The seed-file parser on its own: text in, seeds or a reason out, nothing thrown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SeedFile.h"

namespace {

TEST(SeedFile, ReadsSeedsWithTheirLineNumbers) {
    const struct {
        const char* name;
        std::string text;
        std::vector<Vec2> seeds;
        std::vector<int> lines;
    } cases[] = {
        {"plain", "0.5 1\n-2 3e-1\n", {{0.5f, 1.0f}, {-2.0f, 0.3f}}, {1, 2}},
        {"comments-and-blanks", "# header\n\n  \t\n1 2\n   # indented comment\n+3 -4\n", {{1, 2}, {3, -4}}, {4, 6}},
        {"crlf-and-tabs", "1\t2\r\n3   4\r\n", {{1, 2}, {3, 4}}, {1, 2}},
        {"no-final-newline", "7 8", {{7, 8}}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec2> seeds;
        std::vector<int> lines;
        std::string error;
        ASSERT_TRUE(ParseSeedText(c.text, &seeds, &error, &lines)) << error;
        ASSERT_EQ(seeds.size(), c.seeds.size());
        // The sizes are asserted equal first, because this loop indexes the expected seeds by the
        // parsed count.
        for (std::size_t k = 0; k < seeds.size(); ++k) EXPECT_EQ(seeds[k], c.seeds[k]) << k;
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(SeedFile, RefusesWithTheLineAndTheReason) {
    const struct {
        const char* name;
        // A std::string, not a C string, so that the "nul-byte" row can hold a NUL: its explicit
        // length of 9 keeps the bytes after it, which a plain literal would lose.
        std::string text;
        const char* reason;
    } cases[] = {
        {"three-numbers", "0 0\n0.1 0.2 0.3\n", "line 2: expected \"x y\", got \"0.1 0.2 0.3\""},
        {"one-number", "# c\n\n0.5\n", "line 3: expected \"x y\", got \"0.5\""},
        {"word", "0 0\n0.5 up\n", "line 2: y expects a number, got \"up\""},
        {"trailing-junk", "0.5x 0\n", "line 1: x expects a number, got \"0.5x\""},
        {"not-finite", "nan 0\n", "line 1: x expects a number, got \"nan\""},
        {"beyond-float", "0 1e39\n", "line 1: y expects a number, got \"1e39\""},
        {"nul-byte", std::string("0 0\n1\0 2\n", 9), "line 2: x expects a number"},
        {"empty", "", "holds no seed"},
        {"only-comments", "# nothing\n\n#0 0\n", "holds no seed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Vec2> seeds;
        std::string error;
        EXPECT_FALSE(ParseSeedText(c.text, &seeds, &error));
        // rfind with position 0 matches only at the start, so the reason is a required prefix and
        // a row may leave out the tail of the message.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
    }
}

}  // namespace
