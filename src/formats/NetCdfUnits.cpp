/*
 * Turns free-text unit strings into numeric factors or yes/no answers, without regard to case or
 * surrounding blanks. The public functions normalise the text, then look whole words up in fixed
 * lists, so an unlisted spelling gives an empty result or false instead of a guess. Speeds are
 * split into a length and a time word that go through the same lookups as plain units. No state is
 * kept between calls.
 */
#include "NetCdfUnits.h"

#include <algorithm>
#include <cctype>

namespace {

// Returns an owned copy, which callers must keep alive while they hold views into it. Taking each
// character as unsigned char matters because tolower is undefined for negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The result is a view into the caller's characters, and blank input gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool OneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A time word in seconds (lower case).
std::optional<STimeUnit> TimeWord(std::string_view word) {
    if (OneOf(word, {"s", "sec", "secs", "second", "seconds"})) return STimeUnit{1.0, "second"};
    if (OneOf(word, {"min", "mins", "minute", "minutes"})) return STimeUnit{60.0, "minute"};
    if (OneOf(word, {"h", "hr", "hrs", "hour", "hours"})) return STimeUnit{3600.0, "hour"};
    if (OneOf(word, {"d", "day", "days"})) return STimeUnit{86400.0, "day"};
    return std::nullopt;
}

// A length word in metres (lower case).
std::optional<double> LengthWord(std::string_view word) {
    if (OneOf(word, {"m", "meter", "meters", "metre", "metres"})) return 1.0;
    if (OneOf(word, {"km", "kilometer", "kilometers", "kilometre", "kilometres"})) return 1000.0;
    if (OneOf(word, {"cm", "centimeter", "centimeters", "centimetre", "centimetres"})) return 0.01;
    if (OneOf(word, {"mm", "millimeter", "millimeters", "millimetre", "millimetres"})) return 0.001;
    return std::nullopt;
}

// The time word of a denominator written as a power: "s-1", "s^-1", "s**-1", "s^(-1)".
std::optional<std::string_view> InverseWord(std::string_view word) {
    // Longer spellings come first: "s^-1" also ends in "-1", and matching that would leave "s^",
    // which is no time word.
    for (std::string_view power : {"^(-1)", "**-1", "^-1", "-1"}) {
        // The strict size test rejects a bare "-1" with no word before it.
        if (word.size() > power.size() && word.substr(word.size() - power.size()) == power)
            return Trim(word.substr(0, word.size() - power.size()));
    }
    return std::nullopt;
}

// "degrees_east" and its spellings, reduced to letters: "degreeseast", "degreee", ...
bool IsDegreesToward(std::string_view units, char initial, std::string_view direction) {
    std::string letters;
    for (unsigned char c : units) {
        if (std::isalpha(c)) letters.push_back(static_cast<char>(std::tolower(c)));
        else if (c != '_' && c != ' ') return false;
    }
    // "degrees" is tried before "degree". For "degreee" only the second stem fits and leaves "e";
    // plain "degrees" leaves "s" there, which matches neither direction.
    for (std::string_view stem : {"degrees", "degree"}) {
        if (letters.size() > stem.size() && letters.compare(0, stem.size(), stem) == 0) {
            const std::string_view rest = std::string_view(letters).substr(stem.size());
            if (rest == direction || (rest.size() == 1 && rest[0] == initial)) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<double> LengthUnitMetres(std::string_view units) { return LengthWord(Lower(Trim(units))); }

// The result stays a pair, metres over seconds: "km/h" gives 1000 and 3600.
std::optional<SSpeedUnit> ParseSpeedUnit(std::string_view units) {
    std::string text = Lower(Trim(units));
    if (OneOf(text, {"knot", "knots", "kt", "kts"})) return SSpeedUnit{1852.0, 3600.0};
    // "meters per second" reads as "meters/second".
    if (const std::size_t per = text.find(" per "); per != std::string::npos) text.replace(per, 5, "/");
    // Both views point into text, so it must not be modified from here on.
    std::string_view length, time;
    if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
        length = Trim(std::string_view(text).substr(0, slash));
        time = Trim(std::string_view(text).substr(slash + 1));
    } else {
        // The length, a separator (space, '.', '*') and the time word raised to -1.
        const std::size_t cut = text.find_first_of(" .*");
        if (cut == std::string::npos) return std::nullopt;
        length = Trim(std::string_view(text).substr(0, cut));
        const std::optional<std::string_view> inverse = InverseWord(Trim(std::string_view(text).substr(cut + 1)));
        if (!inverse) return std::nullopt;
        time = *inverse;
    }
    const std::optional<double> metres = LengthWord(length);
    const std::optional<STimeUnit> seconds = TimeWord(time);
    if (!metres || !seconds) return std::nullopt;
    return SSpeedUnit{*metres, seconds->seconds};
}

std::optional<STimeUnit> ParseTimeUnit(std::string_view units) {
    const std::string text = Lower(Trim(units));
    std::string_view word = text;
    // "days since 2000-01-01" is cut to "days", giving 86400 seconds; the reference date is not
    // read here.
    if (const std::size_t since = text.find(" since "); since != std::string::npos)
        word = Trim(std::string_view(text).substr(0, since));
    return TimeWord(word);
}

bool IsDegreesEast(std::string_view units) { return IsDegreesToward(Trim(units), 'e', "east"); }
bool IsDegreesNorth(std::string_view units) { return IsDegreesToward(Trim(units), 'n', "north"); }

// Matches only degrees without a direction, so "degrees_east" is false here.
bool IsPlainDegrees(std::string_view units) { return OneOf(Lower(Trim(units)), {"degrees", "degree", "deg", "degs"}); }
