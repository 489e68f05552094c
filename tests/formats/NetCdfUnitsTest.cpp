/*
 * Checks the functions that read unit strings, which take free text and give either numbers or a
 * refusal. Accepted spellings sit in tables beside the numbers they must yield, and refused ones
 * follow in a plain list, so a new spelling is one more entry. A speed comes back as a pair of
 * metres and seconds, a time unit as seconds with a singular name, and a length as optional
 * metres.
 */
#include <gtest/gtest.h>

#include "NetCdfUnits.h"

TEST(NetCdfUnits, ReadsSpeedsInTheirUsualSpellings) {
    struct Case {
        const char* units;
        // The unit is metres divided by seconds, kept apart so that neither is rounded: km h-1
        // gives 1000 and 3600, while their quotient 0.2777... has no exact double.
        double metres, seconds;
    } cases[] = {
        {"m s-1", 1, 1},          {"m/s", 1, 1},          {"m s^-1", 1, 1},        {"m.s-1", 1, 1},
        {"m s**-1", 1, 1},        {"  m  s-1 ", 1, 1},    {"meter second-1", 1, 1}, {"meters per second", 1, 1},
        {"metres/second", 1, 1},  {"m sec-1", 1, 1},      {"M/S", 1, 1},           {"cm/s", 0.01, 1},
        {"cm s-1", 0.01, 1},      {"mm s-1", 0.001, 1},   {"km h-1", 1000, 3600},  {"km/hr", 1000, 3600},
        {"m/day", 1, 86400},      {"m min-1", 1, 60},     {"knots", 1852, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const std::optional<SSpeedUnit> speed = ParseSpeedUnit(c.units);
        // Has to stop the test on failure, since the next lines dereference the optional.
        ASSERT_TRUE(speed.has_value());
        EXPECT_DOUBLE_EQ(speed->metres, c.metres);
        EXPECT_DOUBLE_EQ(speed->seconds, c.seconds);
    }
    // Near misses: m s is a product, m s-2 an acceleration, m/ and /s lack one half, and kg m-2
    // s-1 contains both metres and seconds without being a speed.
    for (const char* other : {"", "m", "s-1", "m s", "m s-2", "m2 s-1", "degC", "furlong/fortnight", "1", "m/",
                              "/s", "Pa s-1", "kg m-2 s-1"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(ParseSpeedUnit(other).has_value());
    }
}

TEST(NetCdfUnits, ReadsTimeAxesAndLengths) {
    struct Case {
        const char* units;
        double seconds;
        const char* name;
    } cases[] = {
        {"seconds since 1970-01-01", 1, "second"},   {"s since 2000-1-1 0:0:0", 1, "second"},
        {"minutes since 2000-01-01", 60, "minute"},  {"Hours since 1950-01-01 00:00:00", 3600, "hour"},
        {"hour", 3600, "hour"},                      {"days since 0001-01-01", 86400, "day"},
        {"d", 86400, "day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        const std::optional<STimeUnit> t = ParseTimeUnit(c.units);
        ASSERT_TRUE(t.has_value());
        EXPECT_DOUBLE_EQ(t->seconds, c.seconds);
        EXPECT_EQ(t->name, c.name);
    }
    // Months and years vary in length, so no single number of seconds could stand for them.
    for (const char* other : {"", "months since 2000-01-01", "years since 0", "since 2000", "K"})
        EXPECT_FALSE(ParseTimeUnit(other).has_value()) << other;

    // EXPECT_EQ on an optional also fails when it is empty, and unlike EXPECT_DOUBLE_EQ it allows
    // no rounding: cm must give the very double written as 0.01.
    EXPECT_EQ(LengthUnitMetres("km"), 1000.0);
    EXPECT_EQ(LengthUnitMetres("metres"), 1.0);
    EXPECT_EQ(LengthUnitMetres("cm"), 0.01);
    EXPECT_FALSE(LengthUnitMetres("degrees_east").has_value());
    EXPECT_FALSE(LengthUnitMetres("").has_value());
}

TEST(NetCdfUnits, TellsDegreesEastAndNorth) {
    for (const char* east : {"degrees_east", "degree_east", "degrees_E", "degree_E", "degreeE", "degreesE", "Degrees_East"})
        EXPECT_TRUE(IsDegreesEast(east)) << east;
    for (const char* north : {"degrees_north", "degree_north", "degrees_N", "degree_N", "degreeN", "degreesN"})
        EXPECT_TRUE(IsDegreesNorth(north)) << north;
    // Plain degrees belong here because they name no direction; IsPlainDegrees accepts them
    // instead.
    for (const char* neither : {"degrees", "degrees_west", "degrees_N", "m", "", "east", "degrees-east"})
        EXPECT_FALSE(IsDegreesEast(neither)) << neither;
    EXPECT_FALSE(IsDegreesNorth("degrees_east"));
    EXPECT_TRUE(IsPlainDegrees("degrees"));
    EXPECT_TRUE(IsPlainDegrees("degree"));
    EXPECT_FALSE(IsPlainDegrees("degrees_north"));
}
