#pragma once
// A poly line whose points are the stream line of the field through a seed point (`origin`) in the
// current frame: numSteps points at most, stepLen cells apart, clipped to the part of the domain the
// view shows. With useFixedStartFrame it is the stream line of frame startFrame instead, traced once
// and then left alone until one of its settings changes (a line that must keep its shape over frame
// changes, such as one of an evenly spaced fill). It carries a recompute mark that tells the view
// the points no longer match the seed, the settings or the frame, and arrow heads placed along the
// line (taken from the points at every draw). The base
// of path, streak and time lines, which share its data, arrows and recomputation protocol.
// Defaults of a new line: thickness 2, outline, 5 arrow heads shown, smoothness 0, no droplets.

#include <cstdint>
#include <functional>
#include <vector>

#include "AmiraVectorField2D.h"
#include "Arrow.h"
#include "PolyLine.h"

// One arrow head of a line: base point, direction (the tip lies against it), length and colour.
struct StreamLineArrowHead {
    Vec2 base;
    Vec2 direction;
    float length;
    Color4 color;
};

// The arrow heads of a line through `points`: none for fewer than 8 points; otherwise, with k > 1,
// one every n div (k - 1) points from the start (at least one point apart, so asking for more heads
// than the line has points gives one head per point; a head at the second point is based on the
// first, since the rule would reach before the start), and in every case one near the end, so a
// count of 1 or less gives the end head alone. Each head points downstream.
std::vector<StreamLineArrowHead> StreamLineArrowHeads(const std::vector<Vec2>& points, int numArrows,
                                                      float arrowLen, const Color4& color);

// Runs `compute` with the field's current frame set to `frame` when that is one of its frames, and
// puts the previous frame back afterwards, so that a line pinned to a start frame leaves the field's
// frame as it found it.
void ComputeAtFrame(CAmiraVectorField2D& field, int frame, const std::function<void()>& compute);

class CStreamLine : public CPolyLine {
public:
    // The view's stream-line tool: seed, number of points (raised to at least 1), arrow length in
    // domain units, colour (also of the arrow heads) and step length in cells.
    CStreamLine(Vec2 seed, int numSteps, float arrowLen, const Color4& color, float stepLen);
    // From a bag (SVG import): its type and colour (black when absent), thickness 2, then the bag
    // applied; every setting comes from the bag.
    explicit CStreamLine(const CDrawingObjectParams& params);
    // A bare line of the given type, black, thickness 2; the caller sets the rest.
    explicit CStreamLine(int type);

    // Droplet chains, or the band followed by the arrow heads.
    void Draw() override;
    // Drawn as droplets: the discs, the element hidden; otherwise as a poly line.
    bool WriteSvgPresentation(std::string& text, CSvgContext& context) override;
    // Moves the centre and the seed; the points wait for the next recomputation.
    void Translate(float dx, float dy) override;
    // Same class from the seed and integration settings, then points, parameters and box.
    DrawingObjectPtr Clone() const override;
    bool SetParam(ParamId id, const CParamValue& value) override;
    // Marks the line for recomputation.
    void AfterParamsApplied() override;
    // Moving average that keeps the first and the last point.
    void Smooth(int window) override;
    // Stores the seed and marks the line.
    virtual void SetOrigin(Vec2 origin);
    // The arrow heads of the current points (none without showArrows), then the children. Heads
    // kept from a file are written as the file had them while they are the current heads. In a
    // figure, the heads of a line drawn as droplets are hidden (opacity="0"), as the screen draws none.
    void WriteSvgChildren(std::string& text, CSvgContext& context) override;
    // The outlines of the arrow-head elements a file wrote after this line, in order. The line
    // computes its heads from its points, and points read back from six decimals can move a head's
    // last digit; the file's own outlines are written again while the line's heads come out the
    // same to within that rounding (SavedOrComputedOutlines), so an unchanged line saves as it was read.
    // A head's direction is that of a step of the line, which the rounding turns the more the shorter
    // the step (a slow stretch of flow): while the line keeps the very points and head settings it
    // had when the outlines were kept, they stay its own to within a fiftieth of the head's length.
    void KeepSavedArrowHeads(std::vector<ArrowOutline> outlines);

    // Recomputes the points from `seed` (nothing without a field), clipped to shownPart (the part of
    // the domain shown in the view), starting at the field's current frame. A stream line then takes
    // the seed as its origin, which marks it again: it is recomputed on every occasion. Pinned
    // (useFixedStartFrame), it is traced in frame startFrame when that is one of the field's frames
    // (the field's frame is the same before and after) and the mark is cleared.
    virtual void Recompute(CAmiraVectorField2D* field, Vec2 seed, const DomainRect& shownPart);
    bool NeedsRecompute() const { return recompute_; }
    void SetRecompute(bool recompute) { recompute_ = recompute; }

    Vec2 GetOrigin() const;
    // Stores arrowColor, the colour of the arrow heads.
    void SetArrowColor(const Color4& color);
    // The arrow heads of the current points in the arrow colour (none when showArrows is off).
    std::vector<StreamLineArrowHead> ArrowHeads() const;

protected:
    // The explicit creation with a subclass's type code.
    CStreamLine(int type, Vec2 seed, int numSteps, float arrowLen, const Color4& color, float stepLen);
    // The base with the type code and colour, then the poly-line defaults with thickness 2 only.
    CStreamLine(int type, const Color4& color);

    // The type named by a bag (fallback when absent) and its colour (black when absent).
    static int TypeFromBag(const CDrawingObjectParams& params, int fallback);
    static Color4 ColorFromBag(const CDrawingObjectParams& params);

    // startFrame and useFixedStartFrame, each marking the line.
    bool SetStartFrameParam(ParamId id, const CParamValue& value);
    // The draw of a stream line, for subclasses that add to it.
    void DrawStreamLine();
    // Draws the arrow heads when there are points and showArrows is set.
    void DrawArrowHeads() const;

private:
    void InitStreamLine(int numSteps, float stepLen);

    // The points and the heads' settings as one number, to tell whether they changed since the saved
    // heads were kept.
    std::uint64_t HeadsFingerprint() const;

    bool recompute_ = true;
    std::vector<ArrowOutline> savedHeads_;
    std::uint64_t savedHeadsFingerprint_ = 0;
};

using StreamLinePtr = std::shared_ptr<CStreamLine>;
