#pragma once
// The symbol of a vortex: an elliptic ring or a single or double spiral around the centre, with
// arrow heads showing the sense of rotation, and optionally a trajectory of three fading speed lines
// (its children) trailing from the rim towards where the vortex came from. The ellipse base gives
// the extent (width and height are the diameters along the symbol's own axes) and the rotation, but
// the vortex draws neither the ellipse nor its vertex array: its shape is one or two poly-line arms
// whose points, and the arrow heads, are rebuilt from the current values while the rebuild mark is set.
// Placing the vortex, following its core and computing its trajectory are the view's work.

#include <deque>
#include <memory>
#include <vector>

#include "TrajectorySettings.h"
#include "Arrow.h"
#include "Ellipsoid.h"
#include "PolyLine.h"
#include "SpeedLine.h"

// vortexStyle
enum EVortexStyle : int {
    VS_ELLIPTIC = 0,
    VS_CLOCKWISE_SPIRAL = 1,          // grows from the centre to the rim
    VS_COUNTER_CLOCKWISE_SPIRAL = 2,  // starts at the rim and closes in on the centre
};
// appearance
enum EVortexAppearance : int {
    VA_NORMAL = 0,
    VA_DOUBLE_SPIRAL = 1,
};
// rotationDir: the sense the arrow heads point in, along the arm's angle.
enum EVortexRotation : int {
    VR_DECREASING_ANGLE = 0,
    VR_INCREASING_ANGLE = 1,
};

// Beyond this many turns a spiral (and its ramps and heads) is built as if it had this many; it
// keeps a bag's absurd value from asking for billions of points.
constexpr float kMaxVortexRevolutions = 100.0f;
// Points per turn of a ring or spiral.
constexpr int kVortexPointsPerTurn = 70;

// The number of spiral points per arm as a real number: turns x 70, with turns clamped to
// 0 ... kMaxVortexRevolutions (NaN counts as 0).
float VortexSpiralLength(float turns);

// The ring arm: 70 points of the ellipse of diameters width and height turned by `degrees` about c,
// then the first two again, so that the band closes smoothly (72 points).
std::vector<Vec2> VortexRingPoints(Vec2 c, float width, float height, float degrees);

// A spiral arm of integer part of (turns x 70) points, winding towards increasing angle from
// `phase`: style 2 starts at the rim and closes in on the centre, any other style grows from the
// centre to the rim (its radius with the square of the angle). Empty for less than one point's
// worth of turns.
std::vector<Vec2> VortexSpiralPoints(Vec2 c, float width, float height, float degrees, float turns, int style,
                                     float phase);

// One arrow head of an arm: the middle of its back edge and its direction (the tip lies against it).
struct VortexArrowHead {
    Vec2 base;
    Vec2 direction;
};

// How far to move a trajectory that starts at the vortex centre so that it starts at distance `rim`
// on the side its first points lead to: the mean of its first steps (a fifth of its points, but at
// least one, and no further once they add up to a non-zero length), lengthened in halves of itself
// until it is at least `rim` long. Zero when the first steps do not move or the offset is not finite.
Vec2 TrajectoryRimOffset(const std::vector<Vec2>& points, float rim);

// The heads of an arm with points q: for a ring (any style but 1 and 2) spread over the whole ring,
// for a spiral from a sixteenth of its points in from the rim end to short of its innermost half
// turn. Every tip points towards decreasing angle for rotationDir 0 and towards increasing angle
// otherwise. Heads are at least one point apart, and a head that would reach past either end of the
// arm ends the list, so a tiny spiral gets fewer heads (or none) and a huge count at most one per point.
std::vector<VortexArrowHead> VortexArrowHeads(const std::vector<Vec2>& q, int style, int rotationDir,
                                              int numArrows, float turns);

class CVortexObj : public CEllipsoid {
public:
    // Centre, radii, arrow length (domain units), the threshold of the size fit, colour, number of
    // turns of a spiral, vortexStyle and rotationDir. Two arrows, 10 trajectory steps, smoothness 3,
    // normal appearance, size refit on, no trajectory.
    CVortexObj(Vec2 center, float rx, float ry, float arrowLen, float threshold, const Color4& color,
               float numRevolutions, int style, int rotationDir);
    // From a bag (SVG import): centre, r1, r2, colour and solid flag, then the whole bag applied.
    explicit CVortexObj(const CDrawingObjectParams& params);

    // Moves the trajectory with the symbol.
    void SetCenter(Vec2 center) override;
    void Translate(float dx, float dy) override;
    // Configures the arms (width and opacity ramps by style) and sets the rebuild mark.
    void UpdateGeometry() override;
    void AfterParamsApplied() override;
    // Trajectory, arms (twice with the halo flag, which deepens their transparent parts), heads.
    void Draw() override;
    bool SetParam(ParamId id, const CParamValue& value) override;
    // With a trajectory, the reported bag points to the trajectory's settings.
    void FillParams(CDrawingObjectParams& params) const override;
    // The poly-line element, after rebuilding the arms and heads when the rebuild mark is set.
    void WriteSvgElement(std::string& text, CSvgContext& context) override;
    // Nothing before the element, which is hidden: its single points list joins a double spiral's
    // arms with a straight chord and shows neither their ramps nor their halos. The arms as drawn
    // follow the children instead (WriteSvgChildren), so that they lie over the trajectory.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;
    // r1, r2 and the points: arm 1, closed for the ring, followed by arm 2 for a double spiral.
    // Values kept from a file are written as the file had them while they are the current ones.
    void WriteSvgContent(std::string& text, CSvgContext& context) const override;
    // The arrow heads, then the trajectory lines. In a figure the head elements are hidden and,
    // after the trajectory, the arms as drawn (each on its own, with ramps and halos) and copies of
    // the heads follow, marked class="kelvane-presentation", in the screen's order.
    void WriteSvgChildren(std::string& text, CSvgContext& context) override;
    // What a file stated of the geometry the symbol derives from its values: the radii (half the
    // extents), the points list and the outlines of the arrow-head elements that followed it. The
    // symbol computes these again from values read back from six decimals, which can move their
    // last digit; the file's own texts are written again while the computed geometry is the same to
    // within that rounding (IsSavedValueOf, IsSavedPointListOf), so an unchanged vortex saves as it
    // was read, and any real change writes what the symbol now shows.
    void KeepSavedShape(float r1, float r2, std::vector<Vec2> points);
    void KeepSavedArrowHeads(std::vector<ArrowOutline> outlines) { savedHeads_ = std::move(outlines); }
    // A speed-line bag every trajectory line took is also remembered for the next trajectory.
    bool ApplyParamsToChildren(const CDrawingObjectParams& params) override;
    // Copies the vortex values one by one (thickness, rotation and stippling keep their creation
    // values), rebuilds the trajectory from a copy of the source's main line and takes its own copy
    // of the trajectory settings.
    DrawingObjectPtr Clone() const override;

    // Installs a freshly computed trajectory: smoothed, moved out to the rim on the side the vortex
    // came from, given the remembered speed-line settings, and flanked by two offset copies.
    void SetTrajectory(std::shared_ptr<CSpeedLine> line);

    void SetAutoAdjustSize(bool on);
    // Switching it off removes the trajectory; switching it on leaves building one to the view.
    void SetShowTrajectory(bool on);
    // Also recolours the current heads.
    void SetArrowColor(const Color4& color);

    // Rebuilds the arms' points and the arrow heads from the current values (draw does it while the
    // rebuild mark is set).
    void RebuildShape();
    bool NeedsRebuild() const { return rebuild_; }

    const PolyLinePtr& Arm1() const { return arm1_; }
    const PolyLinePtr& Arm2() const { return arm2_; }
    const std::deque<CArrow>& GetArrowHeads() const { return arrows_; }
    // Empty until the first trajectory is installed.
    const std::shared_ptr<CDrawingObjectParams>& GetTrajectoryParams() const { return trajectory_.Params(); }

private:
    // The arms as drawn, each pass of each arm, with `pixelSize` domain units a pixel.
    void WriteSvgArms(std::string& text, float pixelSize);

    struct CopyTag {};
    // The clone's base: centre, radii, colour and solid flag, and the arms.
    CVortexObj(CopyTag, Vec2 center, float rx, float ry, const Color4& color, bool solid);
    void CreateArms();
    void AddArrowHeads(const std::vector<Vec2>& points);
    bool ShowsSecondArm() const;
    // The points attribute's list as computed from the arms.
    std::vector<Vec2> WrittenPoints() const;

    PolyLinePtr arm1_;
    PolyLinePtr arm2_;
    // CArrow cannot be moved; a deque never needs to.
    std::deque<CArrow> arrows_;
    CTrajectorySettings trajectory_;
    bool rebuild_ = false;
    // As a file stated them (KeepSavedShape); no radii kept while hasSavedRadii_ is false.
    bool hasSavedRadii_ = false;
    float savedR1_ = 0.0f;
    float savedR2_ = 0.0f;
    std::vector<Vec2> savedPoints_;
    std::vector<ArrowOutline> savedHeads_;
};

using VortexObjPtr = std::shared_ptr<CVortexObj>;
