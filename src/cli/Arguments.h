#pragma once
// The words after a command name, split into file arguments and options, and the strict parsers
// for option values: a value is taken only when the whole token is one, so "1.5x" or "2," never
// pass as a number.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Geometry.h"

// An option a command accepts, named without its leading "--".
struct OptionSpec {
    std::string_view name;
    bool takesValue;
};

class CArguments {
public:
    // Options may come anywhere, as "--name value" or "--name=value"; "--" ends them. An unknown or
    // repeated option, a value missing or given to a flag, and a wrong number of file arguments are
    // refused. "--help" (or -h) anywhere before "--" asks for help, and then nothing else is checked.
    static CArguments Parse(std::string_view command, std::span<const std::string> words,
                            std::span<const OptionSpec> options,
                            std::span<const std::string_view> positionals);

    bool HelpRequested() const { return help_; }
    const std::vector<std::string>& Positionals() const { return positionals_; }
    const std::string& Positional(std::size_t i) const { return positionals_.at(i); }
    bool Has(std::string_view name) const;
    // The value of an option that takes one, when it was given.
    std::optional<std::string> Value(std::string_view name) const;
    // As Value, but the option must be there; `form` describes its value for the reason.
    std::string Required(std::string_view name, std::string_view form) const;

private:
    bool help_ = false;
    std::vector<std::string> positionals_;
    std::vector<std::pair<std::string, std::string>> options_;
};

// Parsers for values; `what` names the option in the reason of a refusal ("--step-len").
float ParseFloat(std::string_view token, std::string_view what);
int ParseInt(std::string_view token, std::string_view what);
// A whole number in lo ... hi; one outside is refused with the range: "--steps must be 1 ... 1000000,
// got "0"".
int ParseIntInRange(std::string_view token, std::string_view what, int lo, int hi);
// Exactly `count` numbers separated by commas; `form` is how the reason spells them ("X,Y").
std::vector<float> ParseFloatList(std::string_view token, std::size_t count, std::string_view what,
                                  std::string_view form);
Vec2 ParsePoint(std::string_view token, std::string_view what);

// "A:B", both ends whole numbers and included, A not above B.
struct FrameRange {
    int first;
    int last;
};
FrameRange ParseFrameRange(std::string_view token, std::string_view what);

// The token with quotes around it, as reasons cite the user's words.
std::string Quoted(std::string_view token);

// Names of modes, kinds and formats are taken in any case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
