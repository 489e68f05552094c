#pragma once
// A line of particles released together along a straight seed line from `origin` towards `ptEnd`
// and deformed by the flow. Its points start as numSamples samples of the seed line and are then
// advected in place through the whole field box. It draws like a stream line, optionally with its
// seed line dotted under half the opacity, and with a trajectory: speed lines (its children) that
// follow particles from points of the seed line. Seed points are rebuilt whenever it takes a bag,
// is moved or its seed line changes; a time line that follows the current frame moves on at every
// recomputation, one pinned to startFrame is advected once and then left alone.

#include <memory>
#include <vector>

#include "TrajectorySettings.h"
#include "SpeedLine.h"
#include "StreamLine.h"

// The k samples of the seed line: origin + i (end - origin) / k for 0 <= i < k; the last lies one
// step short of the end. Empty for k <= 0.
std::vector<Vec2> TimeLineSeedPoints(Vec2 origin, Vec2 end, int numSamples);

// Repeat factor of the dotted seed line's stipple (its pattern is kDotStipplePattern).
constexpr int kSeedLineStippleFactor = 3;

class CTimeLine : public CStreamLine {
public:
    // The view's time-line tool: seed line from start to end with numSamples samples, numSteps
    // steps (at least 1) of stepLen cells per recomputation, line thickness in pixels, colour.
    // Arrow length 0, not pinned (start frame 0), trajectory and seed line hidden.
    CTimeLine(Vec2 seedStart, Vec2 seedEnd, int numSamples, int numSteps, float stepLen, float thickness,
              const Color4& color);
    // From a bag (SVG import): the creation above from the bag's origin, numSteps, stepLen and colour
    // (black when absent), then the bag applied.
    explicit CTimeLine(const CDrawingObjectParams& params);

    // The trajectory (with showTrajectory), the stream line, then the dotted seed line (with showSeedline).
    void Draw() override;
    // Moves the centre and both ends of the seed line, and rebuilds the seed points there.
    void Translate(float dx, float dy) override;
    // From the seed line, integration settings, thickness and colour; points and parameters copied,
    // which puts the copy back on its seed line. The trajectory settings are copied too, so that a
    // rebuilt trajectory of the copy looks like the source's.
    DrawingObjectPtr Clone() const override;
    // The stream-line ids, then startFrame, useFixedStartFrame (each marking the line),
    // showTrajectory, showSeedline, ptEnd (point kind; rebuilds the seed points) and numSamples.
    bool SetParam(ParamId id, const CParamValue& value) override;
    // Rebuilds the seed points; does not mark, so a pinned line that has been computed stays on
    // its seed line until a setting that marks it changes.
    void AfterParamsApplied() override;
    // All values, and the trajectory settings as the nested bag while there is a trajectory.
    void FillParams(CDrawingObjectParams& params) const override;
    // The children, then, when all took a speed-line bag, its values into the trajectory settings.
    bool ApplyParamsToChildren(const CDrawingObjectParams& params) override;
    // Stores the origin, marks the line and rebuilds the seed points.
    void SetOrigin(Vec2 origin) override;

    // Advects the first numSamples points in place by numSteps steps from the current frame (from
    // startFrame, when it is a frame of the field, with useFixedStartFrame, after which the mark is
    // cleared), kept inside the field's whole box. The seed and shownPart are not used: the line
    // moves from where it is. Nothing happens without a field.
    void Recompute(CAmiraVectorField2D* field, Vec2 seed, const DomainRect& shownPart) override;

    // Replaces the points by the samples of the seed line.
    void RebuildSeedPoints();
    // A trajectory line: given the trajectory settings (or giving the first ones), then made a
    // child. False (and nothing changes) for a null line or one that already has a parent.
    bool AddTrajectoryLine(const std::shared_ptr<CSpeedLine>& line);

    Vec2 GetEnd() const;
    int GetNumSamples() const;
    const std::shared_ptr<CDrawingObjectParams>& GetTrajectoryParams() const { return trajectory_.Params(); }

private:
    void InitTimeLine(Vec2 seedEnd, int numSamples, float thickness);
    void DrawSeedLine() const;

    CTrajectorySettings trajectory_;
};

using TimeLinePtr = std::shared_ptr<CTimeLine>;
