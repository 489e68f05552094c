// The pieces under every command: JSON text and the strict value parsers.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Arguments.h"
#include "CliError.h"
#include "CliTestSupport.h"
#include "Json.h"

namespace {

// Checks the text layer beneath the commands: numbers and strings written as JSON, tokens turned
// into typed values, and word lists split into options and positionals. The float and string cases
// go through the writer and back through a reader. The refusal cases run a parser inside Refusal,
// which turns a thrown CCliError into its message, so that a table of bad inputs can be checked by
// substring. The tests share no state and can run in any order.
TEST(JsonText, FloatsReadBackBitForBit) {
    // The values sit where a short spelling loses something: 16777216 is 2^24, from where floats
    // are 2 apart, so 16777218 is its direct neighbour, and denorm_min is the smallest float above
    // zero.
    const float cases[] = {0.0f,
                           -0.0f,
                           0.1f,
                           -0.5f,
                           1.0f / 3.0f,
                           16777216.0f,
                           16777218.0f,
                           1e-30f,
                           3.4028235e38f,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           123456.789f};
    for (const float v : cases) {
        const std::string text = JsonNumber(v);
        const float back = std::strtof(text.c_str(), nullptr);
        // Bits are compared because -0.0f == 0.0f holds for floats, so a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << text;
        // Every spelling must also be a JSON number.
        EXPECT_TRUE(JsonReader::Parse(text).has_value()) << text;
    }
}

// JSON's grammar has no NaN or infinity; printing either as a number would make the whole document
// unreadable to a strict parser.
TEST(JsonText, ValuesJsonCannotCarryBecomeNull) {
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(JsonNumber(std::numeric_limits<float>::infinity()), "null");
    EXPECT_EQ(JsonNumber(-std::numeric_limits<float>::infinity()), "null");
}

TEST(JsonText, IntegersAreExact) {
    EXPECT_EQ(JsonInteger(0), "0");
    EXPECT_EQ(JsonInteger(-7), "-7");
    // 2^40 does not fit in 32 bits, and a narrowing on the way would leave 0. The int64_t operand
    // is needed, as shifting a 32-bit int by 40 is undefined.
    EXPECT_EQ(JsonInteger(std::int64_t{1} << 40), "1099511627776");
}

TEST(JsonText, StringsAreEscapedAndReadBack) {
    const struct {
        std::string raw;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"line\nfeed\ttab\rcr", "\"line\\nfeed\\ttab\\rcr\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"/path/Strömung.am", "\"/path/Strömung.am\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonString(c.raw), c.json);
        const std::optional<JsonValue> back = JsonReader::Parse(JsonString(c.raw));
        ASSERT_TRUE(back.has_value()) << c.json;
        EXPECT_EQ(back->text, c.raw);
    }
}

// The reason of a refusal, or "" when the call succeeded.
template <typename F>
std::string Refusal(F&& f) {
    try {
        f();
    } catch (const CCliError& e) {
        EXPECT_EQ(e.Code(), CLI_EXIT_REFUSED);
        return e.what();
    }
    // A call that wrongly succeeds fails its test through this value: no reason is found in an
    // empty string, so the caller's find gives npos.
    return "";
}

TEST(ValueParsing, NumbersMustFillTheWholeToken) {
    const struct {
        const char* token;
        float value;
    } good[] = {{"1", 1.0f}, {"-0.5", -0.5f}, {"+2", 2.0f}, {"1e-3", 1e-3f}, {".25", 0.25f}, {"7.", 7.0f}};
    for (const auto& c : good) EXPECT_EQ(ParseFloat(c.token, "--x"), c.value) << c.token;
    // The C function strtof would take several of these: it skips leading blanks, reads nan, inf
    // and hexadecimal, and stops quietly at the x of 1.5x. 1e99 is well formed but too large for a
    // float.
    for (const char* bad :
         {"", "1.5x", " 1", "1 ", "nan", "inf", "-inf", "1e99", "0x10", "--1", "+-1", "1,5", "+"}) {
        EXPECT_NE(Refusal([&] { ParseFloat(bad, "--step-len"); }).find("--step-len expects a number"),
                  std::string::npos)
            << '"' << bad << '"';
    }
}

TEST(ValueParsing, WholeNumbers) {
    EXPECT_EQ(ParseInt("3", "--n"), 3);
    EXPECT_EQ(ParseInt("-2", "--n"), -2);
    EXPECT_EQ(ParseInt("+12", "--n"), 12);
    // 2.0 and 1e3 are whole in value but refused for their spelling; 99999999999 exceeds a 32-bit
    // int and must be refused, not wrapped.
    for (const char* bad : {"2.0", "1e3", "99999999999", "", "3x", "three"}) {
        EXPECT_NE(Refusal([&] { ParseInt(bad, "--steps"); }).find("--steps expects a whole number"),
                  std::string::npos)
            << '"' << bad << '"';
    }
}

TEST(ValueParsing, CommaLists) {
    const Vec2 p = ParsePoint("-1.5,2e1", "--at");
    EXPECT_EQ(p.x, -1.5f);
    EXPECT_EQ(p.y, 20.0f);
    const std::vector<float> r = ParseFloatList("0,1,2,3", 4, "--rect", "X0,Y0,X1,Y1");
    EXPECT_EQ(r, (std::vector<float>{0.0f, 1.0f, 2.0f, 3.0f}));
    // Exactly two elements are required, so a missing, empty or surplus one is refused. The
    // message shows the expected form X,Y even when a single element is at fault, as in "a,b".
    for (const char* bad : {"1", "1,", ",1", "1,,2", "1,2,3", "1 ,2", "1;2", "a,b", ""}) {
        EXPECT_NE(Refusal([&] { ParsePoint(bad, "--at"); }).find("--at expects X,Y"), std::string::npos)
            << '"' << bad << '"';
    }
}

TEST(ValueParsing, FrameRangesIncludeBothEnds) {
    const FrameRange r = ParseFrameRange("2:5", "--frames");
    EXPECT_EQ(r.first, 2);
    EXPECT_EQ(r.last, 5);
    const FrameRange one = ParseFrameRange("3:3", "--frames");
    EXPECT_EQ(one.first, one.last);
    // A reversed range is well formed, so it gets a reason of its own and not the A:B message of
    // the malformed ones below.
    EXPECT_NE(Refusal([] { ParseFrameRange("5:2", "--frames"); }).find("ends before it starts"),
              std::string::npos);
    for (const char* bad : {"2-5", ":5", "2:", "a:b", "1.5:2", "2:5:7", ""}) {
        EXPECT_NE(Refusal([&] { ParseFrameRange(bad, "--frames"); }).find("--frames expects A:B"),
                  std::string::npos)
            << '"' << bad << '"';
    }
}

TEST(ArgumentSplitting, OptionsAnywhereInEitherSpelling) {
    // The bool says whether the option takes a value, which decides if the word after it is
    // consumed.
    constexpr OptionSpec options[] = {{"at", true}, {"flag", false}};
    constexpr std::string_view positionals[] = {"IN", "OUT"};
    // "-1,2" starts with a dash but is still the value of --at, because that option needs one.
    // After "--" the dashes lose their meaning, so "--b.am" becomes the second positional.
    const std::vector<std::string> words = {"--at", "-1,2", "a.am", "--flag", "--", "--b.am"};
    const CArguments args = CArguments::Parse("cmd", words, options, positionals);
    EXPECT_EQ(args.Value("at"), "-1,2");
    EXPECT_TRUE(args.Has("flag"));
    EXPECT_EQ(args.Positionals(), (std::vector<std::string>{"a.am", "--b.am"}));

    const std::vector<std::string> joined = {"x.am", "--at=3,4", "y.am"};
    EXPECT_EQ(CArguments::Parse("cmd", joined, options, positionals).Value("at"), "3,4");
}

TEST(ArgumentSplitting, RefusesWhatItCannotPlace) {
    constexpr OptionSpec options[] = {{"at", true}, {"flag", false}};
    constexpr std::string_view positionals[] = {"IN"};
    // An empty value, as in "--at=", counts as none, and a repeated option is refused where the
    // last one could have won silently.
    const struct {
        std::vector<std::string> words;
        const char* reason;
    } cases[] = {
        {{"a.am", "--nope"}, "unknown option \"--nope\" for cmd"},
        {{"a.am", "-x"}, "unknown option \"-x\""},
        {{"a.am", "--at"}, "--at needs a value"},
        {{"a.am", "--at="}, "--at needs a value"},
        {{"a.am", "--flag=1"}, "--flag takes no value"},
        {{"a.am", "--at", "1,2", "--at", "3,4"}, "--at is given more than once"},
        {{"a.am", "b.am"}, "unexpected argument \"b.am\""},
        {{"--flag"}, "cmd needs IN"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Refusal([&] { CArguments::Parse("cmd", c.words, options, positionals); }).find(c.reason),
                  std::string::npos)
            << c.reason;
    }
}

TEST(ArgumentSplitting, HelpNeedsNothingElse) {
    constexpr std::string_view positionals[] = {"IN"};
    // IN is absent, which the test above expects to be refused as "cmd needs IN"; a request for
    // help lifts that. The option table is empty too, so --help works without being listed.
    const std::vector<std::string> words = {"--help"};
    EXPECT_TRUE(CArguments::Parse("cmd", words, {}, positionals).HelpRequested());
}

}  // namespace
