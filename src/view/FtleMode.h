#pragma once
// The FTLE display mode: the finite-time Lyapunov exponent of the current frame over the visible
// region, in the viridis colour map from 0 (its darkest) to the largest finite exponent in view
// (its lightest); values below 0 take the darkest colour, no data (a node outside the domain, or a
// sample of the field that is not finite) is black as in every mode.
//
// The exponent is taken at the nodes of a grid spanning the visible region, corners included: by
// default one node per viewport pixel (so node (c, r) is pixel (c, r)), or a chosen size whose values
// the pixels sample bilinearly. A duration that runs past the first or last frame is held to the
// frames that remain (EffectiveDuration), so stepping through the frames keeps working up to the
// end; with none left the picture is black. The values are kept while the field, frame, region,
// grid, duration and direction stay the same, so a repaint for another reason (the colour angle,
// an object moved) does not integrate again.

#include <string>
#include <vector>

#include "DisplayModes.h"
#include "Ftle.h"

class CFtleState {
public:
    int duration = 10;      // T, in frames
    bool backward = false;  // integrate backward in time
    int width = 0;          // grid nodes in x; 0 (or less) takes the viewport's width
    int height = 0;         // in y; 0 (or less) takes the viewport's height

    // The duration the mode uses at `frame`: the setting held to 1 or more and to the frames
    // available in its direction (0 when none are).
    int EffectiveDuration(const CAmiraVectorField2D& field, unsigned frame) const;
    // The grid the mode samples for the input: the chosen size (held to kFtleMaxSide) or the
    // viewport's, over in.visible.
    FtleGrid GridFor(const DisplayInput& in) const;

    // The exponent at the grid's nodes for the input, computed when what it depends on changed;
    // empty when there is nothing to integrate (no field, no frames left).
    const std::vector<float>& Values(const DisplayInput& in);
    // The colour scale of the values last made: their largest finite value (0 when none is above 0),
    // and the duration and grid they were made with.
    float Greatest() const { return greatest_; }
    int ValuesDuration() const { return key_.duration; }
    const FtleGrid& ValuesGrid() const { return key_.grid; }
    bool HasValues() const { return valid_ && !values_.empty(); }
    // Whether the values kept are those Values(in) would give (nothing would be integrated).
    bool HoldsValuesFor(const DisplayInput& in) const;
    // Drops the values (a new field, or memory to be given back).
    void Invalidate();

private:
    struct Key {
        const CAmiraVectorField2D* field = nullptr;
        const unsigned char* data = nullptr;
        unsigned frameCount = 0;
        unsigned frame = 0;
        FtleGrid grid{};
        int duration = 0;
        bool backward = false;
    };
    static bool SameKey(const Key& a, const Key& b);
    Key KeyFor(const DisplayInput& in) const;
    Key key_;
    bool valid_ = false;
    std::vector<float> values_;
    float greatest_ = 0.0f;
};

// What the user should know when the mode cannot take the whole duration at `frame`: the frames
// it takes instead, or that none remain; "" when it takes them all.
std::string FtleDurationNote(const CFtleState& state, const CAmiraVectorField2D& field, unsigned frame);

// The viridis colour of s (0 ... 1, held to that range; NaN gives the first colour), linear between
// the 256 entries of the published table.
Rgb ViridisColor(float s);
// The mode's colour of an exponent on the scale 0 ... greatest; not finite gives black.
Rgb FtleColor(float value, float greatest);

// The display routine.
void FtleColoring(const DisplayInput& in, CFtleState& state, PixelColors& rgb);
