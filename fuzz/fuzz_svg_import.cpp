// Feeds arbitrary bytes to the SVG import as a file on disk, once into a document without a field
// and once into one over a small field, and checks what the document then holds: the loading flag
// cleared, nothing added by a refused file, one reason per clamped value, no speed line at top
// level, every child pointing back at its parent, no chain of children deeper than the import
// allows, the frame one of the field's. Over the field it then does what the view does when the
// frame changes: every marked line is recomputed from its seed (pinned lines first, at their start
// frame), time-line trajectories are rebuilt from path lines, vortices are followed to their core
// and get their trajectory; and the geometry the view builds before drawing: vortex shapes, arrow
// heads and bands. That is where the counts a file may name turn into work and memory.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "AmiraVectorField2D.h"
#include "KelvaneDoc.h"
#include "ParamIds.h"
#include "PathLine.h"
#include "PolyLine.h"
#include "ScalarField2D.h"
#include "SpeedLine.h"
#include "StreamLine.h"
#include "SvgImport.h"
#include "TimeLine.h"
#include "ViewMetrics.h"
#include "VortexObj.h"

namespace {

// One deeper than the longest chain of parents the import builds (256 objects).
constexpr int kMaxTreeDepth = 257;

// The field under the illustration: the domain of the seed files, a vortex drifting to the right
// over a slow stream, a few frames.
constexpr int kNx = 7, kNy = 5, kNt = 4;
constexpr DomainRect kDomain{0.0f, 0.0f, 3.0f, 2.0f};
constexpr float kTimeExtent = 3.0f;
// Domain units per pixel of a view about 800 pixels wide.
constexpr float kPixelSize = 3.0f / 800.0f;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_svg_import: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

volatile float g_sink;

void Consume(float v) { g_sink = v; }
void Consume(std::size_t n) { g_sink = static_cast<float>(n); }

// The input as a file of its own, rewritten for every run, removed at exit.
class InputFile {
public:
    InputFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz_svg_import.XXXXXX";
        fd_ = mkstemp(path_.data());
        Check(fd_ >= 0, "mkstemp failed");
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() {
        close(fd_);
        unlink(path_.c_str());
    }

    const std::string& Write(std::string_view bytes) {
        Check(ftruncate(fd_, 0) == 0, "ftruncate failed");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            Check(n > 0, "pwrite failed");
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    std::string path_;
    int fd_ = -1;
};

Vec2 FlowAt(int i, int j, int k) {
    const float x = kDomain.xmin + (kDomain.xmax - kDomain.xmin) * static_cast<float>(i) / (kNx - 1);
    const float y = kDomain.ymin + (kDomain.ymax - kDomain.ymin) * static_cast<float>(j) / (kNy - 1);
    const float cx = 1.0f + 0.3f * static_cast<float>(k), cy = 1.0f;
    const float dx = x - cx, dy = y - cy;
    const float swirl = std::exp(-(dx * dx + dy * dy));
    return {0.2f - dy * swirl, dx * swirl};
}

std::unique_ptr<CAmiraVectorField2D> MakeField() {
    auto field = std::make_unique<CAmiraVectorField2D>();
    field->CreateInMemory(kNx, kNy, kNt, kDomain, kTimeExtent);
    for (int k = 0; k < kNt; ++k)
        for (int j = 0; j < kNy; ++j)
            for (int i = 0; i < kNx; ++i) field->SetFrameNode(i, j, k, FlowAt(i, j, k));
    return field;
}

bool InBox(const DomainRect& box, Vec2 p) {
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
}

// The absolute vorticity of a frame (negative: the current one) in the square of side d about c.
std::unique_ptr<CScalarField2D> SearchSquare(const CAmiraVectorField2D& field, Vec2 c, float d, float frame) {
    const DomainRect square{c.x - d / 2.0f, c.y - d / 2.0f, c.x + d / 2.0f, c.y + d / 2.0f};
    auto values = field.GetFrameVorticityFieldInRect(square, true, frame);
    if (values != nullptr && values->Count() == 0) return nullptr;
    return values;
}

bool FindCore(const CScalarField2D& square, const DomainRect& domain, Vec2 from, Vec2* core) {
    if (!square.FindMaximum(from, core)) return false;
    return InBox(square.GetBoundingBox(), *core) && InBox(domain, *core);
}

// The view's vortex trajectory: the core searched back through the earlier frames, trajectorySteps
// of them at most.
void BuildVortexTrajectory(const CAmiraVectorField2D& field, CVortexObj& vortex) {
    auto line = std::make_shared<CSpeedLine>(vortex.GetDrawColor(), vortex.GetThickness(), 1.0f);
    const DomainRect& box = field.GetBoundingBox();
    const float side = std::min(box.xmax - box.xmin, box.ymax - box.ymin) / 3.0f;
    Vec2 c = vortex.GetCenter();
    std::vector<Vec2> points{c};
    const int steps = vortex.Params().GetInt(ParamId::trajectorySteps);
    int frame = static_cast<int>(field.GetCurrentFrame());
    for (int step = 0; step < steps && frame > 0; ++step, --frame) {
        const auto square = SearchSquare(field, c, side, static_cast<float>(frame));
        Vec2 core{};
        if (square != nullptr && FindCore(*square, box, c, &core)) {
            c = core;
            points.push_back(c);
        }
    }
    line->SetPoints(std::move(points));
    line->BoundingBoxFromPoints();
    vortex.SetTrajectory(line);
}

// The view's vortex tracking: the core near the centre in the current frame, the size fitted there.
void TrackVortex(const CAmiraVectorField2D& field, CVortexObj& vortex) {
    const DomainRect& box = field.GetBoundingBox();
    const float side = std::min(box.xmax - box.xmin, box.ymax - box.ymin) / 3.0f;
    const Vec2 centre = vortex.GetCenter();
    const auto square = SearchSquare(field, centre, side, -1.0f);
    if (square == nullptr || !(square->GetValueAt(centre) > 0.001f)) return;
    Vec2 core{};
    if (!FindCore(*square, box, centre, &core)) return;
    float r1 = 0.0f, r2 = 0.0f, degrees = 0.0f;
    if (square->MeasureExtent(core, vortex.Params().GetFloat(ParamId::vortexThreshold), &r1, &r2, &degrees)) {
        vortex.SetCenter(core);
        if (vortex.Params().GetBool(ParamId::autoAdjustSize)) {
            vortex.SetRadiusX(r1);
            vortex.SetRadiusY(r2);
            vortex.SetRotation(degrees);
        }
    }
    if (vortex.Params().GetBool(ParamId::showTrajectory)) BuildVortexTrajectory(field, vortex);
}

// The view's time-line trajectory: path lines from three points of the seed line.
void BuildTimeLineTrajectory(CAmiraVectorField2D& field, CTimeLine& line) {
    const CDrawingObjectParams& params = line.Params();
    const Vec2 origin = line.GetOrigin(), end = line.GetEnd();
    const Vec2 step{(end.x - origin.x) / 6.0f, (end.y - origin.y) / 6.0f};
    Color4 color = line.GetDrawColor();
    color.a = 1.0f;
    line.RemoveChildren();
    const int startFrame = params.GetBool(ParamId::useFixedStartFrame) ? params.GetInt(ParamId::startFrame)
                                                                        : static_cast<int>(field.GetCurrentFrame());
    for (const float k : {1.0f, 3.0f, 5.0f}) {
        const Vec2 seed{origin.x + k * step.x, origin.y + k * step.y};
        CPathLine path(seed, params.GetInt(ParamId::numSteps), startFrame, 0.0f, color,
                       params.GetFloat(ParamId::stepLen));
        path.Recompute(&field, seed, field.GetBoundingBox());
        auto trail = std::make_shared<CSpeedLine>(color, line.GetThickness(), 1.0f);
        trail->SetPoints(path.Points());
        trail->BoundingBoxFromPoints();
        line.AddTrajectoryLine(trail);
    }
}

bool PinnedToStartFrame(const CStreamLine& line) {
    return line.GetType() != OT_STREAM_LINE && line.Params().GetBool(ParamId::useFixedStartFrame);
}

void RecomputeLine(CAmiraVectorField2D& field, CStreamLine& line) {
    if (!line.NeedsRecompute()) return;
    line.Recompute(&field, line.GetOrigin(), field.GetBoundingBox());
    line.BoundingBoxWithMinimumSize();
}

// What the view does for a document whose frame changed (and once after a file is loaded).
class FrameChangeView : public IDocumentView {
public:
    explicit FrameChangeView(CKelvaneDoc& doc) : doc_(doc) { doc_.SetView(this); }
    FrameChangeView(const FrameChangeView&) = delete;
    FrameChangeView& operator=(const FrameChangeView&) = delete;
    ~FrameChangeView() override { doc_.SetView(nullptr); }

    void OnNewIllustration() override {}
    void OnFieldReset() override {}
    void OnSvgLoaded() override {}
    void OnObjectsChanged(const ObjectList&) override {}
    void OnFrameChanged() override {
        if (!doc_.IsSvgLoading()) Pass();
    }

    void Pass() {
        CAmiraVectorField2D* field = doc_.GetField();
        if (field == nullptr) return;
        const unsigned frame = field->GetCurrentFrame();
        const ObjectList held = doc_.Objects();
        for (const DrawingObjectPtr& object : held) {
            auto* line = dynamic_cast<CStreamLine*>(object.get());
            if (line != nullptr && IsCharacteristicCurve(line->GetType()) && PinnedToStartFrame(*line))
                RecomputeLine(*field, *line);
        }
        Check(field->GetCurrentFrame() == frame, "a pinned line left the field at another frame");
        for (const DrawingObjectPtr& object : held) {
            if (auto* vortex = dynamic_cast<CVortexObj*>(object.get())) {
                TrackVortex(*field, *vortex);
                continue;
            }
            auto* line = dynamic_cast<CStreamLine*>(object.get());
            if (line == nullptr || !IsCharacteristicCurve(line->GetType())) continue;
            if (!PinnedToStartFrame(*line)) RecomputeLine(*field, *line);
            auto* timeLine = dynamic_cast<CTimeLine*>(line);
            if (timeLine != nullptr && timeLine->Params().GetBool(ParamId::showTrajectory))
                BuildTimeLineTrajectory(*field, *timeLine);
        }
        Check(field->GetCurrentFrame() == frame, "the pass left the field at another frame");
    }

private:
    CKelvaneDoc& doc_;
};

// The geometry the view builds before it draws an object.
void Exercise(CDrawingObject& object) {
    const RectF box = object.GetBoundingBox();
    Consume(box.left + box.bottom);
    Consume(object.GetParams()->Size());
    if (auto* vortex = dynamic_cast<CVortexObj*>(&object)) {
        vortex->RebuildShape();
        Consume(vortex->Arm1()->Points().size() + vortex->GetArrowHeads().size());
    }
    if (auto* line = dynamic_cast<CStreamLine*>(&object)) {
        const auto heads = line->ArrowHeads();
        Check(heads.size() <= line->Points().size(), "more arrow heads than the line has points");
        Consume(heads.size());
    }
    if (auto* line = dynamic_cast<CPolyLine*>(&object)) {
        Consume(BuildBand(line->Points(), line->Params(), kPixelSize).size());
        Consume(BandOpacities(line->Points().size(), line->Params()).size());
    }
}

void CheckTree(CDrawingObject& object, int depth) {
    Check(depth <= kMaxTreeDepth, "a chain of children deeper than the import allows");
    Exercise(object);
    for (const DrawingObjectPtr& child : object.GetChildren()) {
        Check(child != nullptr, "a null child");
        Check(child->GetParent() == &object, "a child that does not point back at its parent");
        CheckTree(*child, depth + 1);
    }
}

void CheckObjects(CKelvaneDoc& doc) {
    for (const DrawingObjectPtr& object : doc.Objects()) {
        Check(object != nullptr, "a null object in the list");
        Check(object->GetType() != OT_SPEED_LINE, "a speed line at top level");
        CheckTree(*object, 0);
    }
}

void ImportInto(CKelvaneDoc& doc, const std::string& path, float scale) {
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = ImportSvg(path, doc, scale, &error, &warnings);
    Check(!doc.IsSvgLoading(), "the loading flag is still set after the import");
    if (!ok) {
        Check(!error.empty(), "a refused file without a reason");
        Check(doc.Objects().empty(), "a refused file added objects");
    }
    for (const std::string& warning : warnings) Check(!warning.empty(), "an empty warning");
    CheckObjects(doc);
    if (const CAmiraVectorField2D* field = doc.GetField())
        Check(field->GetCurrentFrame() < field->GetFrameCount(), "the frame is beyond the field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    const std::string& path = input.Write(std::string_view(reinterpret_cast<const char*>(data), size));
    SetPixelSize(kPixelSize);
    {
        CKelvaneDoc doc;
        ImportInto(doc, path, 1.0f);
    }
    {
        CKelvaneDoc doc;
        FrameChangeView view(doc);
        doc.SetField(MakeField());
        doc.GetField()->SetCurrentFrame(2);
        ImportInto(doc, path, 2.5f);
        // The view recomputes what a loaded file holds, then follows the frames as they are played.
        view.Pass();
        CheckObjects(doc);
        doc.StepFrame();
        CheckObjects(doc);
        doc.SetFrame(0);
        CheckObjects(doc);
    }
    return 0;
}
