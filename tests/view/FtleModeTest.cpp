/*
 * These tests check the FTLE display mode from colour map to view settings. They fill a small
 * analytic field, wrap it in a display input and let a state object compute the exponents, which
 * are then turned into three floats per pixel. Expected pixels come from calling the numerics
 * directly with the same grid, frame and duration, so the tests cover sampling, scaling and
 * caching rather than the integration itself. The state holds both the settings and the cached
 * values, so a test that needs a real recomputation changes a setting or starts with a new state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FieldFixtures.h"
#include "FtleMode.h"
#include "RenderView.h"

namespace {

// A saddle that strengthens through its 9 frames (u = s x, v = -s y, s = 0.1 + 0.05 k) over
// [-1, 1]^2, with a rotation added so that the exponent varies over the domain.
void FillSaddle(CAmiraVectorField2D& field) {
    // 33 nodes over a width of 2 put the nodes 1/16 apart, so i = 0, 16 and 32 give x = -1, 0 and
    // 1 exactly. The quadratic terms make the velocity gradient depend on position; a pure saddle
    // would give one exponent nearly everywhere and hide sampling mistakes.
    FillSeries(field, 33, 33, 9, {-1.0f, -1.0f, 1.0f, 1.0f}, 9.0f, [](int i, int j, int k) {
        const float x = -1.0f + static_cast<float>(i) / 16.0f, y = -1.0f + static_cast<float>(j) / 16.0f;
        const float s = 0.1f + 0.05f * static_cast<float>(k);
        return Vec2{s * x - 0.3f * y * y, -s * y + 0.2f * x * x};
    });
}

// The input keeps only a pointer, so the field must outlive it. Later changes to the field,
// including its current frame, are seen through an input built earlier.
DisplayInput InputFor(const CAmiraVectorField2D& field, DomainRect visible, int vw, int vh) {
    DisplayInput in;
    in.field = &field;
    in.visible = visible;
    in.vw = vw;
    in.vh = vh;
    return in;
}

// Pixels are stored row by row with three floats each: with vw = 37, column 2 of row 1 starts at 3
// * (1 * 37 + 2) = 117. There is no bounds check, so c and r must lie inside the image.
Rgb PixelAt(const PixelColors& rgb, int vw, int c, int r) {
    const std::size_t k =
        3 * (static_cast<std::size_t>(r) * static_cast<std::size_t>(vw) + static_cast<std::size_t>(c));
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
}

// The weights sum to 1 and are applied to the stored components as they are, without gamma
// decoding; the result serves only to order the colours.
double Luminance(Rgb c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

}  // namespace

TEST(FtleColours, ViridisRunsFromItsDarkBlueToItsYellowGettingLighterAllTheWay) {
    const Rgb first = ViridisColor(0.0f), last = ViridisColor(1.0f);
    EXPECT_FLOAT_EQ(first.r, 0.267004f);
    EXPECT_FLOAT_EQ(first.g, 0.004874f);
    EXPECT_FLOAT_EQ(first.b, 0.329415f);
    EXPECT_FLOAT_EQ(last.r, 0.993248f);
    EXPECT_FLOAT_EQ(last.g, 0.906157f);
    EXPECT_FLOAT_EQ(last.b, 0.143936f);
    // The middle entry (128 of 0 ... 255) of the published table, and half-way between two entries.
    const Rgb middle = ViridisColor(128.0f / 255.0f);
    EXPECT_NEAR(middle.r, 0.127568f, 1e-6);
    EXPECT_NEAR(middle.g, 0.566949f, 1e-6);
    EXPECT_NEAR(middle.b, 0.550556f, 1e-6);
    // Half a step past entry 0 must be the mean of entries 0 and 1, about 0.267757 in red, which
    // shows that the table is interpolated and not rounded to an entry.
    const Rgb between = ViridisColor(0.5f / 255.0f);
    EXPECT_NEAR(between.r, 0.5f * (0.267004f + 0.268510f), 1e-6);
    // Perceptually ordered: every step of the table is lighter than the one before (a mistyped
    // entry would break this), and the green channel rises throughout.
    double lastLuminance = -1.0, lastGreen = -1.0;
    for (int k = 0; k <= 255; ++k) {
        const Rgb c = ViridisColor(static_cast<float>(k) / 255.0f);
        EXPECT_GT(Luminance(c), lastLuminance) << "entry " << k;
        EXPECT_GT(c.g, lastGreen) << "entry " << k;
        lastLuminance = Luminance(c);
        lastGreen = c.g;
    }
    // Outside the range and NaN hold to the ends; no data is black.
    EXPECT_FLOAT_EQ(ViridisColor(-3.0f).r, first.r);
    EXPECT_FLOAT_EQ(ViridisColor(7.0f).g, last.g);
    EXPECT_FLOAT_EQ(ViridisColor(std::nanf("")).b, first.b);
    for (const float missing : {std::nanf(""), INFINITY, -INFINITY}) {
        const Rgb black = FtleColor(missing, 2.0f);
        EXPECT_EQ(black.r + black.g + black.b, 0.0f);
    }
    // The value is divided by the greatest before the lookup, so 1 of 2 lands at 0.5. Negative
    // exponents share the first colour with 0.
    EXPECT_FLOAT_EQ(FtleColor(1.0f, 2.0f).g, ViridisColor(0.5f).g);
    EXPECT_FLOAT_EQ(FtleColor(-1.0f, 2.0f).g, first.g);
    // With nothing above 0 every value takes the first colour rather than 0 / 0.
    EXPECT_FLOAT_EQ(FtleColor(0.0f, 0.0f).g, first.g);
}

TEST(FtleMode, PixelsAreTheExponentAtTheirNodesOnTheScaleOfTheLargest) {
    CAmiraVectorField2D field;
    FillSaddle(field);
    field.SetCurrentFrame(2);
    const DomainRect visible{-0.5f, -0.4f, 0.6f, 0.5f};
    const int vw = 37, vh = 29;
    CFtleState state;
    state.duration = 4;
    DisplayInput in = InputFor(field, visible, vw, vh);
    PixelColors rgb;
    FtleColoring(in, state, rgb);
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(3 * vw * vh));

    // One node per pixel over the visible region: the numerics' own values.
    const FtleGrid grid{visible, vw, vh};
    std::vector<float> expected;
    std::string error;
    // Frame 2, 4 frames and forward repeat the field's current frame and the state's settings; if
    // one side changes, the other must follow.
    ASSERT_TRUE(ComputeFtle(field, grid, {2, 4, false, 1}, expected, &error)) << error;
    // Starting from 0 means a field with only negative exponents would give a greatest of 0, which
    // the next assertion rejects because the colour scale needs a positive top.
    float greatest = 0.0f;
    for (float v : expected) greatest = std::max(greatest, v);
    ASSERT_GT(greatest, 0.0f);
    EXPECT_FLOAT_EQ(state.Greatest(), greatest);
    int distinct = 0;
    for (int r = 0; r < vh; ++r) {
        for (int c = 0; c < vw; ++c) {
            const Rgb want = FtleColor(expected[static_cast<std::size_t>(r * vw + c)], greatest);
            const Rgb got = PixelAt(rgb, vw, c, r);
            ASSERT_EQ(got.r, want.r) << c << ", " << r;
            ASSERT_EQ(got.g, want.g);
            ASSERT_EQ(got.b, want.b);
            // Counts the pixels whose green differs from the left neighbour's. Without it a flat
            // image could match a flat expectation; more than 536 of the 1044 neighbouring pairs
            // must differ.
            if (c > 0 && got.g != PixelAt(rgb, vw, c - 1, r).g) ++distinct;
        }
    }
    EXPECT_GT(distinct, vw * vh / 2);

    // A chosen grid: its corner nodes are the image's corner pixels, and between nodes the pixels blend.
    CFtleState coarse = state;
    coarse.width = 5;
    coarse.height = 4;
    FtleColoring(in, coarse, rgb);
    const FtleGrid small{visible, 5, 4};
    ASSERT_TRUE(ComputeFtle(field, small, {2, 4, false, 1}, expected, &error)) << error;
    float most = 0.0f;
    for (float v : expected) most = std::max(most, v);
    const struct {
        int c, r, node;
    } corners[] = {{0, 0, 0}, {vw - 1, 0, 4}, {0, vh - 1, 15}, {vw - 1, vh - 1, 19}, {(vw - 1) / 4, 0, 1}};
    for (const auto& k : corners) {
        SCOPED_TRACE("pixel " + std::to_string(k.c) + ", " + std::to_string(k.r));
        EXPECT_NEAR(PixelAt(rgb, vw, k.c, k.r).g,
                    FtleColor(expected[static_cast<std::size_t>(k.node)], most).g, 1e-6);
    }
    EXPECT_EQ(coarse.ValuesGrid().width, 5);
}

TEST(FtleMode, KeepsItsValuesUntilWhatTheyDependOnChanges) {
    CAmiraVectorField2D field;
    FillSaddle(field);
    const DisplayInput in = InputFor(field, {-0.5f, -0.5f, 0.5f, 0.5f}, 20, 16);
    CFtleState state;
    state.duration = 3;
    const std::vector<float> first = state.Values(in);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(state.HoldsValuesFor(in));
    // The data changes behind the cache's back: a repaint for another reason keeps the values.
    for (int k = 0; k < 9; ++k)
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i)
                field.SetFrameNode(
                    i, j, k,
                    {0.5f * static_cast<float>(i - 16) / 16.0f, -0.5f * static_cast<float>(j - 16) / 16.0f});
    DisplayInput recoloured = in;
    recoloured.colorAngle = 120;
    // Equality with the old values proves the cache was used, since the nodes it was computed from
    // have just been overwritten.
    EXPECT_EQ(state.Values(recoloured), first);
    // Each of these asks for the exponent again (and so sees the new data).
    const struct {
        const char* name;
        void (*change)(CFtleState&, DisplayInput&, CAmiraVectorField2D&);
    } changes[] = {
        {"duration", [](CFtleState& s, DisplayInput&, CAmiraVectorField2D&) { s.duration = 2; }},
        {"direction",
         [](CFtleState& s, DisplayInput&, CAmiraVectorField2D& f) {
             s.backward = true;
             // Frame 0 has nothing before it, so the backward case moves to frame 5, which leaves
             // room for the 3 frames.
             f.SetCurrentFrame(5);
         }},
        {"frame", [](CFtleState&, DisplayInput&, CAmiraVectorField2D& f) { f.SetCurrentFrame(1); }},
        {"region", [](CFtleState&, DisplayInput& d, CAmiraVectorField2D&) { d.visible.xmax = 0.4f; }},
        {"viewport", [](CFtleState&, DisplayInput& d, CAmiraVectorField2D&) { d.vw = 21; }},
        {"grid", [](CFtleState& s, DisplayInput&, CAmiraVectorField2D&) { s.width = 7; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copies so that changes do not add up. The field is shared, so
        // its frame is put back to 0 before the change is applied.
        CFtleState s = state;
        DisplayInput d = in;
        field.SetCurrentFrame(0);
        c.change(s, d, field);
        EXPECT_FALSE(s.HoldsValuesFor(d));
        const std::vector<float> again = s.Values(d);
        // A saddle of strength 1/2 now: the exponent is 1/2 either way where the particles stay
        // inside, as they do about the centre.
        ASSERT_FALSE(again.empty());
        const FtleGrid& g = s.ValuesGrid();
        // The steady saddle stretches by exp(T / 2) over a time T, and the logarithm divided by T
        // is 1/2 whatever the duration. The index picks the middle node, for example 8 * 20 + 10 =
        // 170 on a 20 x 16 grid.
        EXPECT_NEAR(again[static_cast<std::size_t>(g.height / 2 * g.width + g.width / 2)], 0.5f, 1e-4f);
        EXPECT_TRUE(s.HoldsValuesFor(d));
    }
    state.Invalidate();
    EXPECT_FALSE(state.HasValues());
}

TEST(FtleMode, DurationIsHeldToTheFramesThatRemainAndSaysSo) {
    CAmiraVectorField2D field;
    FillSaddle(field);  // frames 0 ... 8
    CFtleState state;
    state.duration = 5;
    const struct {
        unsigned frame;
        bool backward;
        int taken;
        const char* note;
    } cases[] = {
        {0, false, 5, ""},
        {3, false, 5, ""},
        {4, false, 4, "FTLE over 4 frames, not 5: only 4 frames follow frame 4"},
        {7, false, 1, "FTLE over 1 frame, not 5: only 1 frame follows frame 7"},
        {8, false, 0, "FTLE: no frame follows frame 8, so there is nothing to integrate forward"},
        {8, true, 5, ""},
        {2, true, 2, "FTLE over 2 frames, not 5: only 2 frames precede frame 2"},
        {0, true, 0, "FTLE: no frame precedes frame 0, so there is nothing to integrate backward"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame) + (c.backward ? " backward" : " forward"));
        state.backward = c.backward;
        // The limit is 8 - frame going forward and frame going backward: from frame 4 it is min(5,
        // 4) = 4. The frame is passed in, so the field's current frame plays no part here.
        EXPECT_EQ(state.EffectiveDuration(field, c.frame), c.taken);
        EXPECT_EQ(FtleDurationNote(state, field, c.frame), c.note);
    }
    // With no frame left the picture is black, not stale.
    field.SetCurrentFrame(8);
    // The last case left the direction backward, and from frame 8 that would find frames to
    // integrate over.
    state.backward = false;
    // The buffer starts grey so that black can only come from the call writing every component.
    PixelColors rgb(3 * 10 * 10, 0.5f);
    FtleColoring(InputFor(field, {-0.5f, -0.5f, 0.5f, 0.5f}, 10, 10), state, rgb);
    for (float v : rgb) ASSERT_EQ(v, 0.0f);
}

TEST(FtleMode, MissingDataIsBlackAndEveryThreadCountGivesTheSameColours) {
    CAmiraVectorField2D field;
    FillSaddle(field);
    // The node is spoiled in all 9 frames, so the hole does not depend on which frame is sampled.
    for (int k = 0; k < 9; ++k) field.SetFrameNode(8, 8, k, {std::nanf(""), 0.0f});
    field.SetCurrentFrame(1);
    // 161 pixels over 32 cells make 5 pixels per cell, so node 8 falls exactly on pixel 40 and
    // node 24 on pixel 120.
    DisplayInput in = InputFor(field, {-1.0f, -1.0f, 1.0f, 1.0f}, 161, 161);
    CFtleState state;
    state.duration = 6;
    PixelColors serial, parallel;
    in.threads = 1;
    FtleColoring(in, state, serial);
    // Pixel (40, 40) shows node (8, 8), whose vector is not finite.
    const Rgb hole = PixelAt(serial, 161, 40, 40);
    EXPECT_EQ(hole.r + hole.g + hole.b, 0.0f);
    const Rgb elsewhere = PixelAt(serial, 161, 120, 120);
    EXPECT_GT(elsewhere.r + elsewhere.g + elsewhere.b, 0.0f);
    for (const unsigned threads : {3u, 0u}) {
        // A new state has no cached values, so each thread count has to compute its own. The bytes
        // are compared, so even a rounding difference fails.
        CFtleState fresh;
        fresh.duration = 6;
        in.threads = threads;
        FtleColoring(in, fresh, parallel);
        ASSERT_EQ(parallel.size(), serial.size());
        EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), serial.size() * sizeof(float)), 0) << threads;
    }
}

TEST(FtleMode, TheViewTakesItsSettingsWithinTheirBounds) {
    CKelvaneRenderView view;
    EXPECT_EQ(view.GetFtleState().duration, 10);
    EXPECT_FALSE(view.GetFtleState().backward);
    view.SetFtleDuration(0);
    EXPECT_EQ(view.GetFtleState().duration, 1);
    view.SetFtleDuration(-7);
    EXPECT_EQ(view.GetFtleState().duration, 1);
    view.SetFtleDuration(25);
    EXPECT_EQ(view.GetFtleState().duration, 25);
    // Far above the limit yet still within a 32-bit int, so the setter's upper bound is tested and
    // not an overflow in the argument.
    view.SetFtleDuration(2000000000);
    EXPECT_EQ(view.GetFtleState().duration, CKelvaneRenderView::kFtleMaxDuration);
    view.SetFtleBackward(true);
    EXPECT_TRUE(view.GetFtleState().backward);
    view.SetDisplayMode(DM_FTLE);
    EXPECT_EQ(view.GetDisplayMode(), DM_FTLE);
}
