#pragma once
// The abstract base of every illustration object. All properties live in the object's parameter
// bag; the base reads the common ones: the box (center, width, height), rotation, colour and the
// selection colour, thickness, solid flag, stipple flag, halo colour and halo flag. Coordinates are
// domain coordinates; lengths in pixels are converted with the view's pixel size. Children (arrow
// heads are not children; trajectories are) are owned, drawn, written and parameterised by their
// parent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DrawingObjectParams.h"
#include "Geometry.h"
#include "SvgContext.h"

// A rectangle as left, top, right, bottom; "top" is the edge with the smaller y.
struct RectF {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// Normalises an angle in degrees: fmod by 360, plus 360 when the angle is not >= 0
// (725 gives 5, -90 gives 270, -360 gives 360).
float NormalizeRotation(float degrees);
// Turns p about c by `degrees`.
Vec2 RotateAbout(Vec2 p, Vec2 c, float degrees);

// The 32 x 32 polygon stipple of hatched fills (diagonal hatching two pixels thick) and the
// line stipple of dotted outlines.
const std::uint8_t* HatchStipplePattern();  // 128 bytes, first row at the bottom
constexpr std::uint16_t kDotStipplePattern = 0xAAAA;

class CDrawingObject {
public:
    CDrawingObject(int type, const RectF& box, const Color4& color);
    virtual ~CDrawingObject();
    CDrawingObject(const CDrawingObject&) = delete;
    CDrawingObject& operator=(const CDrawingObject&) = delete;

    virtual void SetSelected(bool selected);
    virtual bool IsSelected() const;
    // Always normalised, from center, width and height.
    virtual RectF GetBoundingBox() const;
    // Stores center, width = right - left, height = bottom - top (not normalised), then the geometry update.
    virtual void SetBoundingBox(const RectF& box);
    virtual float GetRotation() const;
    virtual void SetRotation(float degrees);
    virtual float GetThickness() const;
    virtual void SetThickness(float thickness);
    virtual int GetType() const;
    // Writes the colour and the selection colour alike.
    virtual void SetColor(const Color4& color);
    virtual Color4 GetDrawColor() const;
    virtual Color4 GetDrawColorConst() const;
    // red + 256 green + 65536 blue of the draw colour, each channel times 255, truncated.
    virtual std::uint32_t GetPackedColor() const;
    virtual Vec2 GetCenter() const;
    virtual bool IsSolid() const;
    virtual void SetSolid(bool solid);
    virtual void SetCenter(Vec2 center);
    virtual void SetHaloFlag(bool halo);
    virtual bool GetHaloFlag() const;
    // The SVG operations append to `text`. The context carries the scale s (pixels to domain units)
    // and the ids of the file being written. The base writes the poly-line element: style, every
    // named parameter in id order, parent, id, the class's content, "/>", then the children. An
    // element may first rebuild what its class keeps only between draws (arrow heads, vortex arms),
    // so that the file shows the object as it is now; hence element and children are not const.
    virtual void WriteSvgElement(std::string& text, CSvgContext& context);
    // In a figure (the context's presentation mode), what other viewers need to show the object as
    // the screen does, written just before the object's own element so that it lies underneath,
    // each element marked class="kelvane-presentation". True when the object's own element must be
    // hidden (opacity="0") because its plain SVG geometry would show something the screen does not;
    // it is still written whole, so that the file opens as the illustration. The base adds nothing.
    virtual bool WriteSvgPresentation(std::string& text, CSvgContext& context);
    // Outline ("fill:none;stroke:...;stroke-width:" thickness / s) when not solid or stippled,
    // otherwise filled ("fill:...;stroke:none"); with its own double quotes.
    virtual std::string GetSvgStyleText(float scale) const;
    virtual void WriteSvgContent(std::string& text, CSvgContext& context) const;
    // The element of every child, in order, each followed by its own children.
    virtual void WriteSvgChildren(std::string& text, CSvgContext& context);
    // Where classes that cache vertices recompute them.
    virtual void UpdateGeometry();
    virtual bool ApplyParamsToChildren(const CDrawingObjectParams& params);
    virtual std::unique_ptr<CDrawingObjectParams> GetParams() const;
    virtual void FillParams(CDrawingObjectParams& params) const;
    // Applies a bag meant for this object's type; a bag for another type goes to the children.
    virtual bool ApplyParams(const CDrawingObjectParams& params);
    // Needs a current OpenGL context with the view's projection.
    virtual void Draw() = 0;
    virtual void Translate(float dx, float dy);
    // A new object with this one's key geometry and parameters; no children, no parent, not selected.
    virtual std::shared_ptr<CDrawingObject> Clone() const = 0;
    // True when the object took the id.
    virtual bool SetParam(ParamId id, const CParamValue& value);
    virtual void AfterParamsApplied();

    // False (and nothing changes) when the child already has a parent.
    bool AddChild(const std::shared_ptr<CDrawingObject>& child);
    void RemoveChildren();
    const std::vector<std::shared_ptr<CDrawingObject>>& GetChildren() const { return children_; }
    CDrawingObject* GetParent() const { return parent_; }

    CDrawingObjectParams& Params() { return *params_; }
    const CDrawingObjectParams& Params() const { return *params_; }

protected:
    // Fill an empty bag from the source and apply it here: every id this class takes is copied.
    void CopyParamsFrom(const CDrawingObject& source);

private:
    std::shared_ptr<CDrawingObjectParams> params_;
    bool selected_ = false;
    std::vector<std::shared_ptr<CDrawingObject>> children_;
    CDrawingObject* parent_ = nullptr;
};

using DrawingObjectPtr = std::shared_ptr<CDrawingObject>;
